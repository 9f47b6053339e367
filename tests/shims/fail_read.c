/* Fault injection, loaded with LD_PRELOAD: reads of a file whose path ends with
   QZ_TEST_FAIL_READ fail with EIO once the file's offset has left its start, as a disk that gives
   the first piece of a file and then an error would: its first read succeeds, every later one
   fails. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fd_path.h"

static int Fails(int fd) {
    return PathEndsWith(fd, "QZ_TEST_FAIL_READ") && lseek(fd, 0, SEEK_CUR) > 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
    if (Fails(fd)) {
        errno = EIO;
        return -1;
    }
    ssize_t (*real)(int, void*, size_t) = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    return real(fd, buffer, count);
}
