#include "concurrency/batch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace {

struct Weighed {
    size_t index = 0;
    size_t weight = 0;
};

TEST(BatchQueue, KeepsTheOrderAndTheBoundWhateverTheWeights) {
    struct Case {
        size_t maxItems, maxWeight, batchItems, batchWeight;
    } cases[] = {{8, 100, 3, 40}, {64, 1000, 16, 300}, {2, 10, 1, 5}};
    for (const Case& c : cases) {
        BatchQueue<Weighed> queue(c.maxItems, c.maxWeight, c.batchItems, c.batchWeight);
        constexpr size_t kCount = 3000;
        // Counted by the producer once an item is reserved and by the consumer before it is
        // released: never more than the bound, except an over-heavy item alone.
        std::atomic<size_t> items{0}, weight{0};
        std::atomic<bool> overBound{false};
        auto WeightOf = [&](size_t i) { return i % 97 == 0 ? c.maxWeight * 2 : i % 13; };
        std::thread producer([&] {
            for (size_t i = 0; i < kCount; ++i) {
                const size_t w = WeightOf(i);
                if (!queue.Reserve(w)) {
                    ADD_FAILURE() << "stopped";
                    break;
                }
                const size_t nowItems = ++items;
                const size_t nowWeight = weight += w;
                if (nowItems > c.maxItems || (nowWeight > c.maxWeight && nowItems > 1))
                    overBound = true;
                queue.Push({i, w});
            }
            queue.Close();
        });
        Weighed item;
        size_t expected = 0;
        while (queue.Pop(item)) {
            EXPECT_EQ(item.index, expected++);
            EXPECT_EQ(item.weight, WeightOf(item.index));
            --items;
            weight -= item.weight;
            queue.Release(item.weight);
        }
        producer.join();
        EXPECT_EQ(expected, kCount);
        EXPECT_FALSE(overBound) << c.maxItems << " " << c.maxWeight;
    }
}

TEST(BatchQueue, StopReleasesAWaitingProducerAndConsumer) {
    {
        // The consumer takes nothing: the producer fills the bound, waits, and is let go.
        BatchQueue<Weighed> queue(4, 100, 2, 50);
        size_t reserved = 0;
        std::thread producer([&] {
            while (queue.Reserve(10)) {
                ++reserved;
                queue.Push({reserved, 10});
            }
        });
        Weighed item;
        ASSERT_TRUE(queue.Pop(item));  // the first batch came, so the producer runs
        queue.Stop();
        producer.join();
        EXPECT_LE(reserved, 4u);
        EXPECT_FALSE(queue.Pop(item));
    }
    {
        // Nothing is produced: the consumer waits and is let go.
        BatchQueue<Weighed> queue(4, 100, 2, 50);
        bool popped = true;
        std::thread consumer([&] {
            Weighed item;
            popped = queue.Pop(item);
        });
        queue.Stop();
        consumer.join();
        EXPECT_FALSE(popped);
    }
}

}  // namespace
