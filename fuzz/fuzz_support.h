// Shared by the fuzz targets: how a target tells the failures bad input may cause from faults.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>

// Reports an exception that no input should cause and stops the run, so libFuzzer records the
// input as a crash.
[[noreturn]] inline void Unexpected(const std::exception& failure) {
    std::fprintf(stderr, "unexpected exception: %s\n", failure.what());
    std::abort();
}

[[noreturn]] inline void Fault(const char* what) {
    std::fprintf(stderr, "fault: %s\n", what);
    std::abort();
}
