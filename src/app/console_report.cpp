#include "app/console_report.h"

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
