/* Fault injection, loaded with LD_PRELOAD: examining an entry whose name is QZ_TEST_FAIL_EXAMINE
   fails with EACCES, as in a folder that may be listed but not searched, which a privileged user
   cannot otherwise meet. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static int Refused(const char* path) {
    const char* name = getenv("QZ_TEST_FAIL_EXAMINE");
    if (name == NULL || *name == '\0' || path == NULL) return 0;
    const char* slash = strrchr(path, '/');
    return strcmp(slash == NULL ? path : slash + 1, name) == 0;
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* result) {
    if (Refused(path)) {
        errno = EACCES;
        return -1;
    }
    int (*real)(int, const char*, int, unsigned int, struct statx*) =
        (int (*)(int, const char*, int, unsigned int, struct statx*))dlsym(RTLD_NEXT, "statx");
    return real(folder, path, flags, mask, result);
}
