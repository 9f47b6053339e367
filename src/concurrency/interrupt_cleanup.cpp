#include "concurrency/interrupt_cleanup.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/win32.h"

namespace {

// Holds share it; the handler takes it alone, so that holds on many threads do not wait for
// one another and the handler waits for them all.
std::shared_mutex& Gate() {
    static std::shared_mutex gate;
    return gate;
}

// Set, and Closed() taken for good, once an interrupt is on its way: a hold that begins then waits
// for the end of the process, so that holds which keep overlapping cannot keep the handler out.
std::atomic<bool> closing{false};
std::mutex& Closed() {
    static std::mutex closed;
    return closed;
}

// How many holds this thread has: only the first takes the gate, as a thread that asks for it a
// second time would wait behind a handler that waits for the first. The handler's thread counts
// one, so that a clean-up may hold too.
thread_local unsigned holds = 0;

// Guards what follows; taken by a thread that holds the gate, never the other way round.
std::mutex& ListMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<const std::function<void()>*>& Actions() {
    static std::vector<const std::function<void()>*> actions;
    return actions;
}
bool handlerInstalled = false;
const char* notice = nullptr;

BOOL WINAPI OnConsoleControl(DWORD /*event*/) {
    // The gate is never given back: no hold begins and no clean-up goes before the process ends.
    Closed().lock();
    closing.store(true);
    Gate().lock();
    holds = 1;
    std::vector<const std::function<void()>*> actions;
    {
        std::lock_guard<std::mutex> lock(ListMutex());
        actions = Actions();
    }
    // A clean-up may set the notice, which takes the list's lock.
    for (auto action = actions.rbegin(); action != actions.rend(); ++action) (**action)();
    const char* text;
    {
        std::lock_guard<std::mutex> lock(ListMutex());
        text = notice;
    }
    if (text != nullptr) {
        std::fprintf(stderr, "qzarchive: %s\n", text);
        std::fflush(stderr);
    }
    std::_Exit(-1);
}

// Called under ListMutex().
void InstallHandler() {
    if (!handlerInstalled)
        handlerInstalled = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
}

}  // namespace

InterruptCleanup::InterruptCleanup(std::function<void()> action) : action(std::move(action)) {
    InterruptHold hold;
    std::lock_guard<std::mutex> lock(ListMutex());
    InstallHandler();
    Actions().push_back(&this->action);
}

void SetInterruptNotice(const char* text) {
    InterruptHold hold;
    std::lock_guard<std::mutex> lock(ListMutex());
    InstallHandler();
    notice = text;
}

InterruptCleanup::~InterruptCleanup() {
    InterruptHold hold;
    std::lock_guard<std::mutex> lock(ListMutex());
    std::vector<const std::function<void()>*>& actions = Actions();
    actions.erase(std::remove(actions.begin(), actions.end(), &action), actions.end());
}

InterruptHold::InterruptHold() {
    if (holds++ != 0) return;
    for (;;) {
        Gate().lock_shared();
        if (!closing.load()) return;
        Gate().unlock_shared();
        Closed().lock();  // never given
    }
}

InterruptHold::~InterruptHold() {
    if (--holds == 0) Gate().unlock_shared();
}
