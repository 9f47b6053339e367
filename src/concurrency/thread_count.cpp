#include "concurrency/thread_count.h"

#include <cstdlib>
#include <thread>

unsigned ParseThreadCount(const char* text, unsigned cores) {
    const unsigned fallback = cores == 0 ? 1 : cores;
    if (text == nullptr || *text == '\0') return fallback;
    unsigned value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return fallback;
        value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value > 256) return fallback;
    }
    return value == 0 ? fallback : value;
}

unsigned ConfiguredThreadCount() {
    static const unsigned count =
        ParseThreadCount(std::getenv("QZ_THREADS"), std::thread::hardware_concurrency());
    return count;
}
