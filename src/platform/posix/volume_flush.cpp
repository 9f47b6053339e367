// One flush of a whole file system: syncfs through an open file's descriptor.
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"
#include "platform/win32.h"

using namespace PosixFiles;

namespace {

// Before Linux 5.8 syncfs reported only its own failures, not those of the write-back it waited
// for, so a lost write would pass unseen.
bool ReportsWriteBackFailures() {
#if defined(__linux__)
    struct utsname name;
    int major = 0;
    int minor = 0;
    if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
#else
    return false;
#endif
}

}  // namespace

bool FlushesByVolume() {
    static const bool reports = ReportsWriteBackFailures();
    return reports;
}

BOOL FlushVolumeOf(HANDLE file) {
    FileObject* object = FindFile(file);
    if (object == nullptr) return FALSE;
    if (!FlushesByVolume()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
#if defined(__linux__)
    if (syncfs(object->fd) == 0) return TRUE;
    // Refused by a sandbox that does not know the call.
    SetLastError(errno == ENOSYS ? ERROR_NOT_SUPPORTED : Win32ErrorFromErrno(errno));
#endif
    return FALSE;
}
