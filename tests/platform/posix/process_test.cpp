// The POSIX process calls: the affinity mask follows the processors the process may run on.
#include <gtest/gtest.h>
#include <sched.h>

#include "concurrency/thread_count.h"
#include "platform/win32.h"

namespace {

// Narrows the calling thread (the one the calls read) to one processor; restores the set after.
class OneProcessor {
public:
    OneProcessor() {
        CPU_ZERO(&saved);
        EXPECT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
        for (cpu = 0; cpu < 64 && !CPU_ISSET(cpu, &saved); ++cpu) {
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof saved, &saved); }

    cpu_set_t saved;
    int cpu = 0;
};

TEST(PosixProcess, AffinityMaskHoldsTheProcessorsTheProcessMayRunOn) {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_NE(process, 0u);
    EXPECT_EQ(process & system, process);
    {
        OneProcessor narrowed;
        ASSERT_LT(narrowed.cpu, 64);
        ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
        EXPECT_EQ(process, DWORD_PTR{1} << narrowed.cpu);
        EXPECT_NE(system & process, 0u);
        EXPECT_EQ(ProcessorCount(), 1u);
    }
    SetLastError(0);
    EXPECT_FALSE(GetProcessAffinityMask(reinterpret_cast<HANDLE>(8), &process, &system));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
