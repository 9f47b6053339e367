#include "archive/archive_listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/bytes.h"

namespace {

RecordHeader Header(const std::string& name, const std::string& time, uint64_t length) {
    RecordHeader header;
    header.name = ByteString(Bytes(name));
    header.timeSize = static_cast<uint8_t>(time.size());
    std::memcpy(header.timeText, time.data(), time.size());
    header.length = length;
    return header;
}

TEST(ArchiveListing, Lines) {
    const std::string unreadable = "???\?-?\?-?? ??:??:??";  // "\?": no trigraphs
    struct Case {
        std::string name, time;
        uint64_t length;
        std::string expected;
    } cases[] = {
        {"a.txt", "Sat, 03 Feb 2001 04:05:06 +0000", 5,
         "2001-02-03 04:05:06               5  a.txt\n"},
        {"sub/", "Sat, 03 Feb 2001 04:05:06 +0000", 0,
         "2001-02-03 04:05:06                  sub/\n"},
        // The zone is applied, across a day, a month and a year.
        {"z", "Mon, 01 Jan 2001 00:30:00 +0100", 0, "2000-12-31 23:30:00               0  z\n"},
        {"z", "Sun, 31 Dec 2000 23:00 -0130", 0, "2001-01-01 00:30:00               0  z\n"},
        // A length wider than the column pushes the name on rather than losing digits.
        {"f", "03 Feb 2001 04:05:06 GMT", 18446744073709551615u,
         "2001-02-03 04:05:06  18446744073709551615  f\n"},
        {"f", "03 Feb 2001 04:05:06 GMT", 99999999999999u,
         "2001-02-03 04:05:06  99999999999999  f\n"},
        // Unreadable, and readable but outside the years a listing shows.
        {"t", "not a time", 1, unreadable + "               1  t\n"},
        {"t", "Sat, 03 Feb 2001 04:05:06", 1, unreadable + "               1  t\n"},
        {"t", "Sat, 01 Jan 0000 00:30:00 +0100", 1, unreadable + "               1  t\n"},
        {"t", "Sat, 01 Jan 0000 00:30:00 +0000", 1, "0000-01-01 00:30:00               1  t\n"},
        {"t", "Fri, 31 Dec 9999 23:30:00 -0100", 1, unreadable + "               1  t\n"},
        {"t", "Fri, 31 Dec 9999 23:59:59 +0000", 1, "9999-12-31 23:59:59               1  t\n"},
        // A name cannot clear the screen or fake a line.
        {"a\x1b[2J\r\n2001-01-01", "Sat, 03 Feb 2001 04:05:06 +0000", 1,
         "2001-02-03 04:05:06               1  a\\x1b[2J\\x0d\\x0a2001-01-01\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(ListingLine(Header(c.name, c.time, c.length))), c.expected) << c.time;
    }
    EXPECT_EQ(Str(ListingSummary(3, 1, 1234)), "3 files, 1 folders, 1234 bytes\n");
}

}  // namespace
