/*
 * Converts between Time, in microseconds from 1970, and Windows file times, in 100-nanosecond
 * units from 1601. Plain conversions and the limits of the range come first. The last test turns
 * on the FAT correction, which shifts a time by an hour when the season of the run differs from
 * the season of the date. A made-up zone supplies the season, so results do not depend on the
 * machine's settings.
 */
#include "time/file_time.h"

#include <gtest/gtest.h>

#include "time/time_conversion.h"

namespace {

constexpr int64_t kHour = 3600000000;

Time Utc(uint32_t year, uint32_t month, uint8_t day, uint8_t hour) {
    return TimeFromCalendarTime(CalendarTime{Date{day, month, year}, TimeOfDay{hour, 0, 0}, {}});
}

uint64_t FileTimeOf(Time time) {
    return TimeToFileTime(time, false);
}

// A zone one hour ahead in summer (April to September of the UTC calendar), seen in the given
// season.
class MadeUpZone : public TimeZoneSource {
public:
    explicit MadeUpZone(DWORD zoneId) {
        snapshot.zoneId = zoneId;
        // Win32 defines UTC as local time plus bias, in minutes, so negative values put the zone
        // ahead of UTC. The daylight bias adds a further hour in summer.
        snapshot.info.Bias = -60;
        snapshot.info.StandardDate.wMonth = 10;
        // A non-zero month marks the zone as having a daylight period; a test below sets it to 0
        // to take the seasons away.
        snapshot.info.DaylightDate.wMonth = 3;
        snapshot.info.StandardBias = 0;
        snapshot.info.DaylightBias = -60;
    }
    TimeZoneSnapshot Snapshot() override { return snapshot; }
    bool IsDaylightSavingAt(int64_t seconds) override {
        // The argument is in seconds and Time in microseconds, hence the factor. The empty zone
        // keeps the month in UTC.
        const uint32_t month = CalendarTimeFromTime(seconds * 1000000, {}).date.month;
        return month >= 4 && month <= 9;
    }

    TimeZoneSnapshot snapshot;
};

TEST(FileTime, PlainConversions) {
    struct Case {
        uint64_t fileTime;
        Time time;
        uint64_t back;
    } cases[] = {
        {126256467060000000, 981173106000000, 126256467060000000},
        {116444736000000005, 0, 116444736000000000},
        {116444735999999995, 0, 116444736000000000},  // truncated toward zero, not floored
        {116444735999999985, -1, 116444735999999990},
        {0, -11644473600000000, 0},
    };
    // Ten file time units make one microsecond. 15 units before 1970 become -1, and converting
    // back gives 10 units before it, so the last digit is lost.
    for (const auto& c : cases) {
        EXPECT_EQ(FileTimeToTime(c.fileTime, false), c.time) << c.fileTime;
        EXPECT_EQ(TimeToFileTime(c.time, false), c.back) << c.fileTime;
    }
    const FILETIME split = MakeFileTime(126256467060000000);
    EXPECT_EQ(split.dwHighDateTime, 126256467060000000u >> 32);
    EXPECT_EQ(FileTimeValue(split), 126256467060000000u);
}

TEST(FileTime, RangeAFileTimeHolds) {
    constexpr Time kEarliest = -11644473600000000;  // 1601-01-01 00:00:00
    // 9223372036854775807 / 10 is 922337203685477580; taking off the 11644473600000000
    // microseconds between 1601 and 1970 leaves this value.
    constexpr Time kLatest = 910692730085477580;  // 0x7FFFFFFFFFFFFFFF units, cut to a microsecond
    const struct {
        Time time;
        bool holds;
    } cases[] = {
        {kEarliest, true},
        {kEarliest - 1, false},
        {Utc(1, 1, 1, 0), false},
        {0, true},
        {Utc(9999, 12, 31, 23), true},
        {kLatest, true},
        {kLatest + 1, false},
        {INT64_MIN, false},
        {INT64_MAX, false},
    };
    for (const auto& c : cases) EXPECT_EQ(FileTimeHolds(c.time), c.holds) << c.time;
    // The division dropped 7 units, so the way back ends in F8 rather than FF.
    EXPECT_EQ(TimeToFileTime(kLatest, false), 0x7FFFFFFFFFFFFFF8u);
    EXPECT_EQ(TimeToFileTime(kEarliest, false), 0u);
}

TEST(FileTime, FatCorrectionBySeason) {
    const Time winter10 = Utc(2001, 1, 15, 10), winter11 = winter10 + kHour;
    const Time summer10 = Utc(2001, 7, 15, 10), summer11 = summer10 + kHour;
    const Time before1970 = Utc(1969, 7, 15, 10), after2038 = Utc(2040, 1, 15, 10);
    // In a summer run a January file reported at 10:00 is corrected to 11:00; in a winter run a
    // July file reported at 11:00 becomes 10:00. When the seasons agree nothing moves. The January
    // 2040 date stays as it is even in a summer run.
    struct Case {
        const char* name;
        DWORD season;
        Time reported, corrected;  // FileTimeToTime maps the first to the second
    } cases[] = {
        {"summer run, winter date", TIME_ZONE_ID_DAYLIGHT, winter10, winter11},
        {"summer run, summer date", TIME_ZONE_ID_DAYLIGHT, summer10, summer10},
        {"summer run, before 1970", TIME_ZONE_ID_DAYLIGHT, before1970, before1970},
        {"summer run, after 2038", TIME_ZONE_ID_DAYLIGHT, after2038, after2038},
        {"winter run, winter date", TIME_ZONE_ID_STANDARD, winter10, winter10},
        {"winter run, summer date", TIME_ZONE_ID_STANDARD, summer11, summer10},
        {"zone without seasons", TIME_ZONE_ID_UNKNOWN, summer10, summer10},
    };
    for (const auto& c : cases) {
        MadeUpZone zone(c.season);
        if (c.season == TIME_ZONE_ID_UNKNOWN) zone.snapshot.info.DaylightDate.wMonth = 0;
        EXPECT_EQ(FileTimeToTime(FileTimeOf(c.reported), true, zone), c.corrected) << c.name;
        // The reverse direction must undo the same shift, or writing back a time that was just
        // read would move the file by an hour.
        EXPECT_EQ(TimeToFileTime(c.corrected, true, zone), FileTimeOf(c.reported)) << c.name;
        // With the correction off, the zone has no influence.
        EXPECT_EQ(FileTimeToTime(FileTimeOf(c.reported), false, zone), c.reported) << c.name;
    }
}

}  // namespace
