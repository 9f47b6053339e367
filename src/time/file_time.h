// Win32 file times (100-nanosecond intervals since 1601-01-01 UTC) to and from `Time`.
// FAT volumes store local wall-clock times, which Windows converts with the bias of the season it
// is in now rather than that of the file's date; on FAT paths the conversions undo that shift for
// times from 1970 to 2038-01-19 03:14:07 UTC.
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "time/calendar.h"
#include "time/time_zone.h"

// 1970-01-01 00:00:00 UTC as a file time.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

// What the FAT correction asks of the zone; the system's answers in production, made-up ones in
// tests.
class TimeZoneSource {
public:
    virtual ~TimeZoneSource() = default;
    // Read afresh on every call.
    virtual TimeZoneSnapshot Snapshot() = 0;
    virtual bool IsDaylightSavingAt(int64_t seconds) = 0;
};

// ReadTimeZoneSnapshot and the C runtime's daylight test.
TimeZoneSource& SystemTimeZone();

// Microseconds, dropping the 100-nanosecond remainder toward zero. On FAT, may raise
// Windows::Error from reading the time zone.
Time FileTimeToTime(uint64_t fileTime, bool onFat);
Time FileTimeToTime(uint64_t fileTime, bool onFat, TimeZoneSource& zone);

// True when a file time can hold the time: from 1601-01-01 00:00:00 UTC up to the largest
// positive file time (0x7FFFFFFFFFFFFFFF units, in the year 30828).
bool FileTimeHolds(Time time);

// Wraps on overflow (see FileTimeHolds). On FAT, may raise Windows::Error from reading the
// time zone.
uint64_t TimeToFileTime(Time time, bool onFat);
uint64_t TimeToFileTime(Time time, bool onFat, TimeZoneSource& zone);

inline uint64_t FileTimeValue(const FILETIME& fileTime) {
    return static_cast<uint64_t>(fileTime.dwHighDateTime) << 32 | fileTime.dwLowDateTime;
}

inline FILETIME MakeFileTime(uint64_t value) {
    FILETIME fileTime;
    fileTime.dwLowDateTime = static_cast<DWORD>(value);
    fileTime.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return fileTime;
}
