#include "app/console_report.h"

#include <cstdio>

#include "app/failure_words.h"
#include "text/display_escape.h"

ConsoleReport::ConsoleReport(bool verbose, DWORD which)
    : verbose(verbose), out(which), errors(STD_ERROR_HANDLE) {}

ByteString ConsoleReport::Shown(ConstByteRange name) {
    if (name.IsEmpty()) return ByteString(".");
    return EscapeForDisplay(name, true);
}

void ConsoleReport::Line(ConstByteRange name, const char* after) {
    if (!verbose) return;
    ByteString line = Shown(name);
    line.Append(CStringRange(after));
    line.Append('\n');
    out.Write(line.Begin(), line.End());
}

void ConsoleReport::Done(ConstByteRange name) {
    Line(name, "");
}

void ConsoleReport::Kept(ConstByteRange name) {
    Line(name, " (existing file kept)");
}

void ConsoleReport::Warn(ConstByteRange text) {
    warned = true;
    ByteString line("qzarchive: ");
    line.Append(text);
    line.Append('\n');
    // The verbose lines written so far come first.
    out.Flush();
    errors.Write(line.Begin(), line.End());
}

void ConsoleReport::Skipped(ConstByteRange name, const std::exception& reason) {
    ++leftOut;
    ByteString text = Shown(name);
    text.Append(CStringRange(": left out: "));
    text.Append(FailureReason(reason).Range());
    Warn(text.Range());
}

void ConsoleReport::Padded(ConstByteRange name, const std::exception& reason) {
    ByteString text = Shown(name);
    text.Append(CStringRange(": stored with zeros after a failed read: "));
    text.Append(FailureReason(reason).Range());
    Warn(text.Range());
}

void ConsoleReport::Vanished(ConstByteRange name) {
    ByteString text = Shown(name);
    text.Append(CStringRange(": vanished before it was read"));
    Warn(text.Range());
}

void ConsoleReport::Changed(ConstByteRange name) {
    ByteString text = Shown(name);
    text.Append(CStringRange(": changed while it was read"));
    Warn(text.Range());
}

// Not warnings: the failure follows them, and the run ends with it.
void ConsoleReport::Undone(uint64_t left, bool asItWas) {
    ByteString line("qzarchive: ");
    if (left == 0) {
        line.Append(CStringRange(asItWas
                                     ? "the target is as it was: what this run made is removed\n"
                                     : "what this run made new is removed; the existing files "
                                       "it wrote stay written\n"));
    } else {
        char count[32];
        std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(left));
        line.Append(CStringRange(count));
        line.Append(CStringRange(left == 1 ? " file or folder this run made could not be removed\n"
                                           : " files and folders this run made could not be "
                                             "removed\n"));
    }
    out.Flush();
    errors.Write(line.Begin(), line.End());
}

void ConsoleReport::Stopped(ConstByteRange last) {
    ByteString line("qzarchive: ");
    if (last.IsEmpty()) {
        line.Append(CStringRange("stopped before the first entry: nothing was extracted\n"));
    } else {
        line.Append(CStringRange("stopped at "));
        line.Append(Shown(last).Range());
        line.Append(CStringRange(": what was extracted is kept, unverified\n"));
    }
    out.Flush();
    errors.Write(line.Begin(), line.End());
}
