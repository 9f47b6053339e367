/* Fault injection, loaded with LD_PRELOAD: the first time an entry whose name is
   QZ_TEST_REMOVE_ON_EXAMINE is examined (statx), it is removed first, as if another program had
   deleted it after its folder was listed: the examining finds it gone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int removed = 0;

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* result) {
    const char* name = getenv("QZ_TEST_REMOVE_ON_EXAMINE");
    if (!removed && name != NULL && *name != '\0') {
        const char* slash = strrchr(path, '/');
        if (strcmp(slash == NULL ? path : slash + 1, name) == 0) {
            removed = 1;
            if (unlinkat(folder, path, 0) != 0) unlinkat(folder, path, AT_REMOVEDIR);
        }
    }
    int (*real)(int, const char*, int, unsigned int, struct statx*) =
        (int (*)(int, const char*, int, unsigned int, struct statx*))dlsym(RTLD_NEXT, "statx");
    return real(folder, path, flags, mask, result);
}
