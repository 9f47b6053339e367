// BatchQueue: items handed from one producing thread to one consuming thread, in order, bounded
// by a count and a weight (bytes, say) of the items alive at once: those the producer has
// reserved or holds, those queued, and those the consumer has taken and not yet released. The
// threads meet (lock, wake) about once per batch rather than once per item: the producer hands
// its items over a batch at a time, and once it waits for room it is woken when a batch fits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

template <class Item>
class BatchQueue {
public:
    // maxItems, maxWeight: the bound on the items alive at once; an item heavier than maxWeight
    // is let through alone. batchItems, batchWeight: the producer hands its items over when it
    // holds this many or this much; at most half the bound each.
    BatchQueue(size_t maxItems, size_t maxWeight, size_t batchItems, size_t batchWeight)
        : maxItems(maxItems),
          maxWeight(maxWeight),
          batchItems(batchItems),
          batchWeight(batchWeight) {}
    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;

    // Producer: waits until one more item of this weight fits and counts it as alive; false,
    // counting nothing, once the queue is stopped. What the producer holds is handed over first.
    bool Reserve(size_t weight) {
        if (!Fits(weight, 1, 0)) {
            Flush();
            std::unique_lock<std::mutex> lock(mutex);
            wanted.store(weight);
            producerWaiting.store(true);
            roomFreed.wait(lock,
                           [&] { return stopped.load() || Fits(weight, batchItems, batchWeight); });
            producerWaiting.store(false);
        }
        if (stopped.load()) return false;
        liveItems.fetch_add(1);
        liveWeight.fetch_add(weight);
        pendingWeight += weight;
        return true;
    }
    // Producer: queues an item reserved before; hands the batch over when it is full.
    void Push(Item item) {
        pending.push_back(std::move(item));
        if (pending.size() >= batchItems || pendingWeight >= batchWeight) Flush();
    }
    // Producer: the last item has been pushed; the consumer gets the rest, then the end.
    void Close() {
        Flush();
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        itemsReady.notify_one();
    }

    // Consumer: moves the next item into `item`; waits for a batch. False at the end (after
    // Close) or once stopped.
    bool Pop(Item& item) {
        if (stopped.load()) return false;
        if (next == taken.size()) {
            taken.clear();
            next = 0;
            std::unique_lock<std::mutex> lock(mutex);
            itemsReady.wait(lock, [&] { return stopped.load() || closed || !queue.empty(); });
            if (stopped.load() || queue.empty()) return false;
            taken.swap(queue);
        }
        item = std::move(taken[next++]);
        return true;
    }
    // Consumer: an item taken is done with; its count and weight are free again.
    void Release(size_t weight) {
        liveItems.fetch_sub(1);
        liveWeight.fetch_sub(weight);
        if (producerWaiting.load() && Fits(wanted.load(), batchItems, batchWeight)) {
            { std::lock_guard<std::mutex> lock(mutex); }  // the producer is in its wait, or past it
            roomFreed.notify_one();
        }
    }

    // Either side: ends the hand-over; a waiting producer or consumer returns at once.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped.store(true);
        }
        roomFreed.notify_one();
        itemsReady.notify_one();
    }

private:
    // Whether `weight` more, with room for `spareItems` items and `spareWeight` beyond it, fits
    // the bound; always when nothing is alive.
    bool Fits(size_t weight, size_t spareItems, size_t spareWeight) const {
        const size_t items = liveItems.load();
        return items == 0 || (items + spareItems <= maxItems &&
                              liveWeight.load() + weight + spareWeight <= maxWeight);
    }
    // Hands the producer's items to the consumer.
    void Flush() {
        pendingWeight = 0;
        if (pending.empty()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty()) {
                queue.swap(pending);
            } else {
                for (Item& item : pending) queue.push_back(std::move(item));
                pending.clear();
            }
        }
        itemsReady.notify_one();
    }

    const size_t maxItems;
    const size_t maxWeight;
    const size_t batchItems;
    const size_t batchWeight;

    std::mutex mutex;
    std::condition_variable roomFreed;
    std::condition_variable itemsReady;
    std::vector<Item> queue;           // handed over, not yet taken; guarded by the mutex
    bool closed = false;               // guarded by the mutex
    std::atomic<bool> stopped{false};  // set under the mutex
    // Alive: reserved by the producer and not yet released by the consumer.
    std::atomic<size_t> liveItems{0};
    std::atomic<size_t> liveWeight{0};
    // The producer sets these under the mutex before it checks for room and waits; the consumer
    // reads them after it has freed some (all sequentially consistent), so no wake is lost.
    std::atomic<bool> producerWaiting{false};
    std::atomic<size_t> wanted{0};

    std::vector<Item> pending;  // the producer's own
    size_t pendingWeight = 0;   // the producer's own: reserved since the last hand-over
    std::vector<Item> taken;    // the consumer's own
    size_t next = 0;
};
