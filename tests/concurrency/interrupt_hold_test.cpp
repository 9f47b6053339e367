// InterruptHold: holds on several threads do not keep one another out, and a thread may hold
// again while it holds.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "concurrency/interrupt_cleanup.h"

namespace {

TEST(InterruptHold, HoldsOnSeveralThreadsDoNotWaitForOneAnother) {
    InterruptHold hold;
    InterruptHold again;
    std::future<void> other = std::async(std::launch::async, [] {
        InterruptHold theirs;
        InterruptHold theirsAgain;
    });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
