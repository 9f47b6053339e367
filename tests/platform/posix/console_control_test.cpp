// SetConsoleCtrlHandler over signals: a routine hears SIGINT as CTRL_C_EVENT on a thread of its
// own, the most recently added first, and one that says it handled the event keeps the process.
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace {

std::mutex mutex;
std::condition_variable heard;
std::vector<std::pair<char, DWORD>> calls;  // routine, event
std::thread::id caller;

BOOL Record(char routine, DWORD event, BOOL result) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.emplace_back(routine, event);
    caller = std::this_thread::get_id();
    heard.notify_all();
    return result;
}
BOOL PassOn(DWORD event) {
    return Record('a', event, FALSE);
}
BOOL Handle(DWORD event) {
    return Record('b', event, TRUE);
}

// Raises SIGINT and waits until `count` calls have been recorded.
std::vector<std::pair<char, DWORD>> Interrupt(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    calls.clear();
    lock.unlock();
    raise(SIGINT);
    lock.lock();
    heard.wait(lock, [&] { return calls.size() >= count; });
    return calls;
}

TEST(PosixConsoleControl, RoutinesHearCtrlCMostRecentFirstOnAnotherThread) {
    ASSERT_TRUE(SetConsoleCtrlHandler(Handle, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(PassOn, TRUE));
    const std::vector<std::pair<char, DWORD>> both = {{'a', CTRL_C_EVENT}, {'b', CTRL_C_EVENT}};
    EXPECT_EQ(Interrupt(2), both);
    EXPECT_NE(caller, std::this_thread::get_id());

    ASSERT_TRUE(SetConsoleCtrlHandler(PassOn, FALSE));
    const std::vector<std::pair<char, DWORD>> handled = {{'b', CTRL_C_EVENT}};
    EXPECT_EQ(Interrupt(1), handled);
    EXPECT_FALSE(SetConsoleCtrlHandler(PassOn, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(SetConsoleCtrlHandler(Handle, FALSE));
}

}  // namespace
