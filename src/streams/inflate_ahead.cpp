#include "streams/inflate_ahead.h"

#include <algorithm>
#include <cstring>

#include "concurrency/thread_start.h"
#include "streams/checksum_receiver.h"
#include "streams/zlib_filter.h"

InflateAhead::InflateAhead(DataReader& source, uint32_t storedChecksum)
    : source(&source), storedChecksum(storedChecksum) {
    for (size_t i = 0; i < kBuffers; ++i) free.push_back(std::make_unique<Buffer>());
    worker = TryStartThread([this] { Run(); });
}

std::unique_ptr<InflateAhead> InflateAhead::Start(DataReader& source, uint32_t storedChecksum) {
    std::unique_ptr<InflateAhead> ahead(new InflateAhead(source, storedChecksum));
    if (!ahead->worker.joinable()) ahead.reset();
    return ahead;
}

InflateAhead::~InflateAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
}

bool InflateAhead::Fill(ByteRange& target) {
    uint8_t* const start = target.begin;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        while (!target.IsEmpty() && !full.empty()) {
            Buffer& buffer = *full.front();
            const size_t count = std::min(target.Length(), buffer.length - buffer.offset);
            std::memcpy(target.begin, buffer.bytes.get() + buffer.offset, count);
            target.begin += count;
            buffer.offset += count;
            if (buffer.offset == buffer.length) {
                free.push_back(std::move(full.front()));
                full.pop_front();
                changed.notify_all();
            }
        }
        if (full.empty() && ended) return true;
        // A failure waits for the next call when this one handed out bytes, so they count.
        if (full.empty() && failure && target.begin == start) std::rethrow_exception(failure);
        if (target.IsEmpty() || (full.empty() && failure)) return false;
        // Keep the worker supplied while waiting for it.
        if (!inputEnded && !inputError && inputs.size() < kInputsAhead) {
            lock.unlock();
            ReadInput();
            lock.lock();
            continue;
        }
        changed.wait(lock);
    }
}

void InflateAhead::ReadInput() {
    std::vector<uint8_t> piece(kInputSize);
    std::exception_ptr error;
    bool atEnd = false;
    bool read = false;
    try {
        atEnd = source->AtEnd();
        ByteRange into(piece.data(), piece.data() + piece.size());
        if (!atEnd) {
            source->ReadSome(into);
            read = true;
            atEnd = source->AtEnd();
        }
        piece.resize(static_cast<size_t>(into.begin - piece.data()));
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An empty read is queued too: zlib then reports the stream it cannot continue.
        if (read) inputs.push_back(std::move(piece));
        inputEnded = atEnd;
        inputError = error;
    }
    changed.notify_all();
}

InflateAhead::Input InflateAhead::NextInput(std::vector<uint8_t>& input) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return stopping || !inputs.empty() || inputEnded || inputError; });
    input.clear();
    if (stopping) return Input::kStopping;
    if (!inputs.empty()) {
        input = std::move(inputs.front());
        inputs.pop_front();
        lock.unlock();
        changed.notify_all();
        return Input::kPiece;
    }
    if (inputError) std::rethrow_exception(inputError);
    return Input::kEnded;
}

void InflateAhead::Run() {
    std::exception_ptr error;
    try {
        ZlibDecompressor decompressor;
        ChecksumReceiver checksum;
        checksum.Start();
        std::vector<uint8_t> input;
        ConstByteRange pending;
        bool inputDone = false;
        for (;;) {
            std::unique_ptr<Buffer> buffer;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return stopping || !free.empty(); });
                if (stopping) return;
                buffer = std::move(free.back());
                free.pop_back();
            }
            ByteRange out(buffer->bytes.get(), buffer->bytes.get() + kBufferSize);
            try {
                while (!out.IsEmpty() && !decompressor.IsFinished()) {
                    if (pending.IsEmpty() && !inputDone) {
                        const Input next = NextInput(input);
                        if (next == Input::kStopping) return;
                        inputDone = next == Input::kEnded;
                        pending = ConstByteRange(input.data(), input.data() + input.size());
                    }
                    uint8_t* const start = out.begin;
                    try {
                        decompressor.Process(pending, out);
                        if (inputDone && pending.IsEmpty() && !decompressor.IsFinished() && !out.IsEmpty()) {
                            // No more input will come: let the decompressor finish or report the cut.
                            decompressor.Flush(out);
                        }
                    } catch (...) {
                        checksum.Receive(start, out.begin);
                        throw;
                    }
                    checksum.Receive(start, out.begin);
                }
            } catch (...) {
                error = std::current_exception();
            }
            buffer->length = static_cast<size_t>(out.begin - buffer->bytes.get());
            buffer->offset = 0;
            const bool finished = !error && decompressor.IsFinished();
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (buffer->length != 0) {
                    full.push_back(std::move(buffer));
                } else {
                    free.push_back(std::move(buffer));
                }
                failure = error;
                ended = finished;
                mismatch = finished && ~checksum.Checksum() != storedChecksum;
            }
            changed.notify_all();
            if (error || finished) return;
        }
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        failure = error;
    }
    changed.notify_all();
}
