// TerminalProgress: one status line on standard error while a command runs, only when standard
// error is a console (a terminal). It appears after the first half second, is redrawn at most
// ten times a second, fits the console's width as it is at each redraw, and is wiped when the
// object goes or the run is interrupted, so that whatever is printed next starts on a clean line.
// Elsewhere it prints nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/console_text.h"
#include "archive/progress.h"
#include "concurrency/interrupt_cleanup.h"

class TerminalProgress : public Progress {
public:
    // archiveSize: the length of the archive being read (extract, test), for the share read;
    // 0 when writing one (create).
    explicit TerminalProgress(uint64_t archiveSize);
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    ~TerminalProgress() override;

    void Entry(bool folder) override;
    void Data(uint64_t count) override;
    void ArchiveRead(uint64_t count) override;
    // On a console: one line saying that the existing files were kept and that the new files
    // written before the failure were not verified.
    void ExtractionFailed(uint64_t kept, bool newKept) override;

    // The status text for the counts after `seconds`: files, bytes and rate, and when the
    // archive's size is known (archiveSize != 0) the share read, the time elapsed and an estimate
    // of the time left. At most `columns` - 1 characters (the last column is left free so that no
    // terminal wraps the line; columns 0 means no limit): fields that do not fit are given up,
    // elapsed time first, then rate, time left, bytes and files, so that the share stays longest;
    // only a line too narrow for the share alone is cut.
    static void StatusText(char (&out)[128], uint64_t files, uint64_t bytes, double seconds,
                           uint64_t archiveRead, uint64_t archiveSize, unsigned columns);

private:
    using Clock = std::chrono::steady_clock;

    // Looks at the clock once enough work has passed since the last look: reports come per
    // record and per chunk, and a clock read for each would cost more than the report.
    void Advance(uint64_t entries, uint64_t bytes) {
        entriesSinceLook += entries;
        bytesSinceLook += bytes;
        if (entriesSinceLook >= kEntriesPerLook || bytesSinceLook >= kBytesPerLook) Look();
    }
    void Look();
    void Draw(const char* text, size_t length);
    // The console's width now; a console that does not say is taken to have the classic 80.
    unsigned Width() const;
    // Blanks over the line drawn last; nothing when none was.
    void Wipe() noexcept;

    static constexpr uint64_t kEntriesPerLook = 256;
    static constexpr uint64_t kBytesPerLook = 4u << 20;

    ConsoleText console;
    uint64_t archiveSize;
    Clock::time_point start;
    Clock::time_point lastDraw;
    bool drawn = false;
    size_t drawnLength = 0;  // the longest line on screen since the last wipe, within the width
    uint64_t files = 0;      // files whose data is all through
    bool inFile = false;     // the last record begun is a file's
    uint64_t bytes = 0;
    uint64_t archiveRead = 0;
    uint64_t entriesSinceLook = 0;
    uint64_t bytesSinceLook = 0;
    // On a console only; last, so that it is unregistered first.
    std::optional<InterruptCleanup> interruptWipe;
};
