// The system's time-zone information as one record, read under a process-wide lock, and the
// questions the file-time conversions ask of it.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct TimeZoneSnapshot {
    uint32_t zoneId = TIME_ZONE_ID_UNKNOWN;  // what GetTimeZoneInformation returned
    TIME_ZONE_INFORMATION info{};            // biases in minutes
};

// A fresh copy of the system's time-zone information. The shared record is written and copied
// under a critical section created on first use. Raises Windows::Error when the system fails
// with an error code; a failure without one leaves zoneId TIME_ZONE_ID_INVALID and info zeroed.
TimeZoneSnapshot ReadTimeZoneSnapshot();

// The bias of the season the zone is in now, in seconds (-3600 in a usual summer, else 0).
// The main Bias plays no part.
int32_t CurrentSeasonBiasSeconds(const TimeZoneSnapshot& snapshot);

// Whether the zone observes daylight saving at all.
bool HasDaylightSaving(const TimeZoneSnapshot& snapshot);

// Whether the C runtime's local time has daylight saving in effect at the UTC wall clock of
// `seconds` (the fields of that instant read back as local time). False when the runtime cannot
// place it.
bool IsDaylightSavingAt(int64_t seconds);
