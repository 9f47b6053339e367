/* Fault injection, loaded with LD_PRELOAD: the flushes of files whose path ends with
   QZ_TEST_FAIL_FLUSH fail with EIO, as a write-back the disk refused reports itself. fsync fails
   on such a file; syncfs fails while the process holds one open, as it reports any file's failed
   write-back; with QZ_TEST_FAIL_SYNCFS=1 syncfs fails in any case, as for a failure no file of
   ours claims. The flushes of folders whose path ends with QZ_TEST_FAIL_FOLDER_FLUSH fail alone:
   that folder being open fails no other flush. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int PathEndsWith(int fd, const char* variable) {
    const char* end = getenv(variable);
    if (end == NULL || *end == '\0') return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return 0;
    path[length] = '\0';
    const size_t wanted = strlen(end);
    return (size_t)length >= wanted && strcmp(path + length - wanted, end) == 0;
}

static int FailsFlush(int fd) {
    return PathEndsWith(fd, "QZ_TEST_FAIL_FLUSH");
}

static int AnyOpenFailsFlush(void) {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == NULL) return 0;
    int found = 0;
    for (struct dirent* entry; !found && (entry = readdir(fds)) != NULL;) {
        if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(fds))
            found = FailsFlush(atoi(entry->d_name));
    }
    closedir(fds);
    return found;
}

int fsync(int fd) {
    if (FailsFlush(fd) || PathEndsWith(fd, "QZ_TEST_FAIL_FOLDER_FLUSH")) {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}

int syncfs(int fd) {
    const char* always = getenv("QZ_TEST_FAIL_SYNCFS");
    if ((always != NULL && strcmp(always, "1") == 0) || AnyOpenFailsFlush()) {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "syncfs");
    return real(fd);
}
