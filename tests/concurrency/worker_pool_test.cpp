#include "concurrency/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "concurrency/thread_count.h"
#include "streams/zlib_filter.h"

namespace {

TEST(WorkerPool, RunsEveryTaskAndHandsBackItsException) {
    std::atomic<int> sum{0};
    std::vector<std::future<void>> done;
    {
        WorkerPool pool(3);
        for (int i = 1; i <= 100; ++i) {
            done.push_back(pool.Submit([&sum, i] {
                if (i == 50) throw ZlibError();
                sum += i;
            }));
        }
    }  // the destructor runs what is still queued
    EXPECT_EQ(sum.load(), 5050 - 50);
    for (int i = 1; i <= 100; ++i) {
        if (i == 50) {
            EXPECT_THROW(done[i - 1].get(), ZlibError);
        } else {
            EXPECT_NO_THROW(done[i - 1].get()) << i;
        }
    }
}

TEST(ThreadCount, TakesAWholeNumberOrFallsBackToTheCores) {
    const struct {
        const char* text;
        unsigned expected;
    } cases[] = {{nullptr, 6}, {"", 6}, {"1", 1}, {"16", 16}, {"256", 256}, {"0", 6},
                 {"257", 6},   {"-2", 6}, {"2x", 6}, {" 2", 6}, {"99999999999", 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseThreadCount(c.text, 6), c.expected) << (c.text ? c.text : "(unset)");
    }
    EXPECT_EQ(ParseThreadCount(nullptr, 0), 1u);
}

}  // namespace
