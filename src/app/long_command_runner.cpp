/*
 * Carries out one parsed long command and turns its outcome into an exit code. The LongCommand
 * constructor folds excludes, names and settings into a single filter and options object, which
 * Run then hands to either the creating or the reading branch. Reading passes through an
 * ArchiveStartReader tied to an ArchiveStart that RunLongCommand owns, so it is still there when a
 * failure's text is made. What the branches leave in the report and the counters decides between 0
 * and 1; failures travel as exceptions.
 */
#include "app/long_command_runner.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/archive_start.h"
#include "app/console_report.h"
#include "app/console_text.h"
#include "app/create_sources.h"
#include "app/failure_words.h"
#include "app/list_file.h"
#include "app/new_archive.h"
#include "app/standard_output.h"
#include "app/terminal_progress.h"
#include "archive/archive_check.h"
#include "archive/archive_compare.h"
#include "archive/archive_extractor.h"
#include "archive/archive_listing.h"
#include "archive/archive_writer.h"
#include "errors/exception_pl.h"
#include "errors/format_error.h"
#include "errors/raising_conversion.h"
#include "fs/file_errors.h"
#include "fs/file_item.h"
#include "fs/file_operations.h"
#include "fs/open_file.h"
#include "streams/file_reader.h"
#include "streams/sequential_reader.h"
#include "text/display_escape.h"
#include "text/format_text.h"
#include "text/list_items.h"

namespace {

// 1 MiB, which fits the DWORD length of ReadFile; the buffer of this size is on the heap, as it
// could exhaust a default thread stack.
constexpr size_t kCopyPiece = 1u << 20;

// Only the exact text "-" counts, so "./-" is still taken as a path.
bool IsStandardStream(const ByteString& archive) {
    return EqualBytes(archive.Range(), CStringRange("-"));
}

// Whether the standard handle is a console, where no archive belongs.
bool IsConsole(DWORD which) {
    // The call succeeds only for a console handle, so its success is the answer and the mode
    // itself goes unused.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != FALSE;
}

// Copies the complete archive in file to standard output.
void CopyToStandardOutput(WindowsPlatform::FileWritingPath& file) {
    // Writing has left the file position elsewhere, so the copy must first return to byte 0. The
    // low half of that position is 0 on success, so the invalid value can only mean failure.
    if (SetFilePointer(file.Handle(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        throw FileSeekError(file.Location(), 0);
    }
    StandardOutput out;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyPiece]);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Handle(), buffer.get(), kCopyPiece, &read, nullptr)) {
            RaiseReadError(file.Location(), GetLastError());
        }
        // A successful read of zero bytes is the end of the file: 2.5 MiB arrives as 1, 1 and 0.5
        // MiB, then 0.
        if (read == 0) return;
        out.Write(buffer.get(), buffer.get() + read);
    }
}

// One line on standard output for each entry that differs from the disk.
class DifferenceLines : public DifferenceReport {
public:
    DifferenceLines() : out(STD_OUTPUT_HANDLE) {}

    void Differs(ConstByteRange name, Difference difference) override {
        // Indexed by the numeric value of Difference, so the order must match its enumerators; a
        // new enumerator without a text here would index past the array.
        static constexpr const char* kTexts[] = {
            ": not on disk\n",  ": not a file on disk\n", ": not a folder on disk\n",
            ": size differs\n", ": time differs\n",       ": contents differ\n"};
        // Only the name is escaped; the fixed text is added afterwards, so its line feed still
        // ends the line.
        ByteString text = EscapeForDisplay(name, true);
        text.Append(CStringRange(kTexts[static_cast<size_t>(difference)]));
        out.Write(text.Begin(), text.End());
    }
    // A line that did not reach its reader is a failure, not a success.
    void Flush() { out.Flush(); }

private:
    ConsoleText out;
};

// One run of one command. It keeps references to the line and the archive start, which must
// outlive it, and its options point at its own filter and report, so a copied or moved object
// would still point into the old one.
class LongCommand {
public:
    // archive: receives the first bytes read of the archive.
    LongCommand(const LongCommandLine& line, const StreamSettings& settings, ArchiveStart& archive)
        : line(line),
          archiveStart(archive),
          operands(line.operands),
          options(line.options),
          // With the archive or the files' data on standard output, the verbose lines go beside
          // the warnings.
          report(line.verbose && line.command != Command::List,
                 (line.command == Command::Create && IsStandardStream(line.archive)) ||
                         line.toStandardOutput
                     ? STD_ERROR_HANDLE
                     : STD_OUTPUT_HANDLE) {
        options.streams = settings;
        for (const ByteString& pattern : line.excludes) filter.AddExclude(pattern.Range());
        if (line.excludeVersionControl) filter.AddVersionControlExcludes();
        for (const ByteString& name : line.excludeFiles) {
            filter.AddExcludeLines(ReadListFile(name, "an exclude file").Range());
        }
        // Applies to the lists of operands only; exclude files are handed over whole, whatever
        // --null says.
        const ListSeparator separator =
            line.nullSeparated ? ListSeparator::Nul : ListSeparator::LineFeed;
        for (const ByteString& name : line.operandFiles) {
            const ByteString list = ReadListFile(name, "a list of names");
            for (const ConstByteRange item : ListItems(list.Range(), separator)) {
                operands.emplace_back(item);
            }
        }
        // Checked only after the lists are read, since -T may supply every source; an empty list
        // with no operands ends up here.
        if (line.command == Command::Create && operands.empty()) {
            throw CommandLineError("--create: no source given\n");
        }
        // For create the operands are paths that CreateSources takes; for the other commands they
        // are names that select entries.
        if (line.command != Command::Create) {
            for (const ByteString& name : operands) filter.AddName(name.Range());
            // Depends on a list having been given, not on its content: an empty list gets here
            // without a single AddName call.
            if (!line.operandFiles.empty()) filter.SelectByNamesOnly();
        }
        options.filter = &filter;
        options.report = &report;
        // As tar and 7-Zip do; the short -x refuses a read-only file.
        options.replaceReadOnly = true;
    }

    // Does the work first, because the count of entries left out and the warnings are complete
    // only afterwards.
    int Run() {
        if (line.command == Command::Create) {
            Create();
        } else {
            Read();
        }
        if (report.LeftOut() != 0) {
            const std::string count = std::to_string(report.LeftOut());
            const char* what =
                report.LeftOut() == 1 ? "{count} entry left out" : "{count} entries left out";
            report.Warn(FormatText(CStringRange(what), {CStringRange(count.c_str())}).Range());
        }
        report.Flush();
        // The condition groups as (warned or differences) ? 1 : 0, so three differences without a
        // warning give 1.
        return report.Warned() || differences != 0 ? 1 : 0;
    }

private:
    // Builds the whole archive in a temporary file, then either copies it to standard output or
    // commits it under its name. The checks that refuse the command come before that file is
    // created.
    void Create() {
        const bool toOutput = IsStandardStream(line.archive);
        if (toOutput && IsConsole(STD_OUTPUT_HANDLE)) {
            throw ExceptionPL("refusing to write an archive to a terminal\n");
        }
        CreateSources sources(operands, line.directory, &filter, options.keepGoing, &report);
        const FileLocation archive = toOutput ? TemporaryFolderFile() : FileLocation(line.archive);
        if (!toOutput && sources.Holds(archive)) {
            throw ExceptionPL(FormatText(
                CStringRange("{archive}: the archive would replace one of its own SOURCEs\n"),
                {line.archive.Range()}));
        }
        // The final size is unknown while creating; with 0 the status line leaves out the
        // percentage, elapsed time and time left.
        TerminalProgress progress(0);
        // Declared before the writer, so that it is destroyed after it: the writer works on this
        // object's file to the end.
        NewArchive target(archive,
                          toOutput ? NewArchive::Use::Scratch : NewArchive::Use::ReplacingArchive);
        ArchiveWriter writer(target.File(), false, true, true, options);
        writer.SetProgress(&progress);
        // Must come before the sources are added, or a source tree containing the archive's folder
        // could take in the temporary file.
        target.SkipItselfIn(writer);
        sources.AddTo(writer);
        writer.Finish();
        // Reached only once the archive is finished, so a failure while adding sources sends no
        // partial archive to standard output.
        if (toOutput) {
            CopyToStandardOutput(target.File());
        } else {
            target.Commit();
        }
    }

    // The archive for standard output is made in the folder for temporary files, as a scratch
    // file beside this name.
    static FileLocation TemporaryFolderFile() {
        WCHAR path[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, path);
        // The length excludes the terminating NUL; one above MAX_PATH means that the path did not
        // fit and the buffer must not be used. A good path ends in a backslash, so "C:\Temp\"
        // becomes "C:\Temp\qzarchive".
        if (length == 0 || length > MAX_PATH) {
            throw ExceptionPL("no folder for temporary files\n");
        }
        ByteString text = WideToUtf8(ConstWideRange(path, path + length));
        text.Append(CStringRange("qzarchive"));
        return FileLocation(text);
    }

    // Opens the archive, lets the overload below run the command over it, then turns what was
    // noticed into warnings. A failure skips those warnings.
    void Read() {
        if (IsStandardStream(line.archive)) {
            if (IsConsole(STD_INPUT_HANDLE)) {
                throw ExceptionPL("refusing to read an archive from a terminal\n");
            }
            SequentialReader reader(GetStdHandle(STD_INPUT_HANDLE), FileLocation(ByteString("-")));
            ArchiveStartReader kept(reader, archiveStart);
            // The length of standard input is not known ahead, so 0 is passed and progress shows
            // no percentage.
            Read(kept, 0);
        } else {
            const FileLocation archive(line.archive);
            FileItem item;
            // Queried before opening, so a missing archive raises the not-found error with its
            // location; the same query supplies the size for the progress.
            if (!item.Query(archive)) throw FileNotFoundError(archive, ERROR_FILE_NOT_FOUND);
            WindowsPlatform::FileReadingPath file(archive);
            FileReader reader(file, 0);
            ArchiveStartReader kept(reader, archiveStart);
            Read(kept, item.Size());
            file.Close();
        }
        // Only the test looks at the archive as a whole; the content it checked is sound.
        if (bytesAfterEnd != 0) {
            // The largest 64-bit count has 20 digits, so 32 characters hold it with its NUL.
            char count[32];
            std::snprintf(count, sizeof count, "%" PRIu64, bytesAfterEnd);
            // A path, as file errors show one: a backslash in it is a separator.
            ByteString text = EscapeForDisplay(line.archive.Range(), false);
            text.Append(CStringRange(": "));
            text.Append(CStringRange(count));
            text.Append(CStringRange(" bytes follow the end of the archive"));
            report.Warn(text.Range());
        }
        // Asked only after the reading is over, when each name has had its chance to match.
        for (const ByteString& name : filter.NamesNotFound()) {
            ByteString text = ConsoleReport::Shown(name.Range());
            text.Append(CStringRange(": not found in archive"));
            report.Warn(text.Range());
        }
    }

    // Runs the chosen command over an opened archive; size is its length in bytes, or 0 when
    // unknown, and serves only the progress display.
    void Read(DataReader& reader, uint64_t size) {
        switch (line.command) {
            case Command::Extract: {
                TerminalProgress progress(size);
                options.progress = &progress;
                // The files' data goes to one stream, so neither the -C directory nor the settings
                // for a target and failed extraction below apply. Progress is drawn on standard
                // error and stays out of the data.
                if (line.toStandardOutput) {
                    StandardOutput out;
                    ExtractRecordsTo(reader, out, options);
                    break;
                }
                const FileLocation target(line.directory.IsEmpty() ? ByteString(".")
                                                                   : line.directory);
                // A target this run made goes too on a failure or interrupt, once what it made
                // inside is gone.
                options.makeTarget = true;
                options.folderTimes = true;
                options.onFailure =
                    line.salvage ? FailedExtraction::Salvage : FailedExtraction::Remove;
                ExtractRecords(reader, target, 0, options);
                break;
            }
            case Command::List: {
                ConsoleText out(STD_OUTPUT_HANDLE);
                ListRecords(reader, out, options);
                // A listing that did not reach its reader is a failure, not a success.
                out.Flush();
                break;
            }
            case Command::Compare: {
                TerminalProgress progress(size);
                options.progress = &progress;
                DifferenceLines lines;
                const FileLocation directory(line.directory.IsEmpty() ? ByteString(".")
                                                                      : line.directory);
                // The count is kept for Run, where anything but 0 makes the exit code 1.
                differences = CompareRecords(reader, directory, lines, options);
                lines.Flush();
                break;
            }
            default: {
                // Test arrives here; Create never does, as Run sends it to its own method.
                TerminalProgress progress(size);
                options.progress = &progress;
                // Trailing bytes are a warning, not a failure: 512 of them give "512 bytes follow
                // the end of the archive" and exit code 1.
                bytesAfterEnd = CheckRecords(reader, options);
                break;
            }
        }
        // The progress objects above lived in their case blocks and are gone, so the pointer must
        // not be left aimed at them.
        options.progress = nullptr;
    }

    const LongCommandLine& line;
    ArchiveStart& archiveStart;
    // The operands given, then those of the lists.
    std::vector<ByteString> operands;
    // A copy of the parsed options, because the line is const while the constructor and Read fill
    // in more.
    ArchiveOptions options;
    NameFilter filter;
    ConsoleReport report;
    uint64_t bytesAfterEnd = 0;  // found by the test
    uint64_t differences = 0;    // found by the comparison
};

}  // namespace

int RunLongCommand(const LongCommandLine& line, const StreamSettings& settings) {
    // Outside the try block, so that the handler can still use it after the command object has
    // been unwound.
    ArchiveStart archive(line.archive);
    try {
        return LongCommand(line, settings, archive).Run();
    } catch (const CommandLineError&) {
        throw;  // told with the pointer to the help
    } catch (const std::exception& failure) {
        // Flattens other standard exceptions into one class with a finished text; anything not
        // derived from std::exception passes through to the caller.
        throw ExceptionPL(FailureLine(failure, archive));
    }
}
