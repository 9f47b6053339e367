// The POSIX layer's VirtualAlloc beyond what Windows promises.
#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
