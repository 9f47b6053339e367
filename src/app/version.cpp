/*
 * Joins both versions once, in a static string that keeps the returned pointer valid.
 */
#include "app/version.h"

#include <zlib.h>

#include <string>

#ifndef QZ_VERSION
#error "QZ_VERSION comes from the build (the project's version)"
#endif

const char* VersionText() {
    static const std::string text =
        std::string("qzarchive " QZ_VERSION "\nzlib ") + zlibVersion() + "\n";
    return text.c_str();
}
