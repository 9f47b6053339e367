// PathKinds: whether each path that an archive's entries occupy is a file or a folder, so that
// an archive that stores one path as both can be refused without extracting it. Paths are kept
// as 64-bit fingerprints, not as text: memory grows by 11 to 22 bytes per distinct path (a
// million entries cost at most 32 MiB), and two different paths share a fingerprint with a
// chance of about n^2 / 2^64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_range.h"

class PathKinds {
public:
    enum class Kind : uint8_t { None, File, Folder };

    // The kind recorded for path, None when it has none.
    Kind Get(ConstByteRange path) const;
    // Records path as kind (not None), replacing what it had.
    void Set(ConstByteRange path, Kind kind);

    // The bytes the table holds on the heap.
    size_t MemoryBytes() const { return slots.capacity() * sizeof(uint64_t); }

private:
    // The slot that holds key, or the empty one where it would go.
    size_t Find(uint64_t key) const;
    void Grow();

    // 0 marks an empty slot; otherwise the fingerprint with its lowest bit set for a folder.
    std::vector<uint64_t> slots;
    size_t used = 0;
    unsigned bits = 0;
};
