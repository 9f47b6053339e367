/*
 * Turns each ReadFile outcome into delivered bytes, a raised error or a lasting end.
 */
#include "streams/sequential_reader.h"

#include <algorithm>

#include "fs/file_errors.h"

void SequentialReader::ReadSome(ByteRange& range) {
    // An empty range would read 0 bytes and wrongly set ended.
    if (range.IsEmpty() || ended) return;
    // Capped at 1 GiB so the cast to DWORD cannot truncate a longer range.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(range.Length(), 0x40000000));
    DWORD read = 0;
    if (!ReadFile(handle, range.begin, want, &read, nullptr)) {
        const DWORD code = GetLastError();
        // On a broken pipe read stays 0, so ended is set below.
        if (code != ERROR_BROKEN_PIPE) {
            RaiseReadError(shownAs, code);
        }
    }
    if (read == 0) ended = true;
    range.begin += read;
}
