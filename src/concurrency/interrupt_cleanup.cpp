#include "concurrency/interrupt_cleanup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/win32.h"

namespace {

std::recursive_mutex& Mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Guarded by Mutex().
std::vector<const std::function<void()>*>& Actions() {
    static std::vector<const std::function<void()>*> actions;
    return actions;
}
bool handlerInstalled = false;
const char* notice = nullptr;

BOOL WINAPI OnConsoleControl(DWORD /*event*/) {
    // The lock is never given back: no hold begins and no clean-up goes before the process ends.
    Mutex().lock();
    const std::vector<const std::function<void()>*>& actions = Actions();
    for (auto action = actions.rbegin(); action != actions.rend(); ++action) (**action)();
    if (notice != nullptr) {
        std::fprintf(stderr, "qzarchive: %s\n", notice);
        std::fflush(stderr);
    }
    std::_Exit(-1);
}

// Called under Mutex().
void InstallHandler() {
    if (!handlerInstalled)
        handlerInstalled = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
}

}  // namespace

InterruptCleanup::InterruptCleanup(std::function<void()> action) : action(std::move(action)) {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    InstallHandler();
    Actions().push_back(&this->action);
}

void SetInterruptNotice(const char* text) {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    InstallHandler();
    notice = text;
}

InterruptCleanup::~InterruptCleanup() {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    std::vector<const std::function<void()>*>& actions = Actions();
    actions.erase(std::remove(actions.begin(), actions.end(), &action), actions.end());
}

InterruptHold::InterruptHold() {
    Mutex().lock();
}

InterruptHold::~InterruptHold() {
    Mutex().unlock();
}
