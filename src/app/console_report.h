// ConsoleReport: a long command's lines on single entries. Entries left out after a failure,
// padded files, files that changed while they were read and entries gone before are warnings: one
// line each on standard error, always, the reason in words (FailureReason). With verbose, each
// entry stored, extracted or tested, and each existing file kept, gets a line of its own on the
// chosen stream. Names are escaped for a terminal.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/console_text.h"
#include "archive/entry_report.h"
#include "text/byte_string.h"

class ConsoleReport : public EntryReport {
public:
    // which: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE, for the verbose lines.
    ConsoleReport(bool verbose, DWORD which);

    void Done(ConstByteRange name) override;
    void Kept(ConstByteRange name) override;
    void Skipped(ConstByteRange name, const std::exception& reason) override;
    void Padded(ConstByteRange name, const std::exception& reason) override;
    void Undone(uint64_t left, bool asItWas) override;
    void Stopped(ConstByteRange last) override;
    void UndoneByInterrupt(uint64_t left, bool asItWas) override;
    void StoppedByInterrupt(ConstByteRange last) override;
    void Changed(ConstByteRange name) override;
    void Vanished(ConstByteRange name) override;

    // A warning line of its own: "qzarchive: " and text.
    void Warn(ConstByteRange text);
    // Whether any warning was given.
    bool Warned() const { return warned; }
    // How many entries were reported Skipped.
    uint64_t LeftOut() const { return leftOut; }
    // Writes out what the verbose stream still holds; raises as ConsoleText::Flush.
    void Flush() { out.Flush(); }

    // A stored name as the lines show it: "." for the empty name of a folder's contents.
    static ByteString Shown(ConstByteRange name);

private:
    void Line(ConstByteRange name, const char* after);
    // A line of its own on standard error after the verbose lines: "qzarchive: " and words.
    void Failed(const ByteString& words);

    bool verbose;
    ConsoleText out;
    ConsoleText errors;
    bool warned = false;
    uint64_t leftOut = 0;
};
