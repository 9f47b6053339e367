// Time zone, volumes, critical sections and the C runtime's 64-bit time calls.
// The zone comes from the C library's local time (TZ); there are no drive letters or shares, so
// every volume question fails; a critical section is a recursive mutex, re-enterable by its owner
// as on Windows.
#include <cstring>
#include <ctime>

#include "platform/win32.h"

static_assert(sizeof(time_t) == 8, "64-bit time_t required");

namespace {

// The range of the Windows runtime's 64-bit time calls: 1970-01-01 to 3000-12-31 23:59:59 UTC.
constexpr int64_t kLastRuntimeSecond = 32535215999;

bool InRuntimeRange(int64_t seconds) {
    return seconds >= 0 && seconds <= kLastRuntimeSecond;
}

struct LocalClock {
    long offsetSeconds;  // east positive
    bool daylight;
};

LocalClock ClockAt(time_t t) {
    struct tm fields {};
    localtime_r(&t, &fields);
    return {fields.tm_gmtoff, fields.tm_isdst > 0};
}

// The first second at which daylight saving differs from its state at `from`, given that it
// differs at `to`.
time_t FindTransition(time_t from, time_t to) {
    const bool initial = ClockAt(from).daylight;
    while (to - from > 1) {
        const time_t middle = from + (to - from) / 2;
        if (ClockAt(middle).daylight == initial) {
            from = middle;
        } else {
            to = middle;
        }
    }
    return to;
}

// A transition as Win32 states a yearly rule: month, weekday, its occurrence in the month (5 for
// the last) and the wall-clock time before the change.
SYSTEMTIME TransitionRule(time_t transition, long offsetBefore) {
    const time_t wall = transition + offsetBefore;
    struct tm fields {};
    gmtime_r(&wall, &fields);
    const time_t weekLater = wall + 7 * 86400;
    struct tm later {};
    gmtime_r(&weekLater, &later);
    SYSTEMTIME rule{};
    rule.wMonth = static_cast<WORD>(fields.tm_mon + 1);
    rule.wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    rule.wDay = static_cast<WORD>(later.tm_mon != fields.tm_mon ? 5 : (fields.tm_mday - 1) / 7 + 1);
    rule.wHour = static_cast<WORD>(fields.tm_hour);
    rule.wMinute = static_cast<WORD>(fields.tm_min);
    return rule;
}

void CopyName(WCHAR (&target)[32], const char* name) {
    size_t i = 0;
    for (; name != nullptr && name[i] != 0 && i < 31; ++i) {
        target[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
    }
    target[i] = 0;
}

}  // namespace

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
    tzset();
    std::memset(info, 0, sizeof *info);
    const time_t now = time(nullptr);
    const LocalClock current = ClockAt(now);

    // Look for the year's changes of season, a day at a time from the start of this UTC year.
    struct tm start {};
    gmtime_r(&now, &start);
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_hour = start.tm_min = start.tm_sec = 0;
    const time_t yearStart = timegm(&start);
    long standardOffset = current.offsetSeconds;
    long daylightOffset = current.offsetSeconds;
    bool toDaylight = false, toStandard = false;
    LocalClock previous = ClockAt(yearStart);
    for (int day = 1; day <= 366; ++day) {
        const time_t t = yearStart + static_cast<time_t>(day) * 86400;
        const LocalClock clock = ClockAt(t);
        if (clock.daylight != previous.daylight) {
            const time_t transition = FindTransition(t - 86400, t);
            if (clock.daylight) {
                info->DaylightDate = TransitionRule(transition, previous.offsetSeconds);
                toDaylight = true;
            } else {
                info->StandardDate = TransitionRule(transition, previous.offsetSeconds);
                toStandard = true;
            }
        }
        (clock.daylight ? daylightOffset : standardOffset) = clock.offsetSeconds;
        previous = clock;
    }

    CopyName(info->StandardName, tzname[0]);
    CopyName(info->DaylightName, tzname[1]);
    if (!(toDaylight && toStandard)) {
        // No seasons this year (or a zone that only moved once): one bias, no rule.
        info->DaylightDate = info->StandardDate = SYSTEMTIME{};
        info->Bias = static_cast<LONG>(-current.offsetSeconds / 60);
        return TIME_ZONE_ID_UNKNOWN;
    }
    info->Bias = static_cast<LONG>(-standardOffset / 60);
    info->DaylightBias = static_cast<LONG>(-(daylightOffset - standardOffset) / 60);
    return current.daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize,
                           LPDWORD serialNumber, LPDWORD maxComponentLength,
                           LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
    (void)serialNumber, (void)maxComponentLength, (void)fileSystemFlags;
    if (volumeName != nullptr && volumeNameSize > 0) volumeName[0] = 0;
    if (fileSystemName != nullptr && fileSystemNameSize > 0) fileSystemName[0] = 0;
    // Win32 wants a root ending in a backslash and refuses other names outright.
    const size_t length = root != nullptr ? std::strlen(root) : 0;
    SetLastError(length > 0 && root[length - 1] == '\\' ? ERROR_PATH_NOT_FOUND
                                                        : ERROR_INVALID_NAME);
    return FALSE;
}

BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize,
                           LPDWORD serialNumber, LPDWORD maxComponentLength,
                           LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize) {
    (void)serialNumber, (void)maxComponentLength, (void)fileSystemFlags;
    if (volumeName != nullptr && volumeNameSize > 0) volumeName[0] = 0;
    if (fileSystemName != nullptr && fileSystemNameSize > 0) fileSystemName[0] = 0;
    size_t length = 0;
    while (root != nullptr && root[length] != 0) ++length;
    SetLastError(length > 0 && root[length - 1] == u'\\' ? ERROR_PATH_NOT_FOUND
                                                         : ERROR_INVALID_NAME);
    return FALSE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_lock(&section->mutex);
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_unlock(&section->mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_destroy(&section->mutex);
}

struct tm* _gmtime64(const int64_t* time) {
    thread_local struct tm fields;
    if (time == nullptr || !InRuntimeRange(*time)) return nullptr;
    const time_t t = *time;
    return gmtime_r(&t, &fields);
}

int64_t _mktime64(struct tm* fields) {
    if (fields == nullptr) return -1;
    struct tm normalised = *fields;
    const time_t t = mktime(&normalised);
    if (t == static_cast<time_t>(-1) || !InRuntimeRange(t)) return -1;
    *fields = normalised;
    return t;
}
