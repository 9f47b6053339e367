#include "archive/path_kinds.h"

namespace {

constexpr uint64_t kFolderBit = 1;
constexpr unsigned kFirstBits = 10;

// FNV-1a over the bytes, then a finalizer that spreads every input bit over the high bits the
// table index is taken from. Never 0 or 1 once the kind bit is cleared: 0 marks an empty slot.
uint64_t Fingerprint(ConstByteRange path) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const uint8_t* c = path.begin; c < path.end; ++c) {
        hash = (hash ^ *c) * 0x100000001b3ull;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    hash &= ~kFolderBit;
    return hash == 0 ? 2 : hash;
}

}  // namespace

size_t PathKinds::Find(uint64_t key) const {
    const size_t mask = slots.size() - 1;
    for (size_t at = static_cast<size_t>(key >> (64 - bits));; at = (at + 1) & mask) {
        const uint64_t slot = slots[at];
        if (slot == 0 || (slot & ~kFolderBit) == key) return at;
    }
}

PathKinds::Kind PathKinds::Get(ConstByteRange path) const {
    if (slots.empty()) return Kind::None;
    const uint64_t slot = slots[Find(Fingerprint(path))];
    if (slot == 0) return Kind::None;
    return (slot & kFolderBit) != 0 ? Kind::Folder : Kind::File;
}

void PathKinds::Set(ConstByteRange path, Kind kind) {
    // At most three quarters full, so that every probe ends soon at an empty slot.
    if ((used + 1) * 4 > slots.size() * 3) Grow();
    const uint64_t key = Fingerprint(path);
    uint64_t& slot = slots[Find(key)];
    if (slot == 0) ++used;
    slot = key | (kind == Kind::Folder ? kFolderBit : 0);
}

void PathKinds::Grow() {
    std::vector<uint64_t> old;
    old.swap(slots);
    bits = bits == 0 ? kFirstBits : bits + 1;
    slots.assign(size_t{1} << bits, 0);
    for (const uint64_t slot : old) {
        if (slot != 0) slots[Find(slot & ~kFolderBit)] = slot;
    }
}
