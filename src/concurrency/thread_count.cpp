#include "concurrency/thread_count.h"

#include <bit>
#include <thread>

#include "platform/win32.h"

ThreadCountSetting ParseThreadCount(const char* text, unsigned processors) {
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
    const ThreadCountSetting fallback{processors == 0 ? 1 : processors, false};
    if (text == nullptr || *text == '\0') return fallback;
    unsigned value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Checking value before it grows rules out overflow: at most 256 here, it is at most 2569
        // after the next digit.
        if (*c < '0' || *c > '9' || value > 256) return {fallback.count, true};
        value = value * 10 + static_cast<unsigned>(*c - '0');
    }
    // Catches what the last digit made too large, such as 257.
    if (value == 0 || value > 256) return {fallback.count, true};
    return {value, false};
}

unsigned ProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // One bit stands for each processor the process may run on: binary 1011 gives 3.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
    }
    return std::thread::hardware_concurrency();
}

std::string ThreadCountWarning(const ThreadCountSetting& setting) {
    if (!setting.ignored) return {};
    const std::string count = std::to_string(setting.count);
    return "QZ_THREADS ignored: not a whole number from 1 to 256; using " + count +
           (setting.count == 1 ? " thread." : " threads.");
}
