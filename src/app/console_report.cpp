/*
 * Turns events on single entries into lines for a person. Progress lines go to out, and only when
 * verbose is set; warnings and closing failure words go to errors, after a flush of out, so that
 * the two streams keep their order where they share a terminal. Words for an interrupt are built
 * by the same helpers but handed over as a notice instead of being written here.
 */
#include "app/console_report.h"

#include <cstdio>
#include <string>

#include "app/failure_words.h"
#include "concurrency/interrupt_cleanup.h"
#include "text/display_escape.h"

ConsoleReport::ConsoleReport(bool verbose, DWORD which)
    : verbose(verbose), out(which), errors(STD_ERROR_HANDLE) {}

// The empty name is tested before escaping, as it would otherwise leave a line with nothing in
// front of its text.
ByteString ConsoleReport::Shown(ConstByteRange name) {
    if (name.IsEmpty()) return ByteString(".");
    return EscapeForDisplay(name, true);
}

// The line is put together first, so that name, suffix and line feed reach the stream in one
// Write.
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
    // Set before anything is written, so Warned() is true even if the flush or the write raises.
    warned = true;
    ByteString line("qzarchive: ");
    line.Append(text);
    line.Append('\n');
    // The verbose lines written so far come first.
    out.Flush();
    errors.Write(line.Begin(), line.End());
}

void ConsoleReport::Skipped(ConstByteRange name, const std::exception& reason) {
    // Counted apart from warned: padded, vanished and changed entries warn too but do not add to
    // leftOut.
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

namespace {

// The words of Undone and Stopped, without "qzarchive: " and the line feed.
ByteString UndoneText(uint64_t left, bool asItWas) {
    if (left == 0) {
        return ByteString(asItWas ? "the target is as it was: what this run made is removed"
                                  : "what this run made new is removed; the existing files it "
                                    "wrote stay written");
    }
    // A 64-bit count has at most 20 decimal digits, so 32 bytes hold it with its terminator.
    char count[32];
    std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(left));
    ByteString text(count);
    text.Append(CStringRange(left == 1 ? " file or folder this run made could not be removed"
                                       : " files and folders this run made could not be removed"));
    return text;
}

ByteString StoppedText(ConstByteRange last) {
    if (last.IsEmpty()) return ByteString("stopped before the first entry: nothing was extracted");
    ByteString text("stopped at ");
    text.Append(ConsoleReport::Shown(last).Range());
    text.Append(CStringRange(": what was extracted is kept, unverified"));
    return text;
}

// The interrupt's notice: told once, on the interrupt's thread, and kept until the process ends.
void NoticeOfInterrupt(const ByteString& words) {
    // Static because SetInterruptNotice is given a pointer into this string, and a local one would
    // be gone on return. A second assignment could move the buffer under that pointer.
    static std::string notice;
    notice = "interrupted: ";
    notice.append(reinterpret_cast<const char*>(words.Begin()), words.Length());
    SetInterruptNotice(notice.c_str());
}

}  // namespace

// Not warnings: the failure follows them, and the run ends with it.
void ConsoleReport::Undone(uint64_t left, bool asItWas) {
    Failed(UndoneText(left, asItWas));
}

void ConsoleReport::Stopped(ConstByteRange last) {
    Failed(StoppedText(last));
}

// Same layout as Warn, but warned is left alone, so an undone or stopped run does not change what
// Warned() says.
void ConsoleReport::Failed(const ByteString& words) {
    ByteString line("qzarchive: ");
    line.Append(words.Range());
    line.Append('\n');
    out.Flush();
    errors.Write(line.Begin(), line.End());
}

void ConsoleReport::UndoneByInterrupt(uint64_t left, bool asItWas) {
    NoticeOfInterrupt(UndoneText(left, asItWas));
}

void ConsoleReport::StoppedByInterrupt(ConstByteRange last) {
    NoticeOfInterrupt(StoppedText(last));
}
