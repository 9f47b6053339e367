/* Fault injection, loaded with LD_PRELOAD: at the QZ_TEST_REMOVE_AT_OPEN-th open (openat; the
   first when unset) of a file whose name is QZ_TEST_REMOVE_ON_OPEN, the file is removed first, as
   if another program had deleted it after it was examined: that open finds it gone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int opens = 0;

static void RemoveFirst(int folder, const char* path) {
    const char* name = getenv("QZ_TEST_REMOVE_ON_OPEN");
    if (name == NULL || *name == '\0') return;
    const char* slash = strrchr(path, '/');
    if (strcmp(slash == NULL ? path : slash + 1, name) != 0) return;
    const char* at = getenv("QZ_TEST_REMOVE_AT_OPEN");
    if (++opens == (at == NULL || *at == '\0' ? 1 : atoi(at))) unlinkat(folder, path, 0);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (mode_t)va_arg(arguments, int);
    va_end(arguments);
    RemoveFirst(folder, path);
    int (*real)(int, const char*, int, ...) =
        (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    return real(folder, path, flags, mode);
}
