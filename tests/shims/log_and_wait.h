/* For the fault shims: appends path and a line feed to the file named by the environment variable
   log (unset or empty: none), then waits as many milliseconds as the variable wait says, so that a
   test can aim a signal at the call; errno is kept. */
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void LogAndWait(const char* path, const char* log, const char* wait) {
    const int saved = errno;
    const char* file = getenv(log);
    if (file != NULL && *file != '\0') {
        const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, path, strlen(path)) < 0 || write(fd, "\n", 1) < 0) {
            }
            close(fd);
        }
    }
    const char* text = getenv(wait);
    const long ms = text != NULL ? atol(text) : 0;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    /* A signal handled meanwhile cuts the wait short; it goes on for the rest. */
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}
