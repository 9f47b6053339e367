/* Fault injection, loaded with LD_PRELOAD: every file created new (openat with O_CREAT and O_EXCL)
   whose name is QZ_TEST_SLOW_CREATE_NAME, once made, has its path and a line feed appended to the
   file QZ_TEST_CREATE_LOG, then the call waits QZ_TEST_SLOW_CREATE milliseconds before it returns,
   so that a test can aim a signal at the moment a file exists and is open but the caller has not
   yet heard of it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>

#include "log_and_wait.h"

static void Announce(const char* path) {
    const char* name = getenv("QZ_TEST_SLOW_CREATE_NAME");
    if (name == NULL || *name == '\0') return;
    const char* slash = strrchr(path, '/');
    if (strcmp(slash == NULL ? path : slash + 1, name) != 0) return;
    LogAndWait(path, "QZ_TEST_CREATE_LOG", "QZ_TEST_SLOW_CREATE");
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
