#include "app/terminal_progress.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kBetweenDraws = std::chrono::milliseconds(100);

// A byte count with a binary unit: "512 B", "1.5 KiB", "12.0 MiB"...
void Amount(char (&out)[32], double bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        bytes /= 1024;
        ++unit;
    }
    if (unit == 0) {
        std::snprintf(out, sizeof out, "%.0f B", bytes);
    } else {
        std::snprintf(out, sizeof out, "%.1f %s", bytes, kUnits[unit]);
    }
}

}  // namespace

TerminalProgress::TerminalProgress(uint64_t archiveSize)
    : console(STD_ERROR_HANDLE), archiveSize(archiveSize), start(Clock::now()) {
    if (console.IsConsole()) {
        columns = console.Columns();
        // A terminal that does not say its width is taken to have the classic one.
        if (columns == 0) columns = 80;
    }
}

TerminalProgress::~TerminalProgress() {
    if (!drawn) return;
    // Blanks over the last line, and the cursor back to its start.
    char blank[130];
    const size_t length = drawnLength < sizeof blank - 2 ? drawnLength : sizeof blank - 2;
    blank[0] = '\r';
    std::memset(blank + 1, ' ', length);
    blank[length + 1] = '\r';
    try {
        Draw(blank, length + 2);
    } catch (...) {
        // The console is gone; there is nothing left to tidy.
    }
}

void TerminalProgress::Entry(bool folder) {
    // A file is done once the next record begins: its data comes between the two.
    if (inFile) ++files;
    inFile = !folder;
    Advance(1, 0);
}

void TerminalProgress::Data(uint64_t count) {
    bytes += count;
    Advance(0, count);
}

void TerminalProgress::ArchiveRead(uint64_t count) {
    archiveRead += count;
    Advance(0, count);
}

void TerminalProgress::StatusText(char (&out)[128], uint64_t files, uint64_t bytes, double seconds,
                                  uint64_t archiveRead, uint64_t archiveSize, unsigned columns) {
    char done[32];
    char rate[32];
    Amount(done, static_cast<double>(bytes));
    Amount(rate, seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0);
    int length = std::snprintf(out, sizeof out, "%" PRIu64 " files, %s, %s/s", files, done, rate);
    if (archiveSize != 0 && length > 0 && static_cast<size_t>(length) < sizeof out) {
        const uint64_t read = archiveRead < archiveSize ? archiveRead : archiveSize;
        const unsigned percent = static_cast<unsigned>(read * 100.0 / archiveSize);
        std::snprintf(out + length, sizeof out - static_cast<size_t>(length), ", %u%% read",
                      percent);
    }
    if (columns != 0 && std::strlen(out) > columns - 1) out[columns - 1] = 0;
}

void TerminalProgress::Look() {
    entriesSinceLook = 0;
    bytesSinceLook = 0;
    if (!console.IsConsole()) return;
    const Clock::time_point now = Clock::now();
    if (now - start < kFirstDraw || (drawn && now - lastDraw < kBetweenDraws)) return;
    char text[128];
    const double seconds = std::chrono::duration<double>(now - start).count();
    StatusText(text, files, bytes, seconds, archiveRead, archiveSize, columns);
    // "\r", the text, and blanks over what is left of a longer earlier line.
    char line[260];
    const size_t length = std::strlen(text);
    line[0] = '\r';
    std::memcpy(line + 1, text, length);
    size_t end = 1 + length;
    for (size_t i = length; i < drawnLength; ++i) line[end++] = ' ';
    Draw(line, end);
    drawn = true;
    drawnLength = length > drawnLength ? length : drawnLength;
    lastDraw = now;
}

void TerminalProgress::Draw(const char* text, size_t length) {
    console.Write(reinterpret_cast<const uint8_t*>(text),
                  reinterpret_cast<const uint8_t*>(text) + length);
}
