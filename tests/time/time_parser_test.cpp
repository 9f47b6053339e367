/*
 * Checks time text parsing from whole texts down to the stack underneath. Parse turns the result
 * or exception of ParseTimeText into an Outcome, and Describe prints a time as one string, so the
 * table, round-trip and random tests can compare simple values. Another test feeds tokens straight
 * to a TimeParser, with semantics that hold no values, to make its stack deep and then reuse the
 * parser through a lexer. The last test exercises SegmentedStack alone.
 */
#include "time/time_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "time/parse_stack.h"

namespace {

// Other stands for an exception of none of the listed types, which the random test treats as a
// failure.
enum class Outcome {
    Parsed,
    ParsingFailure,
    StackFull,
    NoSuchDate,
    NoSuchTimeOfDay,
    WrongDayOfWeek,
    NoTimeZone,
    Other
};

struct Result {
    Outcome outcome = Outcome::Other;
    // Meaningful only when the outcome is Parsed; after an exception it keeps its initial value.
    CalendarTime time;
};

Result Parse(const std::string& text) {
    Result r;
    try {
        r.time = ParseTimeText(Bytes(text));
        // Reached only if ParseTimeText returned, so Parsed is never set for a text that threw.
        r.outcome = Outcome::Parsed;
    } catch (const ParsingFailure&) {
        r.outcome = Outcome::ParsingFailure;
    } catch (const StackFull&) {
        r.outcome = Outcome::StackFull;
    } catch (const NoSuchDate&) {
        r.outcome = Outcome::NoSuchDate;
    } catch (const NoSuchTimeOfDay&) {
        r.outcome = Outcome::NoSuchTimeOfDay;
    } catch (const WrongDayOfWeek&) {
        r.outcome = Outcome::WrongDayOfWeek;
    } catch (const NoTimeZone&) {
        r.outcome = Outcome::NoTimeZone;
    } catch (...) {
        r.outcome = Outcome::Other;
    }
    return r;
}

std::string Describe(const CalendarTime& t) {
    char text[96];
    // The offset is printed in seconds with its sign, then in microseconds: -0500 gives
    // "-18000/-18000000000". The second number does not fit in 32 bits, hence the cast to long
    // long.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u %+d/%lld", t.date.year,
                  t.date.month, unsigned{t.date.day}, unsigned{t.timeOfDay.hour},
                  unsigned{t.timeOfDay.minute}, unsigned{t.timeOfDay.second}, t.zone.offsetSeconds,
                  static_cast<long long>(t.zone.offsetMicroseconds));
    return text;
}

const char* const k2001 = "2001-02-03 04:05:06";

TEST(ParseTimeText, ResultTable) {
    struct Case {
        std::string text;
        Outcome outcome;
        std::string dateTime;  // year-month-day hour:minute:second, when parsed
        // Seconds, negative for zones behind UTC; ignored unless the outcome is Parsed.
        int offset;
    };
    const Outcome P = Outcome::Parsed;
    // Offset minutes are not limited to 59: +0099 is 99 * 60 = 5940 seconds, and +9999 is 99 *
    // 3600 + 99 * 60 = 362340. A two-digit year counts from 1900, so "01" is 1901, when 3 Feb was
    // a Sunday and "Sat" is wrong, while "001" is year 1. Rows with several errors fix the order
    // of the checks: date, time of day, day of week, then zone. A seventh number in a row
    // overflows the stack; six only fail to parse.
    const Case cases[] = {
        {"Sat, 03 Feb 2001 04:05:06 +0000", P, k2001, 0},
        {"03 Feb 2001 04:05:06 +0000", P, k2001, 0},
        {"sat, 3 feb 2001 04:05:06 +0000", P, k2001, 0},
        {"Sat,03 Feb 2001 04:05:06+0000", P, k2001, 0},
        {"Sat, 03 Feb 2001 04:05:06 +0000\r\n", P, k2001, 0},
        {"Sat, 03 Feb 2001 04:05 +0000", P, "2001-02-03 04:05:00", 0},
        {"Sat, 03 Feb 2001 04:05:06 -0500", P, k2001, -18000},
        {"Sat, 03 Feb 2001 04:05:06 -0530", P, k2001, -19800},
        {"Sat, 03 Feb 2001 04:05:06 EST", P, k2001, -18000},
        {"Sat, 03 Feb 2001 04:05:06 PDT", P, k2001, -25200},
        {"Sat, 03 Feb 2001 04:05:06 UT", P, k2001, 0},
        {"Sat, 03 Feb 2001 04:05:06 GMT", P, k2001, 0},
        {"Sat, 03 Feb 2001 04:05:06 +0099", P, k2001, 5940},
        {"Sat, 03 Feb 2001 04:05:06 +9999", P, k2001, 362340},
        {"Tue, 29 Feb 2000 04:05:06 +0000", P, "2000-02-29 04:05:06", 0},
        {"Sat, 03 Feb 001 04:05:06 +0000", P, "0001-02-03 04:05:06", 0},
        {"Sat, 03 Feb 01 04:05:06 +0000", Outcome::WrongDayOfWeek, "", 0},
        {"Sun, 03 Feb 1901 04:05:06 +0000", P, "1901-02-03 04:05:06", 0},
        {"Sun, 03 Feb 2001 04:05:06 +0000", Outcome::WrongDayOfWeek, "", 0},
        {"Sat, 31 Feb 2001 04:05:06 +0000", Outcome::NoSuchDate, "", 0},
        {"Sat, 0 Feb 2001 04:05:06 +0000", Outcome::NoSuchDate, "", 0},
        {"Sat, 03 Feb 2001 24:00:00 +0000", Outcome::NoSuchTimeOfDay, "", 0},
        {"Sat, 03 Feb 2001 04:05:66 +0000", Outcome::NoSuchTimeOfDay, "", 0},
        {"Sun, 31 Feb 2001 24:00:00", Outcome::NoSuchDate, "", 0},
        {"Sun, 03 Feb 2001 24:00:00", Outcome::NoSuchTimeOfDay, "", 0},
        {"Sun, 03 Feb 2001 04:05:06", Outcome::WrongDayOfWeek, "", 0},
        {"Sat, 03 Feb 2001 04:05:06", Outcome::NoTimeZone, "", 0},
        {"Sat, 03 Feb 2001 04:05:06 Z", Outcome::NoTimeZone, "", 0},
        {"Sat, 03 Feb 2001 04:05:06 A", Outcome::NoTimeZone, "", 0},
        {"Sat 03 Feb 2001 04:05:06 +0000", Outcome::ParsingFailure, "", 0},
        {"Sat, 03 Feb 2001, 04:05:06 +0000", Outcome::ParsingFailure, "", 0},
        {"Sat, 03 Feb 2001 4:05:06 +0000", Outcome::ParsingFailure, "", 0},
        {"Sat, 03 Feb 2001 04:05:06 +000", Outcome::ParsingFailure, "", 0},
        {"Saturday, 03 Feb 2001 04:05:06 +0000", Outcome::ParsingFailure, "", 0},
        {"Sat, 01 Jan 10000 00:00:00 +0000", Outcome::ParsingFailure, "", 0},
        {"Feb 2001 04:05:06 +0000", Outcome::ParsingFailure, "", 0},
        {"Sat, 03 Feb 2001 04:05:06 +0000 x", Outcome::ParsingFailure, "", 0},
        {"Sat, 03 Feb 2001 04:05:06 EST +0000", Outcome::ParsingFailure, "", 0},
        {"Sat, 03 Feb 2001 04:05:06 +0000 ,", Outcome::ParsingFailure, "", 0},
        {"Sat, 03 Feb 2001 04:05:06 +0000 \x01", Outcome::ParsingFailure, "", 0},
        {"Sat, 03 Feb 2001 04:05:06 +", Outcome::ParsingFailure, "", 0},
        {"Sat, 03 Feb", Outcome::ParsingFailure, "", 0},
        {"", Outcome::ParsingFailure, "", 0},
        {" \t\r\n", Outcome::ParsingFailure, "", 0},
        {"1 1 1 1 1 1 1", Outcome::StackFull, "", 0},
        {"1 1 1 1 1 1", Outcome::ParsingFailure, "", 0},
    };
    for (const Case& c : cases) {
        const Result r = Parse(c.text);
        EXPECT_EQ(r.outcome, c.outcome) << '"' << c.text << '"';
        // A wrong outcome has been reported by now, and without a parsed time on both sides there
        // is nothing to compare.
        if (c.outcome != Outcome::Parsed || r.outcome != Outcome::Parsed) continue;
        // The plus sign is added by hand for zero and above to match what Describe prints.
        // Widening to int64_t comes before the multiplication, since 362340 * 1000000 would
        // overflow an int.
        EXPECT_EQ(Describe(r.time), c.dateTime + " " + (c.offset < 0 ? "" : "+") +
                                        std::to_string(c.offset) + "/" +
                                        std::to_string(int64_t{c.offset} * 1000000))
            << c.text;
    }
}

// Texts in the archive's own form, built here for dates across years 0 to 9999.
TEST(ParseTimeText, RoundTripsArchiveForm) {
    // Indexed by DayOfWeek, so Sunday must stay at 0.
    const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Date takes day, month, year in that order.
    const uint32_t first = DayNumber(Date{1, 1, 0});
    const uint32_t last = DayNumber(Date{31, 12, 9999});
    // Adds both ends of the range, a leap day in a century year, and a year that needs a leading
    // zero, which the stepping below could miss.
    std::vector<uint32_t> days = {first, last, DayNumber(Date{29, 2, 2000}),
                                  DayNumber(Date{1, 1, 1970}), DayNumber(Date{31, 12, 999})};
    // 331 shares no factor with 7, 24 or 60, so the steps run through all weekdays, hours and
    // minutes. The range gives about 11,000 dates.
    for (uint32_t n = first; n <= last; n += 331) days.push_back(n);
    for (uint32_t n : days) {
        const Date date = DateFromDayNumber(n);
        // The time is derived from the day number, so a failure can be repeated from the date
        // alone: day 100 would get 04:40:14.
        const TimeOfDay t{static_cast<uint8_t>(n % 24), static_cast<uint8_t>(n % 60),
                          static_cast<uint8_t>((n / 7) % 60)};
        char text[64];
        // The year must be padded to four digits: year 1 written as "01" would be read as 1901.
        std::snprintf(text, sizeof text, "%s, %02u %s %04u %02u:%02u:%02u +0000",
                      weekdays[DayOfWeek(date)], unsigned{date.day}, months[date.month - 1],
                      date.year, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
        const Result r = Parse(text);
        // Stops at the first text that fails to parse, as its time would hold nothing to compare.
        ASSERT_EQ(r.outcome, Outcome::Parsed) << text;
        EXPECT_EQ(Describe(r.time), Describe(CalendarTime{date, t, TimeZone{}})) << text;
    }
}

TEST(ParseTimeText, LongRunsOfTokensFailCleanly) {
    // The 255 ones form a single numeral of unsupported length, while the colons and commas are
    // one token each. The last text is one number followed only by skipped spaces.
    const std::string runs[] = {std::string(300, ':'), std::string(255, '1'), std::string(255, ','),
                                "1" + std::string(254, ' ')};
    for (const std::string& text : runs) {
        EXPECT_EQ(Parse(text).outcome, Outcome::ParsingFailure) << text.substr(0, 8);
    }
    std::string numbers;
    // The spaces keep the numbers apart; without them the digits would merge into one long numeral
    // and give a ParsingFailure instead.
    for (int i = 0; i < 100; ++i) numbers += "12 ";
    EXPECT_EQ(Parse(numbers).outcome, Outcome::StackFull);
}

// Hostile archives: any 255 bytes either parse or fail with one of the parser's own exceptions.
TEST(ParseTimeText, ArbitraryBytesNeverEscapeTheParsersExceptions) {
    // Holds the letters of "Sat", "Feb" and "EST" so that real words can form, and bytes outside
    // the grammar to break them.
    const std::string alphabet = "0123456789  ,:+-SatFebESTzjX\t\x01\xff";
    const std::string canonical = "Sat, 03 Feb 2001 04:05:06 +0000";
    // The fixed seed gives the same number sequence on each run, so a failing text can be
    // reproduced.
    std::mt19937 random(20010203);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (i % 2 == 0) {
            // Lengths run from 0 to 255, so empty text is possible.
            const size_t length = random() % 256;
            for (size_t k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
        } else {
            // A mutated valid text reaches deeper into the grammar.
            text = canonical;
            for (int k = 0; k < 3; ++k) {
                // Overwrites in place, so the length stays the same. One position can be hit
                // twice, and a byte can be replaced by itself, so the text may still be valid.
                text[random() % text.size()] = alphabet[random() % alphabet.size()];
            }
        }
        // Parsed is accepted as well, since some of these texts can be valid.
        EXPECT_NE(Parse(text).outcome, Outcome::Other) << text;
    }
}

// Values pushed without limit, so the parse stack can grow past its inline entries.
class UnlimitedSemantics : public TimeRPNSemantics {
public:
    int pushed = 0;
    // Drops the value and never throws, so the count of numbers is not limited as it is in
    // ParseTimeText, where the seventh gives StackFull.
    void PushValue(int32_t) override { ++pushed; }
    void AddNineteenHundred() override {}
    void SetDate() override {}
    void CheckDayOfWeek() override {}
    void SetTimeOfDayWithSeconds() override {}
    void SetTimeOfDay() override {}
    void SetZoneOffset() override {}
    void SetZoneEast() override {}
    void SetZoneWest() override {}
    void SetMarkedZoneOffset() override {}
};

TEST(TimeParser, DeepParseStackFailsAtEndAndParserIsReusable) {
    UnlimitedSemantics semantics;
    TimeParser parser(semantics, TimeRuleTree::Instance());
    parser.BeginInput();
    // Each digit stays on the parse stack, since nothing that follows lets the parser combine it
    // with others.
    for (int i = 0; i < 1000; ++i) parser.OneDigit(1);
    EXPECT_EQ(parser.StackDepth(), 1000u);
    // A thousand bare numbers form no time, which shows only once the input ends.
    EXPECT_THROW(parser.EndInput(0), ParsingFailure);

    TimeLexer lexer(parser);
    // Start reports the beginning of input to the parser, which empties the stack left over from
    // the failed parse.
    lexer.Start();
    EXPECT_EQ(parser.StackDepth(), 0u);
    // Leaves out the optional day of week and seconds.
    const std::string source = "3 Feb 2001 04:05 GMT";
    const ConstByteRange text = Bytes(source);
    lexer.Receive(text.begin, text.end);
    lexer.Finish();
    EXPECT_TRUE(parser.IsAccepted());
}

TEST(SegmentedStack, GrowsShrinksAndKeepsOneEmptiedSegment) {
    SegmentedStack<int, 4> stack;
    for (int i = 0; i < 100; ++i) stack.Push(i);  // inline 4, then segments of 8, 16, 32, 64
    EXPECT_EQ(stack.Size(), 100u);
    // Inline 4 plus 8 + 16 + 32 hold 60 entries, so the last 40 need the segment of 64 as well.
    EXPECT_EQ(stack.HeapSegmentCount(), 4u);
    // Stops at 60 entries, exactly where the segment of 64 becomes empty.
    for (int i = 99; i >= 60; --i) {
        ASSERT_EQ(stack.Top(), i);
        stack.Pop();
    }
    stack.Pop(50);  // across three segment boundaries
    // Ten entries are the 4 inline ones and 6 in the segment of 8.
    ASSERT_EQ(stack.Size(), 10u);
    EXPECT_EQ(stack.Top(), 9);
    EXPECT_LE(stack.HeapSegmentCount(), 2u);  // the one in use and one kept
    // Grows again from a partly filled segment. Each value equals its index, so the pops below
    // show both the old and the new entries intact.
    for (int i = 10; i < 40; ++i) stack.Push(i);
    for (int i = 39; i >= 0; --i) {
        ASSERT_EQ(stack.Top(), i);
        stack.Pop();
    }
    EXPECT_TRUE(stack.IsEmpty());
    // Even an empty stack keeps one heap segment, so a push and pop around a boundary need not
    // allocate each time.
    EXPECT_EQ(stack.HeapSegmentCount(), 1u);
    stack.Pop(3);  // popping an empty stack does nothing
    EXPECT_TRUE(stack.IsEmpty());
    // Thirty entries exceed the 28 that the inline part and the segments of 8 and 16 hold, so
    // Clear has several segments to release.
    for (int i = 0; i < 30; ++i) stack.Push(i);
    stack.Clear();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.HeapSegmentCount(), 1u);
    stack.Push(7);
    EXPECT_EQ(stack.Top(), 7);
}

}  // namespace
