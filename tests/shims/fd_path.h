/* For the fault shims: whether the path an open descriptor was opened by ends with the text of an
   environment variable (unset or empty: never). */
#pragma once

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
