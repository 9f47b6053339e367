#include <sys/mman.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/win32.h"

namespace {

constexpr SIZE_T kPage = 4096;
constexpr SIZE_T kHugePage = SIZE_T{2} << 20;

// The regions handed out, by address: VirtualFree is given no size.
std::mutex regionsMutex;
std::map<uintptr_t, SIZE_T> regions;

SIZE_T RoundUp(SIZE_T size, SIZE_T unit) {
    return (size + unit - 1) / unit * unit;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
    if (address != nullptr || size == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
        protect != PAGE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool huge = size >= kHugePage;
    if (size > SIZE_MAX - 2 * kHugePage) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const SIZE_T length = RoundUp(size, kPage);
    // A huge region is mapped with room to start it on a 2 MiB boundary; the rest is unmapped.
    // Only its whole 2 MiB pages are huge: a tail in huge pages would be resident whole once
    // touched, as Windows' small pages are not (4 MiB and 64 KiB would take 6 MiB).
    const SIZE_T mapped = huge ? length + kHugePage : length;
    void* const map =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(map);
    if (huge) {
        const uintptr_t aligned = RoundUp(start, kHugePage);
        if (aligned != start) munmap(map, aligned - start);
        const uintptr_t tail = aligned + length;
        const uintptr_t end = start + mapped;
        if (end != tail) munmap(reinterpret_cast<void*>(tail), end - tail);
        start = aligned;
        // Only advice: where the system has no huge pages, the region has small ones.
        madvise(reinterpret_cast<void*>(start), length / kHugePage * kHugePage, MADV_HUGEPAGE);
    }
    try {
        std::lock_guard<std::mutex> lock(regionsMutex);
        regions.emplace(start, length);
    } catch (...) {
        munmap(reinterpret_cast<void*>(start), length);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<LPVOID>(start);
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
    if (size != 0 || freeType != MEM_RELEASE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SIZE_T length = 0;
    {
        std::lock_guard<std::mutex> lock(regionsMutex);
        const uintptr_t at = reinterpret_cast<uintptr_t>(address);
        // Only the last region starting at or before the address can hold it; begin() means there
        // is none to step back to.
        auto found = regions.upper_bound(at);
        if (found == regions.begin() || (--found)->first + found->second <= at) {
            SetLastError(ERROR_INVALID_PARAMETER);  // no region there
            return FALSE;
        }
        if (found->first != at) {
            SetLastError(ERROR_INVALID_ADDRESS);  // inside one, not at its start
            return FALSE;
        }
        length = found->second;
        regions.erase(found);
    }
    // Unmapped after the entry is erased: in the other order another thread could be given this
    // address while the old key still stood, and its emplace would insert nothing.
    munmap(address, length);
    return TRUE;
}
