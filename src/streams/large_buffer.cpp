/*
 * Owns one page allocation, which moves hand over by leaving null behind, so it is freed once.
 */
#include "streams/large_buffer.h"

#include <new>
#include <utility>

#include "platform/win32.h"

LargeBuffer::LargeBuffer(size_t size)
    : data(static_cast<uint8_t*>(
          VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {
    if (data == nullptr) throw std::bad_alloc();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept : data(std::exchange(other.data, nullptr)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        data = std::exchange(other.data, nullptr);
    }
    return *this;
}

LargeBuffer::~LargeBuffer() {
    Release();
}

void LargeBuffer::Release() {
    // MEM_RELEASE requires size 0 and frees the whole reservation, so the size need not be kept.
    if (data != nullptr) VirtualFree(data, 0, MEM_RELEASE);
    data = nullptr;
}
