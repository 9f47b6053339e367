#include "app/terminal_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Counts {
    uint64_t files;
    uint64_t bytes;
    double seconds;
    uint64_t archiveRead;
    uint64_t archiveSize;  // 0 while creating
};

std::string Status(const Counts& c, unsigned columns) {
    char out[128];
    TerminalProgress::StatusText(out, c.files, c.bytes, c.seconds, c.archiveRead, c.archiveSize,
                                 columns);
    return out;
}

// 10 MiB in 12 s, 40 of 100 archive bytes read: 18 s left at that pace.
constexpr Counts kReading = {2561, 10u << 20, 12.0, 40, 100};
constexpr Counts kCreating = {2561, 10u << 20, 12.0, 0, 0};

// The fields that fit the width stay, given up in a fixed order: elapsed, rate, left, bytes,
// files; the share goes last, and only a line too narrow for it alone is cut.
TEST(TerminalProgress, StatusTextFitsTheWidth) {
    const struct {
        const Counts* counts;
        unsigned columns;
        const char* text;
    } cases[] = {
        {&kReading, 0, "2561 files, 10.0 MiB, 853.3 KiB/s, 40%, 0:12 elapsed, 0:18 left"},
        {&kReading, 80, "2561 files, 10.0 MiB, 853.3 KiB/s, 40%, 0:12 elapsed, 0:18 left"},
        {&kReading, 64, "2561 files, 10.0 MiB, 853.3 KiB/s, 40%, 0:12 elapsed, 0:18 left"},
        {&kReading, 63, "2561 files, 10.0 MiB, 853.3 KiB/s, 40%, 0:18 left"},
        {&kReading, 50, "2561 files, 10.0 MiB, 853.3 KiB/s, 40%, 0:18 left"},
        {&kReading, 49, "2561 files, 10.0 MiB, 40%, 0:18 left"},
        {&kReading, 30, "2561 files, 10.0 MiB, 40%"},
        {&kReading, 26, "2561 files, 10.0 MiB, 40%"},
        {&kReading, 25, "2561 files, 40%"},
        {&kReading, 16, "2561 files, 40%"},
        {&kReading, 15, "40%"},
        {&kReading, 4, "40%"},
        {&kReading, 3, "40"},
        {&kReading, 1, ""},
        {&kCreating, 0, "2561 files, 10.0 MiB, 853.3 KiB/s"},
        {&kCreating, 34, "2561 files, 10.0 MiB, 853.3 KiB/s"},
        {&kCreating, 33, "2561 files, 10.0 MiB"},
        {&kCreating, 21, "2561 files, 10.0 MiB"},
        {&kCreating, 20, "2561 files"},
        {&kCreating, 8, "2561 fi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(Status(*c.counts, c.columns), c.text);
    }
}

// The share and the times at their edges.
TEST(TerminalProgress, StatusTextTimes) {
    const struct {
        Counts counts;
        const char* text;
    } cases[] = {
        // Nothing read yet: no estimate.
        {{0, 0, 0.5, 0, 100}, "0 files, 0 B, 0 B/s, 0%, 0:00 elapsed"},
        // Hours, and an estimate past them.
        {{1, 1024, 3725.0, 1, 1000},
         "1 files, 1.0 KiB, 0 B/s, 0%, 1:02:05 elapsed, "
         "1033:41:15 left"},
        // More read than the size measured at the start: the share stops at all of it.
        {{3, 512, 2.0, 150, 100}, "3 files, 512 B, 256 B/s, 100%, 0:02 elapsed, 0:00 left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Status(c.counts, 0), c.text);
    }
}

}  // namespace
