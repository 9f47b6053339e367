/*
 * Sends raw bytes to the standard output handle, repeating partial writes until the whole range is
 * out.
 */
#include "app/standard_output.h"

#include <algorithm>
#include <cstdio>

#include "fs/file_errors.h"
#include "fs/file_location.h"

StandardOutput::StandardOutput() {
    // What the C runtime still holds comes first.
    std::fflush(stdout);
}

DataWriter& StandardOutput::Write(const uint8_t* begin, const uint8_t* end) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (begin < end) {
        // A DWORD counts what one call writes.
        const DWORD count = static_cast<DWORD>(std::min<size_t>(end - begin, 1u << 30));
        DWORD written = 0;
        // Success with zero bytes written counts as failure too; otherwise begin would not advance
        // and the loop would never end.
        if (!WriteFile(out, begin, count, &written, nullptr) || written == 0) {
            const DWORD code = GetLastError();
            const FileLocation shown(ByteString("-"));
            RaiseHandleError(shown, code);
        }
        begin += written;
    }
    return *this;
}
