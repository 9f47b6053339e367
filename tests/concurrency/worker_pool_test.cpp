/*
 * Checks that the pool finishes queued work and that a thread count is read from text with a
 * fallback. The pool test submits tasks, lets the pool go out of scope, then reads the results
 * through the futures. The parser test runs a table of texts against one fallback of 6.
 */
#include "concurrency/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "concurrency/thread_count.h"
#include "streams/zlib_filter.h"

namespace {

TEST(WorkerPool, RunsEveryTaskAndHandsBackItsException) {
    std::atomic<int> sum{0};
    // Declared before the block, as is sum: the tasks write to sum by reference, and the futures
    // are read after the pool is gone.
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
    // The numbers 1 to 100 add up to 5050, and task 50 throws before it adds its own.
    EXPECT_EQ(sum.load(), 5050 - 50);
    for (int i = 1; i <= 100; ++i) {
        if (i == 50) {
            EXPECT_THROW(done[i - 1].get(), ZlibError);
        } else {
            EXPECT_NO_THROW(done[i - 1].get()) << i;
        }
    }
}

TEST(ThreadCount, TakesAWholeNumberOrIgnoresTheText) {
    const struct {
        const char* text;
        unsigned expected;
        bool ignored;
    } cases[] = {{nullptr, 6, false},     {"", 6, false},      {"1", 1, false}, {"16", 16, false},
                 {"007", 7, false},       {"256", 256, false}, {"0", 6, true},  {"257", 6, true},
                 {"-2", 6, true},         {"2x", 6, true},     {" 2", 6, true}, {"two", 6, true},
                 {"99999999999", 6, true}};
    for (const auto& c : cases) {
        const ThreadCountSetting setting = ParseThreadCount(c.text, 6);
        EXPECT_EQ(setting.count, c.expected) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(setting.ignored, c.ignored) << (c.text ? c.text : "(unset)");
    }
    // A fallback of 0 comes out as 1, so the count is usable even then.
    EXPECT_EQ(ParseThreadCount(nullptr, 0).count, 1u);
    EXPECT_EQ(ParseThreadCount("x", 0).count, 1u);
}

}  // namespace
