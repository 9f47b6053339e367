// VirtualAlloc and VirtualFree as the buffers use them. These hold on every platform, also with
// the real Win32 API.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win32.h"

namespace {

constexpr DWORD kCommit = MEM_COMMIT | MEM_RESERVE;

TEST(MemoryApi, RegionsReadAsZerosAndTakeWrites) {
    // Below and above the size from which huge pages are asked for.
    for (const SIZE_T size : {SIZE_T{100}, SIZE_T{64} << 10, (SIZE_T{5} << 20) + 1}) {
        SCOPED_TRACE(size);
        auto* const region =
            static_cast<uint8_t*>(VirtualAlloc(nullptr, size, kCommit, PAGE_READWRITE));
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % 4096, 0u);
        for (SIZE_T at = 0; at < size; at += 4093) {
            ASSERT_EQ(region[at], 0) << at;
            region[at] = 0xA5;
        }
        region[size - 1] = 0x5A;
        EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
    }
}

TEST(MemoryApi, RefusesWhatItCannotDo) {
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, kCommit, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    void* const region = VirtualAlloc(nullptr, 8192, kCommit, PAGE_READWRITE);
    ASSERT_NE(region, nullptr);
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(region, 8192, MEM_RELEASE));  // a release takes no size
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(static_cast<uint8_t*>(region) + 4096, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
    ASSERT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(region, 0, MEM_RELEASE));  // released already
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
