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

#include "fd_path.h"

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
