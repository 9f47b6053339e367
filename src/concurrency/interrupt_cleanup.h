// What an interrupted run undoes before it ends. An interrupt is Ctrl+C or a closing console (on
// POSIX SIGINT, SIGTERM and SIGHUP). The first InterruptCleanup installs a console control
// handler; on an interrupt the handler runs every registered clean-up, the most recent first, on
// its own thread, writes the notice (SetInterruptNotice) if there is one, and ends the process
// with exit code -1. InterruptHold keeps it waiting while a step that must not be cut in two is
// under way on another thread.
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

// Once a run's work is done, an interrupt still ends it with -1: text (a line without its line
// feed, static) says what is on the disk, so that the end does not pass for a failure of the
// work. From the call on, an interrupt writes "qzarchive: ", text and a line feed on standard
// error after the clean-ups; a later call replaces the text. Installs the handler when none is.
// Call it under the InterruptHold of the step that completes the work, so that no interrupt
// falls between the two.
void SetInterruptNotice(const char* text);

// While one exists, an interrupt waits: its clean-ups run only once every hold has gone, and no
// hold begins once they run (the thread asking waits until the process ends). Holds on several
// threads do not wait for one another, and cost no system call while no interrupt waits. A
// thread may hold more than once, and may register or unregister clean-ups while it holds; a
// clean-up may hold too. Wait for no other thread while holding: it may be waiting to hold.
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};
