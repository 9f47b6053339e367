// What an interrupted run undoes before it ends. An interrupt is Ctrl+C or a closing console (on
// POSIX SIGINT, SIGTERM and SIGHUP). The first InterruptCleanup installs a console control
// handler; on an interrupt the handler runs every registered clean-up, the most recent first, on
// its own thread, and ends the process with exit code -1. InterruptHold keeps it waiting while a
// step that must not be cut in two is under way on another thread.
#pragma once

#include <functional>

class InterruptCleanup {
public:
    // Registers the action, which runs on the handler's thread and must not throw. Declare the
    // object after everything the action uses, so that it is unregistered first. Without a
    // handler (the system refused one) an interrupt ends the process as it would anyway.
    explicit InterruptCleanup(std::function<void()> action);
    // Unregisters; waits while the clean-ups are running (which end the process).
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

private:
    std::function<void()> action;
};

// While one exists, an interrupt waits: its clean-ups run only once every hold has gone. A
// thread may hold more than once, and may register or unregister clean-ups while it holds.
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};
