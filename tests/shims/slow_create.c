/* Fault injection, loaded with LD_PRELOAD: every file created new (openat with O_CREAT and O_EXCL)
   whose name is QZ_TEST_SLOW_CREATE_NAME, once made, has its path and a line feed appended to the
   file QZ_TEST_CREATE_LOG, then the call waits QZ_TEST_SLOW_CREATE milliseconds before it returns,
   so that a test can aim a signal at the moment a file exists and is open but the caller has not
   yet heard of it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void Announce(const char* path) {
    const char* name = getenv("QZ_TEST_SLOW_CREATE_NAME");
    if (name == NULL || *name == '\0') return;
    const char* slash = strrchr(path, '/');
    if (strcmp(slash == NULL ? path : slash + 1, name) != 0) return;
    const int saved = errno;
    const char* log = getenv("QZ_TEST_CREATE_LOG");
    if (log != NULL && *log != '\0') {
        int (*real)(const char*, int, ...) =
            (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
        const int fd = real(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, path, strlen(path)) < 0 || write(fd, "\n", 1) < 0) {
            }
            close(fd);
        }
    }
    const char* wait = getenv("QZ_TEST_SLOW_CREATE");
    const long ms = wait != NULL ? atol(wait) : 0;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    /* A signal handled meanwhile cuts the wait short; it goes on for the rest. */
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (mode_t)va_arg(arguments, int);
    va_end(arguments);
    int (*real)(int, const char*, int, ...) =
        (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    const int fd = real(folder, path, flags, mode);
    if (fd >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) Announce(path);
    return fd;
}
