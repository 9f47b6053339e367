// StreamSettings: what the container's reader and writer may use, handed down as one value by
// whoever runs them: how many threads, and how much memory the run may hold at its peak.
#pragma once

#include <cstddef>

struct StreamSettings {
    // The peak a run stays within with up to kBaseThreads threads, and what each further thread
    // adds to it.
    static constexpr size_t kBaseBudget = size_t{24} << 20;
    static constexpr unsigned kBaseThreads = 4;
    static constexpr size_t kBudgetPerThread = size_t{4} << 20;

    // The budget a run with `threads` threads is given: kBaseBudget, or 8 MiB plus
    // kBudgetPerThread for each thread once that is more.
    static constexpr size_t BudgetFor(unsigned threads) {
        const size_t grown = (size_t{8} << 20) + threads * kBudgetPerThread;
        return grown > kBaseBudget ? grown : kBaseBudget;
    }

    // What the rest of a run (its code, a tree read ahead, files' buffers) takes of the budget
    // at most, about.
    static constexpr size_t kRestOfRun = size_t{12} << 20;

    // The budget less the rest of the run: what the streams' buffers may take.
    size_t StreamsBudget() const {
        return memoryBudget > kRestOfRun ? memoryBudget - kRestOfRun : 0;
    }

    // 1 keeps every stream on the calling thread; more inflate and deflate on that many threads
    // besides it, with the same results and failures.
    unsigned threads = 1;
    // Bytes the whole run may hold resident at its peak; the streams' buffers take what the
    // rest of the run leaves of it.
    size_t memoryBudget = kBaseBudget;
};
