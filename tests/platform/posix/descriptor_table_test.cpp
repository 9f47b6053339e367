// The POSIX layer sizes the descriptor table before any thread starts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

TEST(PosixDescriptorTable, IsGrownBeforeMain) {
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t expected = std::min<rlim_t>(limit.rlim_cur, 8192);
    // FDSize: the slots the table holds now; it starts at 64 and only grows.
    std::ifstream status("/proc/self/status");
    std::string line;
    long slots = -1;
    while (std::getline(status, line)) {
        if (line.rfind("FDSize:", 0) == 0) slots = std::stol(line.substr(7));
    }
    ASSERT_GE(slots, 0) << "no FDSize in /proc/self/status";
    EXPECT_GE(static_cast<rlim_t>(slots), expected);
}

}  // namespace
