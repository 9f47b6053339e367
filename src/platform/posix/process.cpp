/*
 * Packs the processors the scheduler allows into Win32 affinity masks, one bit per processor, for
 * the pseudo handle alone.
 */
#include <sched.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/error_map.h"
#include "platform/win32.h"

namespace {

constexpr unsigned kMaskBits = 64;
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

}  // namespace

HANDLE GetCurrentProcess() {
    return kCurrentProcess;
}

BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask) {
    if (process != kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Pid 0 means the calling thread, whose set stands for the whole process.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        SetLastError(PosixFiles::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    DWORD_PTR mine = 0;
    for (unsigned cpu = 0; cpu < kMaskBits; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) mine |= DWORD_PTR{1} << cpu;
    }
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    DWORD_PTR all = mine;  // the process's processors are the system's, whatever sysconf says
    // A sysconf result of -1 adds nothing, and stopping at 64 avoids an undefined shift. With 4
    // configured and mine 0x5, all becomes 0xF.
    for (long cpu = 0; cpu < configured && cpu < static_cast<long>(kMaskBits); ++cpu) {
        all |= DWORD_PTR{1} << cpu;
    }
    *processMask = mine;
    *systemMask = all;
    return TRUE;
}
