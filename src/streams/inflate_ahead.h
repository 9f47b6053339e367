// InflateAhead: inflates one zlib stream on a worker thread ahead of its reader, into a bounded
// set of buffers. The compressed input is read from the source on the reader's thread (so the
// source and whatever it reports to see one thread only) and queued for the worker. The worker
// checksums what it inflates. Every failure, of zlib or of the source, reaches the reader at its
// place in the stream: after every byte inflated before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "streams/data_reader.h"

class InflateAhead {
public:
    static constexpr size_t kBufferSize = 128 * 1024;
    static constexpr size_t kBuffers = 4;
    static constexpr size_t kInputSize = 32768;
    static constexpr size_t kInputsAhead = 2;

    // Starts the worker on the stream that source (not owned) holds from its current position.
    // storedChecksum is the container's field: the complement of the content's CRC. Returns null,
    // having read nothing, when the system refuses a thread: the caller inflates on its own.
    static std::unique_ptr<InflateAhead> Start(DataReader& source, uint32_t storedChecksum);
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;
    // Stops the worker and joins it; what it inflated ahead is dropped.
    ~InflateAhead();

    // Copies inflated bytes to target until it is full or the stream has ended, waiting for the
    // worker as needed. Returns true once every byte of the stream has been handed out. Raises
    // the stream's failure (ZlibError, or what the source raised) once the bytes before it are
    // handed out, and again on every later call.
    bool Fill(ByteRange& target);
    // After Fill returned true: the content does not match the stored checksum.
    bool Mismatch() const { return mismatch; }

private:
    InflateAhead(DataReader& source, uint32_t storedChecksum);

    struct Buffer {
        std::unique_ptr<uint8_t[]> bytes{new uint8_t[kBufferSize]};
        size_t length = 0;
        size_t offset = 0;  // bytes already handed out
    };

    enum class Input { kPiece, kEnded, kStopping };

    void Run();
    // Worker: the next piece of compressed input (possibly empty), waiting for the reader;
    // raises what the source raised once the pieces before it are taken.
    Input NextInput(std::vector<uint8_t>& input);
    // Reader: reads one piece of input from the source and queues it.
    void ReadInput();

    DataReader* source;
    uint32_t storedChecksum;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> inputs;  // compressed pieces not yet taken by the worker
    bool inputEnded = false;                  // the source is at its end
    std::exception_ptr inputError;            // the source failed after the queued pieces
    std::deque<std::unique_ptr<Buffer>> full; // inflated, in stream order
    std::vector<std::unique_ptr<Buffer>> free;
    std::exception_ptr failure;               // after every byte in full
    bool ended = false;                       // the stream ended after every byte in full
    bool stopping = false;
    bool mismatch = false;                    // set with ended
    std::thread worker;                       // last: started once the state above exists
                                              // (not joinable when none could be started)
};
