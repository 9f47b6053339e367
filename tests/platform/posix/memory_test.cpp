// The POSIX layer's VirtualAlloc beyond what Windows promises.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "platform/win32.h"

namespace {

TEST(PosixMemory, LargeRegionsStartOnAHugePageBoundary) {
    constexpr SIZE_T kHuge = SIZE_T{2} << 20;
    // Several at once, so that one does not happen to be aligned by the system alone.
    void* regions[4];
    for (void*& region : regions) {
        region = VirtualAlloc(nullptr, kHuge + 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % kHuge, 0u);
    }
    for (void* region : regions) EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

// As on Windows, a region's touched pages are resident, not more: huge pages stop at its last
// whole 2 MiB, so a touched tail past them costs its small pages.
TEST(PosixMemory, ATouchedTailPastTheHugePagesIsResidentAlone) {
    constexpr SIZE_T kHuge = SIZE_T{2} << 20;
    constexpr SIZE_T kPage = 4096;
    constexpr SIZE_T kSize = 2 * kHuge + 16 * kPage;
    auto* const region = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(region, nullptr);
    region[kSize - 1] = 1;
    std::vector<unsigned char> resident(kSize / kPage);
    ASSERT_EQ(mincore(region, kSize, resident.data()), 0);
    size_t pages = 0;
    for (const unsigned char page : resident) pages += page & 1;
    EXPECT_EQ(pages, 1u);
    EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

}  // namespace
