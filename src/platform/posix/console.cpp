// The standard handles and the console calls over a terminal.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"
#include "platform/win32.h"

namespace {

// The pseudo-handles GetStdHandle gives: the address of one of these descriptors.
int standardDescriptors[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};

// The descriptor of a standard handle, or -1 with the last error 6.
int Descriptor(HANDLE handle) {
    for (int& fd : standardDescriptors) {
        if (handle == static_cast<const void*>(&fd)) return fd;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
}

// The descriptor of a standard handle open on a terminal, or -1 with the last error 6, which
// Windows gives for a handle that is no console.
int Terminal(HANDLE handle) {
    const int fd = Descriptor(handle);
    if (fd < 0) return -1;
    if (isatty(fd) != 1) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return fd;
}

}  // namespace

int PosixFiles::StandardDescriptor(HANDLE handle) {
    for (int& fd : standardDescriptors) {
        if (handle == static_cast<const void*>(&fd)) return fd;
    }
    return -1;
}

HANDLE GetStdHandle(DWORD which) {
    const DWORD first = STD_INPUT_HANDLE;
    const DWORD index = first - which;  // -10, -11, -12 give 0, 1, 2
    if (index > 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return &standardDescriptors[index];
}

DWORD LastRuntimeWriteError() {
    return PosixFiles::Win32ErrorFromErrno(errno);
}

BOOL GetConsoleMode(HANDLE console, LPDWORD mode) {
    if (Terminal(console) < 0) return FALSE;
    if (mode != nullptr) *mode = 0;
    return TRUE;
}

BOOL WriteConsoleW(HANDLE console, const void* buffer, DWORD count, LPDWORD written,
                   LPVOID /*reserved*/) {
    const int fd = Terminal(console);
    if (fd < 0) return FALSE;
    const auto* wide = static_cast<LPCWSTR>(buffer);
    std::string text;
    if (count != 0) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(count), nullptr, 0,
                                             nullptr, nullptr);
        if (size <= 0) return FALSE;
        text.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(count), text.data(), size, nullptr,
                            nullptr);
    }
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(PosixFiles::Win32ErrorFromErrno(errno));
            return FALSE;
        }
        done += static_cast<size_t>(n);
    }
    if (written != nullptr) *written = count;
    return TRUE;
}

BOOL GetConsoleScreenBufferInfo(HANDLE console, PCONSOLE_SCREEN_BUFFER_INFO info) {
    const int fd = Terminal(console);
    if (fd < 0) return FALSE;
    winsize size = {};
    // A terminal that does not know its size (0 columns) has no window to report.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const auto columns = static_cast<SHORT>(size.ws_col > 0x7FFF ? 0x7FFF : size.ws_col);
    const auto rows = static_cast<SHORT>(size.ws_row > 0x7FFF ? 0x7FFF : size.ws_row);
    *info = {};
    info->dwSize = {columns, rows};
    info->srWindow = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    info->dwMaximumWindowSize = {columns, rows};
    return TRUE;
}
