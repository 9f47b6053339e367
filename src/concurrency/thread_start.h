// Starting a thread as an offer, not a demand: the system may refuse one (a process or user
// limit, no memory for its stack), and code that can do the work on the calling thread instead
// treats the refusal as "no thread" rather than as a failure.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

// A thread running body(), or a thread that is not joinable when the system refused to start
// one. Raises nothing of its own.
template <class Body>
std::thread TryStartThread(Body&& body) {
    try {
        return std::thread(std::forward<Body>(body));
    } catch (const std::system_error&) {
        return std::thread();
    }
}
