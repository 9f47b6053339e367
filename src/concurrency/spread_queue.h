// SpreadQueue: items waiting for workers, oldest first, each under a key (the folder a file is
// made in), taken so that the workers spread over the keys: a worker is given the oldest item
// whose key fewer than a given number of workers hold, so that work which serializes per key
// (creating files in one folder) runs on several keys at once. Not thread-safe: its owner's lock
// guards it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <list>
#include <optional>
#include <utility>
#include <vector>

template <class Item>
class SpreadQueue {
public:
    using Key = const void*;

    bool Empty() const { return runs.empty(); }
    size_t Size() const { return count; }

    // Queues item after every item queued before.
    void Push(Key key, Item item) {
        if (runs.empty() || runs.back().key != key) runs.push_back(Run{key, {}, 0});
        runs.back().items.push_back(std::move(item));
        ++count;
    }

    // The oldest item whose key fewer than mostHolders hold, looked for among the oldest runs
    // of one key (as many as can be held at once, and one); the key is held until Release.
    // None when every such run's key is held that often.
    std::optional<Item> TakeSpread(size_t mostHolders) {
        const auto run = FindSpread(mostHolders);
        if (run == runs.end()) return std::nullopt;
        return Take(run);
    }
    // Whether TakeSpread would give an item.
    bool CanTakeSpread(size_t mostHolders) const { return FindSpread(mostHolders) != runs.end(); }
    // The oldest item of all (its key held until Release); none when empty.
    std::optional<Item> TakeOldest() {
        if (runs.empty()) return std::nullopt;
        return Take(runs.begin());
    }
    // Ends one hold of key by a taken item.
    void Release(Key key) {
        const auto found = std::find(held.begin(), held.end(), key);
        if (found == held.end()) return;
        *found = held.back();
        held.pop_back();
    }

private:
    // The items of one key queued one after another; items[next] is the oldest left.
    struct Run {
        Key key;
        std::vector<Item> items;
        size_t next;
    };

    typename std::list<Run>::const_iterator FindSpread(size_t mostHolders) const {
        size_t looked = 0;
        for (auto run = runs.begin(); run != runs.end() && looked <= held.size(); ++run, ++looked) {
            if (Holders(run->key) < mostHolders) return run;
        }
        return runs.end();
    }
    typename std::list<Run>::iterator FindSpread(size_t mostHolders) {
        const auto found = std::as_const(*this).FindSpread(mostHolders);
        return runs.erase(found, found);
    }

    size_t Holders(Key key) const {
        return static_cast<size_t>(std::count(held.begin(), held.end(), key));
    }

    Item Take(typename std::list<Run>::iterator run) {
        Item item = std::move(run->items[run->next++]);
        held.push_back(run->key);
        if (run->next == run->items.size()) runs.erase(run);
        --count;
        return item;
    }

    std::list<Run> runs;    // oldest first
    std::vector<Key> held;  // one per item taken and not released
    size_t count = 0;
};
