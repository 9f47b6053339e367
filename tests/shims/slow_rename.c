/* Fault injection, loaded with LD_PRELOAD: every rename of a ".partial" file (a new version or a
   new archive taking its place) first appends its source path and a line feed to the file
   QZ_TEST_RENAME_LOG, then waits QZ_TEST_SLOW_RENAME milliseconds, so that a test can aim a signal
   at the renames. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

#include "log_and_wait.h"

static void Announce(const char* from) {
    if (strstr(from, ".partial") == NULL) return;
    LogAndWait(from, "QZ_TEST_RENAME_LOG", "QZ_TEST_SLOW_RENAME");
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
