/* Fault injection, loaded with LD_PRELOAD: every rename of a ".partial" file (a new version or a
   new archive taking its place) first appends its source path and a line feed to the file
   QZ_TEST_RENAME_LOG, then waits QZ_TEST_SLOW_RENAME milliseconds, so that a test can aim a signal
   at the renames. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void Announce(const char* from) {
    if (strstr(from, ".partial") == NULL) return;
    const int saved = errno;
    const char* log = getenv("QZ_TEST_RENAME_LOG");
    if (log != NULL && *log != '\0') {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, from, strlen(from)) < 0 || write(fd, "\n", 1) < 0) {
            }
            close(fd);
        }
    }
    const char* wait = getenv("QZ_TEST_SLOW_RENAME");
    const long ms = wait != NULL ? atol(wait) : 0;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    /* A signal handled meanwhile cuts the wait short; it goes on for the rest. */
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}

int rename(const char* from, const char* to) {
    Announce(from);
    int (*real)(const char*, const char*) =
        (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    Announce(from);
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    return real(fromFolder, from, toFolder, to);
}
