#include "app/terminal_progress.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kBetweenDraws = std::chrono::milliseconds(100);

// A byte count with a binary unit: "512 B", "1.5 KiB", "12.0 MiB"...
template <size_t N>
void Amount(char (&out)[N], double bytes) {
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

// A duration as "m:ss", or "h:mm:ss" from an hour on; `suffix` follows it.
void Duration(char (&out)[40], double seconds, const char* suffix) {
    // Capped at a million hours, so that a wild estimate still converts.
    const double capped = seconds < 0 ? 0 : seconds > 3.6e9 ? 3.6e9 : seconds;
    const auto whole = static_cast<uint64_t>(capped);
    const uint64_t hours = whole / 3600;
    const auto minutes = static_cast<unsigned>(whole / 60 % 60);
    const auto rest = static_cast<unsigned>(whole % 60);
    if (hours == 0) {
        std::snprintf(out, sizeof out, "%u:%02u%s", minutes, rest, suffix);
    } else {
        std::snprintf(out, sizeof out, "%" PRIu64 ":%02u:%02u%s", hours, minutes, rest, suffix);
    }
}

}  // namespace

TerminalProgress::TerminalProgress(uint64_t archiveSize)
    : console(STD_ERROR_HANDLE), archiveSize(archiveSize), start(Clock::now()) {
    if (console.IsConsole()) interruptWipe.emplace([this] { Wipe(); });
}

unsigned TerminalProgress::Width() const {
    const unsigned columns = console.Columns();
    return columns != 0 ? columns : 80;
}

TerminalProgress::~TerminalProgress() {
    InterruptHold hold;
    Wipe();
}

void TerminalProgress::Wipe() noexcept {
    if (!drawn) return;
    // Blanks over the last line, and the cursor back to its start; never more than the width
    // holds now, so that the blanks themselves do not wrap.
    char blank[130];
    size_t length = drawnLength < sizeof blank - 2 ? drawnLength : sizeof blank - 2;
    const unsigned columns = Width();
    if (length > columns - 1) length = columns - 1;
    blank[0] = '\r';
    std::memset(blank + 1, ' ', length);
    blank[length + 1] = '\r';
    try {
        Draw(blank, length + 2);
    } catch (...) {
        // The console is gone; there is nothing left to tidy.
    }
    drawn = false;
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

void TerminalProgress::ExtractionFailed(uint64_t kept, bool newKept) {
    if (!console.IsConsole()) return;
    InterruptHold hold;
    Wipe();
    // The run says what it removed on its own line.
    if (!newKept) return;
    char text[200];
    const int length =
        std::snprintf(text, sizeof text,
                      "qzarchive: %" PRIu64
                      " existing files kept unchanged; files new to the target that this run "
                      "wrote were not verified\n",
                      kept);
    try {
        if (length > 0) Draw(text, std::min(static_cast<size_t>(length), sizeof text - 1));
    } catch (...) {
        // The console is gone; the failure itself is reported as ever.
    }
}

void TerminalProgress::StatusText(char (&out)[128], uint64_t files, uint64_t bytes, double seconds,
                                  uint64_t archiveRead, uint64_t archiveSize, unsigned columns) {
    // The fields in the order they are shown.
    enum Field { kFiles, kBytes, kRate, kShare, kElapsed, kLeft, kFieldCount };
    char fields[kFieldCount][40] = {};
    std::snprintf(fields[kFiles], sizeof fields[kFiles], "%" PRIu64 " files", files);
    Amount(fields[kBytes], static_cast<double>(bytes));
    char rate[32];
    Amount(rate, seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0);
    std::snprintf(fields[kRate], sizeof fields[kRate], "%s/s", rate);
    if (archiveSize != 0) {
        const uint64_t read = archiveRead < archiveSize ? archiveRead : archiveSize;
        const double share = static_cast<double>(read) / static_cast<double>(archiveSize);
        std::snprintf(fields[kShare], sizeof fields[kShare], "%u%%",
                      static_cast<unsigned>(share * 100));
        Duration(fields[kElapsed], seconds, " elapsed");
        // The rest at the pace so far; nothing to go by before the first byte.
        if (read != 0) {
            Duration(fields[kLeft],
                     seconds * static_cast<double>(archiveSize - read) / static_cast<double>(read),
                     " left");
        }
    }
    // The order in which fields are given up when the line does not fit.
    static const Field kGivenUp[] = {kElapsed, kRate, kLeft, kBytes, kFiles};
    const size_t limit = columns == 0 ? sizeof out - 1 : columns - 1;
    size_t given = 0;
    for (;;) {
        size_t length = 0;
        out[0] = 0;
        for (const char* field : fields) {
            if (field[0] == 0) continue;
            const int n = std::snprintf(out + length, sizeof out - length, "%s%s",
                                        length == 0 ? "" : ", ", field);
            length = n < 0 ? length : std::min(length + static_cast<size_t>(n), sizeof out - 1);
        }
        if (length <= limit) return;
        // Only the share is left, or files alone when there is no share: cut it.
        if (given == sizeof kGivenUp / sizeof kGivenUp[0] ||
            (archiveSize == 0 && kGivenUp[given] == kFiles)) {
            out[limit] = 0;
            return;
        }
        fields[kGivenUp[given++]][0] = 0;
    }
}

void TerminalProgress::Look() {
    entriesSinceLook = 0;
    bytesSinceLook = 0;
    if (!console.IsConsole()) return;
    const Clock::time_point now = Clock::now();
    if (now - start < kFirstDraw || (drawn && now - lastDraw < kBetweenDraws)) return;
    // The width as it is now: the window may have been resized since the last line.
    const unsigned columns = Width();
    char text[128];
    const double seconds = std::chrono::duration<double>(now - start).count();
    StatusText(text, files, bytes, seconds, archiveRead, archiveSize, columns);
    // An interrupt wipes what is drawn: it waits until the line and its length agree.
    InterruptHold hold;
    // What is on screen beyond the width is gone or wrapped; blanks there would wrap too.
    if (drawnLength > columns - 1) drawnLength = columns - 1;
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
