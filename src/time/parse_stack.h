// SegmentedStack: a stack without a fixed limit whose first entries live inside the object.
// Beyond them it takes heap segments, each twice the size of the one below, and keeps at most one
// emptied segment for the next growth.
#pragma once

#include <cstddef>
#include <memory>

template <typename T, size_t InlineCount>
class SegmentedStack {
    static_assert(InlineCount > 0);

public:
    SegmentedStack() = default;
    SegmentedStack(const SegmentedStack&) = delete;
    SegmentedStack& operator=(const SegmentedStack&) = delete;

    bool IsEmpty() const { return size == 0; }
    size_t Size() const { return size; }

    // The entry pushed last. The stack must not be empty.
    T& Top() { return top ? top->entries[used - 1] : inlineEntries[used - 1]; }

    void Push(const T& value) {
        if (used == Capacity()) Grow();
        (top ? top->entries[used] : inlineEntries[used]) = value;
        ++used;
        ++size;
    }

    // Removes min(count, Size()) entries.
    void Pop(size_t count = 1) {
        if (count > size) count = size;
        size -= count;
        while (count > 0) {
            const size_t taken = count < used ? count : used;
            used -= taken;
            count -= taken;
            // A heap segment never stays on top empty: the entries below are in the one below it.
            if (used == 0 && top) Shrink();
        }
    }

    // Empties the stack, keeping only the lowest heap segment (if any) for reuse.
    void Clear() { Pop(size); }

    // Heap segments held, in use or kept for reuse.
    size_t HeapSegmentCount() const {
        size_t n = spare ? 1 : 0;
        for (const Segment* s = top.get(); s; s = s->below.get()) ++n;
        return n;
    }

private:
    struct Segment {
        explicit Segment(size_t capacity) : capacity(capacity), entries(new T[capacity]) {}
        size_t capacity;
        std::unique_ptr<T[]> entries;
        std::unique_ptr<Segment> below;
    };

    size_t Capacity() const { return top ? top->capacity : InlineCount; }

    void Grow() {
        // A kept segment always has the size the next growth needs.
        std::unique_ptr<Segment> next =
            spare ? std::move(spare) : std::make_unique<Segment>(2 * Capacity());
        next->below = std::move(top);
        top = std::move(next);
        used = 0;
    }

    void Shrink() {
        std::unique_ptr<Segment> emptied = std::move(top);
        top = std::move(emptied->below);
        spare = std::move(emptied);
        used = Capacity();
    }

    T inlineEntries[InlineCount]{};
    std::unique_ptr<Segment> top;  // null while the inline entries are on top
    size_t used = 0;               // entries in use in the top segment or inline
    size_t size = 0;
    std::unique_ptr<Segment> spare;
};
