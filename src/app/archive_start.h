// ArchiveStart: the first bytes of an archive as a long command read them, kept so that a failure
// of the reading can be told in words: a file that is no archive, one cut short, one damaged.
// ArchiveStartReader passes the reads of an archive through and keeps them; it costs a copy of
// the first 8 bytes and nothing after them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/data_reader.h"
#include "text/byte_string.h"

class ArchiveStart {
public:
    enum class Kind : uint8_t {
        Unread,     // nothing was asked of it (no archive read, or it failed to open)
        Empty,      // it ended before its first byte
        Cut,        // fewer bytes than a container's signature, all of them its start
        Container,  // the container's signature
        Records,    // a first byte a bare record stream may start with
        Other,      // none of these: no archive
    };

    // name: the ARCHIVE as the command line gave it.
    explicit ArchiveStart(ByteString name) : name(static_cast<ByteString&&>(name)) {}

    const ByteString& Name() const { return name; }
    Kind Judged() const;

private:
    friend class ArchiveStartReader;

    ByteString name;
    uint8_t bytes[8] = {};
    size_t count = 0;
    bool asked = false;
    bool ended = false;  // the source ended before the first bytes were all kept
};

class ArchiveStartReader : public DataReader {
public:
    // Neither is owned; start receives the first bytes read from source.
    ArchiveStartReader(DataReader& source, ArchiveStart& start) : source(source), start(start) {}

    void Rewind() override;
    bool AtEnd() override;
    bool HasMore() override;
    void ReadExactly(uint8_t* begin, uint8_t* end) override;
    void ReadSome(ByteRange& range) override;
    size_t ReadSomeTo(DataWriter& out, ByteRange room) override;

private:
    bool Keeping() const { return start.count < sizeof start.bytes && !start.ended; }
    void Keep(const uint8_t* begin, const uint8_t* end);

    DataReader& source;
    ArchiveStart& start;
};
