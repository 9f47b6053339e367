// LargeBuffer: memory for a buffer of a megabyte or more, taken from the system in whole pages
// (VirtualAlloc). Untouched pages cost no memory; from 2 MiB on, the system may back the buffer
// with huge pages, one fault per 2 MiB where small pages take 512. Owned, moved, never copied;
// released when destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

class LargeBuffer {
public:
    LargeBuffer() = default;
    // Raises std::bad_alloc when the system refuses.
    explicit LargeBuffer(size_t size);
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    ~LargeBuffer();

    uint8_t* Data() const { return data; }
    explicit operator bool() const { return data != nullptr; }

private:
    void Release();

    uint8_t* data = nullptr;
};
