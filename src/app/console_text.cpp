/*
 * Writes UTF-8 text by one of two routes, chosen once at construction by asking whether the handle
 * is a console. A console gets wide characters directly; anything else gets the bytes through the
 * C runtime's stream. On the second route text can wait in the runtime's buffer until Flush.
 */
#include "app/console_text.h"

#include <cstdio>

#include "errors/raising_conversion.h"
#include "fs/file_errors.h"

ConsoleText::ConsoleText(DWORD which) : which(which), handle(GetStdHandle(which)) {
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which tells a redirected stream from a console. A
    // null or invalid handle counts as no console too.
    console = handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

unsigned ConsoleText::Columns() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!console || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
    // Both edges are inclusive, hence the 1: Left 0 and Right 79 make 80 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<unsigned>(columns) : 0;
}

DataWriter& ConsoleText::Write(const uint8_t* begin, const uint8_t* end) {
    std::FILE* stream = which == STD_ERROR_HANDLE ? stderr : stdout;
    if (!console) {
        const auto count = static_cast<size_t>(end - begin);
        if (std::fwrite(begin, 1, count, stream) != count)
            throw FileIOError(LastRuntimeWriteError());
        return *this;
    }
    // What the C runtime holds comes first.
    std::fflush(stream);
    const WideString wide = Utf8ToWide(ConstByteRange(begin, end));
    DWORD written = 0;
    if (wide.Length() != 0 &&
        !WriteConsoleW(handle, wide.Begin(), wide.Length(), &written, nullptr)) {
        throw FileIOError(GetLastError());
    }
    return *this;
}

void ConsoleText::Flush() {
    std::FILE* stream = which == STD_ERROR_HANDLE ? stderr : stdout;
    if (std::fflush(stream) != 0) throw FileIOError(LastRuntimeWriteError());
}
