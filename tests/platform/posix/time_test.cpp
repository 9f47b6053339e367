// The POSIX time calls as the time subsystem relies on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "support/bytes.h"
#include "time/fat_volume.h"
#include "time/time_zone.h"

namespace {

// Sets TZ for the scope and restores the previous value.
class ScopedZone {
public:
    // Lives on the stack around the calls under test, so TZ returns to its old value even when an
    // ASSERT leaves the test early. TZ belongs to the whole process, so scopes must nest, never
    // overlap.
    explicit ScopedZone(const char* zone) {
        // The old value is copied into a string before setenv, since the pointer from getenv may
        // not stay valid once the variable changes.
        if (const char* old = std::getenv("TZ")) previous = old;
        setenv("TZ", zone, 1);
        // localtime_r need not reread TZ by itself, so the change is made known here.
        tzset();
    }
    ~ScopedZone() {
        // An unset TZ goes back to unset: an empty string would be a setting of its own, not the
        // system default.
        if (previous) {
            setenv("TZ", previous->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previous;
};

// Stops at the first null, so the array must hold one. Each 16-bit unit is cut to a char, which
// keeps only ASCII names such as "EST" intact.
std::string Name(const WCHAR (&name)[32]) {
    return std::string(name, name + std::char_traits<char16_t>::length(name));
}

// Asks the C library under the TZ now in force, so call it while the ScopedZone is alive. Zero
// (standard time) and negative (unknown) tm_isdst both count as no daylight saving.
bool DaylightNow() {
    const time_t now = time(nullptr);
    struct tm fields {};
    localtime_r(&now, &fields);
    return fields.tm_isdst > 0;
}

TEST(PosixTime, TimeZoneInformation) {
    struct Rule {
        WORD month, dayOfWeek, week, hour;
    };
    // TZ offsets and Bias both count west as positive: EST5 gives 5 * 60 = 300, IST-5:30 gives
    // -330. M3.2.0 is month 3, week 2, day 0 (Sunday), at 2:00 when no hour is given, hence {3, 0,
    // 2, 2}; "/3" sets hour 3.
    struct Case {
        const char* tz;
        LONG bias, daylightBias;
        Rule daylight, standard;  // month 0: no daylight saving
        const char *standardName, *daylightName;
    } cases[] = {
        {"UTC0", 0, 0, {}, {}, "UTC", nullptr},
        {"IST-5:30", -330, 0, {}, {}, "IST", nullptr},
        {"EST5EDT,M3.2.0,M11.1.0", 300, -60, {3, 0, 2, 2}, {11, 0, 1, 2}, "EST", "EDT"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, -60, {10, 0, 1, 2}, {4, 0, 1, 3}, "AEST", "AEDT"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, {3, 0, 5, 2}, {10, 0, 5, 3}, "CET", "CEST"},
    };
    for (const auto& c : cases) {
        ScopedZone zone(c.tz);
        TIME_ZONE_INFORMATION info;
        const DWORD id = GetTimeZoneInformation(&info);
        // The id depends on the day the test runs, so it is worked out from the C library's answer
        // for the same zone and not listed in the table.
        const DWORD expectedId = c.daylight.month == 0 ? TIME_ZONE_ID_UNKNOWN
                                 : DaylightNow()       ? TIME_ZONE_ID_DAYLIGHT
                                                       : TIME_ZONE_ID_STANDARD;
        EXPECT_EQ(id, expectedId) << c.tz;
        EXPECT_EQ(info.Bias, c.bias) << c.tz;
        EXPECT_EQ(info.StandardBias, 0) << c.tz;
        EXPECT_EQ(info.DaylightBias, c.daylightBias) << c.tz;
        const struct {
            const SYSTEMTIME& got;
            Rule want;
        } rules[] = {{info.DaylightDate, c.daylight}, {info.StandardDate, c.standard}};
        for (const auto& r : rules) {
            EXPECT_EQ(r.got.wMonth, r.want.month) << c.tz;
            EXPECT_EQ(r.got.wDayOfWeek, r.want.dayOfWeek) << c.tz;
            // In these rule dates wDay is the week of the month, 1 to 5, with 5 for the last one,
            // as in M10.5.0; it is not a calendar day.
            EXPECT_EQ(r.got.wDay, r.want.week) << c.tz;
            EXPECT_EQ(r.got.wHour, r.want.hour) << c.tz;
            EXPECT_EQ(r.got.wMinute, 0) << c.tz;
        }
        EXPECT_EQ(Name(info.StandardName), c.standardName) << c.tz;
        if (c.daylightName != nullptr) {
            EXPECT_EQ(Name(info.DaylightName), c.daylightName) << c.tz;
        }
    }
}

TEST(PosixTime, SnapshotFollowsTheZoneAndDaylightTest) {
    constexpr int64_t kWinter = 979552800;  // 2001-01-15 10:00:00 UTC
    constexpr int64_t kSummer = 995191200;  // 2001-07-15 10:00:00 UTC
    {
        // The inner scope ends before the second zone is set, so that one saves the original TZ
        // and not "UTC0".
        ScopedZone zone("UTC0");
        EXPECT_EQ(ReadTimeZoneSnapshot().zoneId, static_cast<uint32_t>(TIME_ZONE_ID_UNKNOWN));
        EXPECT_FALSE(IsDaylightSavingAt(kSummer));
    }
    ScopedZone zone("EST5EDT,M3.2.0,M11.1.0");
    const TimeZoneSnapshot snapshot = ReadTimeZoneSnapshot();
    EXPECT_EQ(snapshot.info.Bias, 300);
    EXPECT_TRUE(HasDaylightSaving(snapshot));
    EXPECT_TRUE(IsDaylightSavingAt(kSummer));
    EXPECT_FALSE(IsDaylightSavingAt(kWinter));
    EXPECT_FALSE(IsDaylightSavingAt(-kSummer));  // outside the runtime's range
}

TEST(PosixTime, RuntimeTimeCalls) {
    ScopedZone zone("UTC0");
    struct Case {
        int64_t time;
        // The last second of the year 3000 still converts; one second later and -1 both give null.
        // Weekdays count from Sunday as 0, so 1970-01-01, a Thursday, is 4.
        int year, month, day, hour, weekday;  // year 0: no result
    } cases[] = {
        {0, 1970, 1, 1, 0, 4},
        {981173106, 2001, 2, 3, 4, 6},
        {32535215999, 3000, 12, 31, 23, 3},
        {32535216000, 0, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const struct tm* fields = _gmtime64(&c.time);
        if (c.year == 0) {
            EXPECT_EQ(fields, nullptr) << c.time;
            continue;
        }
        ASSERT_NE(fields, nullptr) << c.time;
        EXPECT_EQ(fields->tm_year + 1900, c.year) << c.time;
        EXPECT_EQ(fields->tm_mon + 1, c.month) << c.time;
        EXPECT_EQ(fields->tm_mday, c.day) << c.time;
        EXPECT_EQ(fields->tm_hour, c.hour) << c.time;
        EXPECT_EQ(fields->tm_wday, c.weekday) << c.time;
        // The result points to storage the runtime owns and _mktime64 rewrites its argument, so
        // the way back uses a copy. Under UTC0 local time equals UTC, so the same count must
        // return.
        struct tm copy = *fields;
        copy.tm_isdst = -1;
        EXPECT_EQ(_mktime64(&copy), c.time) << c.time;
    }

    // Normalisation: the 13th month of 2000 is January 2001; weekday filled in.
    struct tm fields {};
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 12 mean one month past December 2000.
    // The call must carry this to 101 and 0, and 978307200 is 2001-01-01 00:00 UTC, a Monday.
    fields.tm_year = 100;
    fields.tm_mon = 12;
    fields.tm_mday = 1;
    fields.tm_isdst = -1;
    EXPECT_EQ(_mktime64(&fields), 978307200);
    EXPECT_EQ(fields.tm_year, 101);
    EXPECT_EQ(fields.tm_mon, 0);
    EXPECT_EQ(fields.tm_wday, 1);
    // Clears what the last call filled in. Year 69 is 1969, before the epoch, and gives -1.
    fields = {};
    fields.tm_year = 69;
    fields.tm_mday = 1;
    EXPECT_EQ(_mktime64(&fields), -1);
}

TEST(PosixTime, NoVolumeIsKnown) {
    // The first two are well-formed roots that name no volume; "C:x" is not a root at all and gets
    // a different error.
    struct Case {
        const char* root;
        DWORD error;
    } cases[] = {{"C:\\", ERROR_PATH_NOT_FOUND},
                 {"\\\\server\\share\\", ERROR_PATH_NOT_FOUND},
                 {"C:x", ERROR_INVALID_NAME}};
    for (const auto& c : cases) {
        // Filled beforehand, so that an empty name afterwards shows the failing call cleared the
        // buffer.
        char name[64] = "junk";
        SetLastError(0);
        EXPECT_FALSE(
            GetVolumeInformationA(c.root, nullptr, 0, nullptr, nullptr, nullptr, name, 64));
        EXPECT_EQ(GetLastError(), c.error) << c.root;
        EXPECT_EQ(name[0], 0);

        const std::string root(c.root);
        // Widening char by char is enough because the roots are plain ASCII.
        const std::u16string wide(root.begin(), root.end());
        WCHAR wideName[261] = {u'j'};
        SetLastError(0);
        EXPECT_FALSE(GetVolumeInformationW(wide.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                           wideName, 261));
        EXPECT_EQ(GetLastError(), c.error) << c.root;
        EXPECT_EQ(wideName[0], 0);
    }
    EXPECT_FALSE(IsFatVolumePath(Bytes("C:\\x")));
    EXPECT_FALSE(IsFatVolumePath(Bytes("\\\\server\\share\\x")));
}

TEST(PosixTime, CriticalSectionIsReentrantAndExclusive) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    // Each enter needs its own leave: with one missing, this thread would still own the section
    // and the other thread below would wait forever.
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);  // the owner may enter again
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);

    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            EnterCriticalSection(&section);
            // A plain long, read and written back in separate steps: without exclusion the two
            // threads would lose updates and end below 2 * 100000.
            counter = counter + 1;
            LeaveCriticalSection(&section);
        }
    };
    std::thread other(work);
    work();
    // Join comes before the counter is read and the section deleted, as the other thread uses both
    // until it ends.
    other.join();
    EXPECT_EQ(counter, 200000);
    DeleteCriticalSection(&section);
}

}  // namespace
