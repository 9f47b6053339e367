// SetConsoleCtrlHandler over signals. The signal handler only writes the signal's number into a
// pipe; a thread of its own reads it and runs the routines, as Windows runs them on a new thread,
// so that a routine may take locks and allocate.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by Mutex().
std::vector<PHANDLER_ROUTINE>& Routines() {
    static std::vector<PHANDLER_ROUTINE> routines;
    return routines;
}
bool started = false;

int signalPipe[2] = {-1, -1};

void OnSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // Nothing to do when the pipe is full: the events already in it end the process.
    if (write(signalPipe[1], &byte, 1) < 0) {
    }
    errno = saved;
}

// The default action of the signal ends the process, as the default routine of Windows does.
[[noreturn]] void EndBySignal(int number) {
    std::signal(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    _exit(128 + number);  // a signal whose default action does not end the process
}

void Dispatch() {
    for (;;) {
        unsigned char number;
        const ssize_t got = read(signalPipe[0], &number, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return;
        const DWORD event = number == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
        std::vector<PHANDLER_ROUTINE> routines;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            routines = Routines();
        }
        bool handled = false;
        for (auto routine = routines.rbegin(); routine != routines.rend() && !handled; ++routine) {
            handled = (*routine)(event) != FALSE;
        }
        // A closing console ends the process whatever the routines say.
        if (!handled || event == CTRL_CLOSE_EVENT) EndBySignal(number);
    }
}

// Called under Mutex(); false with the last error set when the thread cannot start.
bool Start() {
    if (started) return true;
    if (pipe2(signalPipe, O_CLOEXEC) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    try {
        std::thread(Dispatch).detach();
    } catch (const std::system_error&) {
        close(signalPipe[0]);
        close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    for (const int number : kSignals) {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous;
        sigaction(number, &action, &previous);
        // A signal ignored from the start (a background job's SIGINT) is not this process's to
        // hear.
        if (previous.sa_handler == SIG_IGN) sigaction(number, &previous, nullptr);
    }
    started = true;
    return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) {
    std::lock_guard<std::mutex> lock(Mutex());
    // Ignoring Ctrl+C with a null routine is not needed here.
    if (routine == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<PHANDLER_ROUTINE>& routines = Routines();
    if (add == FALSE) {
        const auto found = std::find(routines.rbegin(), routines.rend(), routine);
        if (found == routines.rend()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        routines.erase(std::next(found).base());
        return TRUE;
    }
    if (!Start()) return FALSE;
    routines.push_back(routine);
    return TRUE;
}
