/*
 * Reads the system's time-zone settings into a shared record and answers daylight-saving questions
 * in two ways. The snapshot functions judge by the record passed to them, that is, by the season
 * when it was read. IsDaylightSavingAt takes no snapshot and asks the C runtime about a given
 * instant.
 */
#include "time/time_zone.h"

#include <ctime>

#include "errors/windows_error.h"

namespace {

// The lock of the shared snapshot: created on first use, deleted when the process ends.
class SnapshotLock {
public:
    SnapshotLock() { InitializeCriticalSection(&section); }
    ~SnapshotLock() { DeleteCriticalSection(&section); }
    SnapshotLock(const SnapshotLock&) = delete;
    SnapshotLock& operator=(const SnapshotLock&) = delete;

    CRITICAL_SECTION section;
};

// Leaves the section on every way out, including the exception raised when the system call fails.
class Hold {
public:
    explicit Hold(CRITICAL_SECTION& section) : section(section) { EnterCriticalSection(&section); }
    ~Hold() { LeaveCriticalSection(&section); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CRITICAL_SECTION& section;
};

TimeZoneSnapshot sharedSnapshot;

}  // namespace

TimeZoneSnapshot ReadTimeZoneSnapshot() {
    static SnapshotLock lock;
    Hold hold(lock.section);
    TIME_ZONE_INFORMATION info{};
    const DWORD zoneId = GetTimeZoneInformation(&info);
    if (zoneId == TIME_ZONE_ID_INVALID) RaiseLastWindowsError(nullptr);
    sharedSnapshot.zoneId = zoneId;
    sharedSnapshot.info = info;
    // The copy is made before hold is destroyed, so still under the lock.
    return sharedSnapshot;
}

int32_t CurrentSeasonBiasSeconds(const TimeZoneSnapshot& snapshot) {
    const TIME_ZONE_INFORMATION& info = snapshot.info;
    // A month of 0 means the zone has no changeover date. A DaylightBias of -60 minutes gives
    // -3600.
    if (snapshot.zoneId == TIME_ZONE_ID_DAYLIGHT && info.DaylightDate.wMonth != 0 &&
        info.DaylightBias != 0) {
        return info.DaylightBias * 60;
    }
    if (snapshot.zoneId == TIME_ZONE_ID_STANDARD && info.StandardDate.wMonth != 0) {
        return info.StandardBias * 60;
    }
    return 0;
}

bool HasDaylightSaving(const TimeZoneSnapshot& snapshot) {
    return snapshot.zoneId != 0 && snapshot.info.DaylightDate.wMonth != 0 &&
           snapshot.info.DaylightBias != 0;
}

bool IsDaylightSavingAt(int64_t seconds) {
    const struct tm* utc = _gmtime64(&seconds);
    if (utc == nullptr) return false;
    // Copied because _mktime64 may reuse the buffer that _gmtime64 returned.
    struct tm fields = *utc;
    fields.tm_isdst = -1;  // let the runtime decide
    return _mktime64(&fields) != -1 && fields.tm_isdst == 1;
}
