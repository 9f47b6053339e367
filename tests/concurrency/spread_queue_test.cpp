#include "concurrency/spread_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each step takes one item ("t2": TakeSpread(2), "o": TakeOldest) or releases a key ("rA");
// the items taken, in order, spell the result ("-" where none was given).
std::string Taken(const std::string& queued, const std::vector<std::string>& steps) {
    static const char kKeys[] = "ABCD";
    SpreadQueue<int> queue;
    for (size_t i = 0; i < queued.size(); ++i)
        queue.Push(&kKeys[queued[i] - 'A'], static_cast<int>(i));
    std::string taken;
    for (const std::string& step : steps) {
        if (step[0] == 'r') {
            queue.Release(&kKeys[step[1] - 'A']);
            continue;
        }
        const size_t most = step[0] == 't' ? static_cast<size_t>(step[1] - '0') : 0;
        const bool promised = most != 0 && queue.CanTakeSpread(most);
        const std::optional<int> item = most == 0 ? queue.TakeOldest() : queue.TakeSpread(most);
        if (most != 0) {
            EXPECT_EQ(promised, item.has_value()) << step;
        }
        if (item) {
            taken.push_back(queued[static_cast<size_t>(*item)]);
            taken += std::to_string(*item);
        } else {
            taken.push_back('-');
        }
        taken.push_back(' ');
    }
    return taken;
}

TEST(SpreadQueue, GivesTheOldestItemOfAKeyWithHoldersToSpare) {
    struct Case {
        const char* queued;
        std::vector<std::string> steps;
        const char* taken;
    } cases[] = {
        // One key: at most two holders, then none until one is released.
        {"AAAA", {"t2", "t2", "t2", "rA", "t2"}, "A0 A1 - A2 "},
        // The next key's oldest while the first has holders enough.
        {"AAABBC", {"t1", "t1", "t1", "t1", "rB", "t1", "rA", "t1"}, "A0 B3 C5 - B4 A1 "},
        // A key seen again after another is the same key.
        {"ABA", {"t1", "t1", "t1", "rA", "t1"}, "A0 B1 - A2 "},
        // TakeOldest ignores the holders; the queue empties.
        {"AB", {"t1", "o", "o", "t2"}, "A0 B1 - - "},
    };
    for (const Case& c : cases) EXPECT_EQ(Taken(c.queued, c.steps), c.taken) << c.queued;
}

}  // namespace
