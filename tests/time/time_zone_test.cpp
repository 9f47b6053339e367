/*
 * Checks the season bias in seconds and the daylight saving flag worked out from hand-filled time
 * zone snapshots, so the machine's own zone plays no part.
 */
#include "time/time_zone.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeZone, SeasonBiasAndDaylightSaving) {
    struct Case {
        DWORD zoneId;
        WORD standardMonth, daylightMonth;
        LONG standardBias, daylightBias;
        // The biases above are in minutes and this is in seconds: -60 becomes -3600.
        int32_t seasonBias;
        // Does not depend on the season in force: the second row is in standard time and still
        // true.
        bool daylightSaving;
    } cases[] = {
        {TIME_ZONE_ID_DAYLIGHT, 10, 3, 0, -60, -3600, true},
        {TIME_ZONE_ID_STANDARD, 10, 3, 0, -60, 0, true},
        {TIME_ZONE_ID_STANDARD, 10, 3, 30, -60, 1800, true},
        {TIME_ZONE_ID_DAYLIGHT, 10, 0, 0, -60, 0, false},  // no daylight rule
        {TIME_ZONE_ID_DAYLIGHT, 10, 3, 0, 0, 0, false},    // no daylight bias
        {TIME_ZONE_ID_STANDARD, 0, 3, 30, -60, 0, true},   // no standard rule
        {TIME_ZONE_ID_UNKNOWN, 10, 3, 30, -60, 0, false},
        {TIME_ZONE_ID_INVALID, 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        TimeZoneSnapshot snapshot;
        snapshot.zoneId = c.zoneId;
        snapshot.info.Bias = 480;  // never consulted
        snapshot.info.StandardDate.wMonth = c.standardMonth;
        snapshot.info.DaylightDate.wMonth = c.daylightMonth;
        snapshot.info.StandardBias = c.standardBias;
        snapshot.info.DaylightBias = c.daylightBias;
        // The row index is the distance from the array's start, so c must stay a reference and not
        // a copy.
        const int line = static_cast<int>(&c - cases);
        EXPECT_EQ(CurrentSeasonBiasSeconds(snapshot), c.seasonBias) << "case " << line;
        EXPECT_EQ(HasDaylightSaving(snapshot), c.daylightSaving) << "case " << line;
    }
}

}  // namespace
