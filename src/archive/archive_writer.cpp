/*
 * Feeds the entries of a tree, or a single one, as records into one sink, the container or the
 * plain file. AddItem and AddTree leave the reading to a ParallelTreeReader and get its steps back
 * in Write, which turns them into headers, data, zero fill and reports. A header fixes how many
 * data bytes follow it, so a file's data must follow its header in full, or stay out with it;
 * droppingFile carries that choice from step to step. SkipFile belongs before AddTree, and Finish
 * comes last.
 */
#include "archive/archive_writer.h"

#include <exception>
#include <utility>

#include "archive/parallel_tree_reader.h"
#include "errors/exception_pl.h"
#include "fs/file_errors.h"
#include "fs/file_item.h"

ArchiveWriter::ArchiveWriter(WindowsPlatform::FileWritingPath& file, bool plain, bool wideLengths,
                             bool utf8Names, const ArchiveOptions& options)
    : lengthLimit(wideLengths ? 0xFFFFFFFFFFFFFFFFull : 0x00000000FFFFFFFFull),
      utf8Names(utf8Names),
      options(options) {
    if (plain) {
        active = &plainSink.SetFile(file, 0);
    } else {
        container.SetLevel(options.level);
        container.SetSettings(options.streams);
        active = &container.SetFile(file, 0);
    }
    active->Start();
}

// The constructor keeps its options by reference, so the defaults live in a static object; a
// temporary would be gone while the writer still used it.
const ArchiveOptions& ArchiveWriter::DefaultOptions() {
    static const ArchiveOptions defaults;
    return defaults;
}

void ArchiveWriter::AddItem(const FileLocation& location, ConstByteRange name, Time time) {
    FileItem item;
    // A folder gets its record alone; its contents are not walked here.
    if (item.Query(location) && item.IsDirectory()) {
        AddDirectory(name, time);
        return;
    }
    // Whatever is there, or nothing, is looked at again at its open.
    ParallelTreeReader(options, {}).ReadFile(location, name, time, [this](TreeStep& step) {
        Write(step);
    });
}

void ArchiveWriter::Write(TreeStep& step) {
    // These three kinds continue the file begun before them. Any other kind starts something new,
    // and an earlier refusal must not carry over to it.
    if (step.kind != TreeStep::Kind::Data && step.kind != TreeStep::Kind::Padded &&
        step.kind != TreeStep::Kind::Changed) {
        droppingFile = false;
    }
    // A record that cannot hold the entry: with keepGoing the entry is left out, and the data
    // steps of a file with it.
    const auto begun = [&](auto begin) {
        // Only ArchiveWriterError is held back, which takes in the error for a file that is too
        // big; anything else ends the run even with keepGoing.
        try {
            begin();
            return true;
        } catch (const ArchiveWriterError&) {
            if (!options.keepGoing) throw;
            step.failure = std::current_exception();
            Report(step);
            droppingFile = true;
            return false;
        }
    };
    switch (step.kind) {
        case TreeStep::Kind::Directory:
            begun([&] { AddDirectory(step.name.Range(), step.time); });
            return;
        case TreeStep::Kind::File:
            if (begun([&] { AddFileHeader(step.name.Range(), step.time, step.length); })) {
                ReceiveData(step.data, step.data + step.size);
            }
            return;
        case TreeStep::Kind::Data:
            if (!droppingFile) ReceiveData(step.data, step.data + step.size);
            return;
        case TreeStep::Kind::Failure:
            std::rethrow_exception(step.failure);
        case TreeStep::Kind::Skipped:
            Report(step);
            return;
        case TreeStep::Kind::Padded:
            if (droppingFile) return;
            static const uint8_t kZeros[64 * 1024] = {};
            // The header has promised the full length, so the missing bytes must be filled in, or
            // a reader would take the next header for file data. 150000 missing bytes go out as
            // 65536, 65536 and 18928.
            for (uint64_t left = step.length; left != 0;) {
                const size_t take =
                    left < sizeof kZeros ? static_cast<size_t>(left) : sizeof kZeros;
                ReceiveData(kZeros, kZeros + take);
                left -= take;
            }
            // A step without a failure fills without a report, since Report rethrows the failure
            // and a null one cannot be rethrown.
            if (step.failure) Report(step);
            return;
        case TreeStep::Kind::Vanished:
            if (options.report != nullptr) options.report->Vanished(step.name.Range());
            return;
        case TreeStep::Kind::Changed:
            // A file whose header was refused is reported as left out, not as changed.
            if (!droppingFile && options.report != nullptr)
                options.report->Changed(step.name.Range());
            return;
    }
}

void ArchiveWriter::Report(const TreeStep& step) {
    if (options.report == nullptr) return;
    try {
        std::rethrow_exception(step.failure);
    } catch (const std::exception& reason) {
        if (step.kind == TreeStep::Kind::Padded) {
            options.report->Padded(step.name.Range(), reason);
        } else {
            options.report->Skipped(step.name.Range(), reason);
        }
    } catch (...) {
        options.report->Skipped(step.name.Range(), ExceptionPL("Unknown exception.\n"));
    }
}

void ArchiveWriter::ReceiveData(const uint8_t* begin, const uint8_t* end) {
    if (begin == end) return;
    appender.Receive(begin, end);
    // Zero fill passes here too and counts as progress; bytes a caller puts straight into the
    // appender from AddFileHeader do not.
    if (progress != nullptr) progress->Data(static_cast<uint64_t>(end - begin));
}

void ArchiveWriter::AddDirectory(ConstByteRange name, Time time) {
    if (name.IsEmpty()) throw ArchiveWriterError();
    ByteString stored(name);
    stored.Append('/');
    WriteRecordHeader(*active, stored.Range(), time, 0);
    if (progress != nullptr) progress->Entry(true);
    if (options.report != nullptr) options.report->Done(stored.Range());
}

DataAppender& ArchiveWriter::AddFileHeader(ConstByteRange name, Time time, uint64_t length) {
    // The limit itself is refused: without wideLengths 4294967294 bytes pass and 4294967295 do
    // not.
    if (length >= lengthLimit) throw ArchiveWriterFileTooBigError();
    if (name.IsEmpty()) throw ArchiveWriterError();
    WriteRecordHeader(*active, name, time, length);
    if (progress != nullptr) progress->Entry(false);
    if (options.report != nullptr) options.report->Done(name);
    return appender.SetTarget(*active);
}

void ArchiveWriter::Finish() {
    // The marker is part of the stream, so it goes in before the sink is finished.
    WriteEndMarker(*active);
    active->Finish();
}

void ArchiveWriter::SkipFile(const FileIdentity& identity, ConstByteRange name,
                             std::optional<uint64_t> size) {
    skipped.push_back({identity, ByteString(name), size});
}

bool ArchiveWriter::IsSkipped(const FileItem& entry) const {
    // Most entries resemble no skipped file and cost no extra open.
    bool identityRead = false;
    FileIdentity identity;
    for (const Skipped& skip : skipped) {
        // An entry is dismissed only when size and name both differ. For a skipped a.bin of 500
        // bytes, an entry A.BIN of any size and any entry of 500 bytes go on to the identity
        // check; without a size the name alone decides.
        if (skip.size != entry.Size() &&
            !EqualBytesIgnoringAsciiCase(skip.name.Range(), entry.FoundName().Range())) {
            continue;
        }
        if (!identityRead) {
            // An entry whose identity cannot be read is stored or refused as any other.
            if (!ReadFileIdentity(entry.Location(), identity)) return false;
            identityRead = true;
        }
        if (identity == skip.identity) return true;
    }
    return false;
}

void ArchiveWriter::AddTree(ArchiveWriter& writer, const FileLocation& directory,
                            ConstByteRange prefix) {
    ParallelTreeReader::LeftOut leftOut;
    // The list is checked once, here: when it is empty, the walk gets no test at all, and a later
    // SkipFile call would not reach it.
    if (!writer.skipped.empty()) {
        leftOut = [&writer](const FileItem& entry) { return writer.IsSkipped(entry); };
    }
    ParallelTreeReader(writer.options, std::move(leftOut))
        .ReadTree(directory, prefix, [&writer](TreeStep& step) { writer.Write(step); });
}
