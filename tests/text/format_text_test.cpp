/*
 * Fills templates with values and renders numbers as padded text, checking both the results and
 * the exceptions raised. Template cases pass through a local Format helper, which turns a vector
 * of values into the braced list FormatText takes. ResultOrThrown folds a returned text or a
 * thrown type into one string, so success and failure share a single expected column. The last
 * test covers the fixed-capacity text that number rendering returns.
 */
#include "text/format_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/thrown.h"
#include "text/fixed_text.h"

namespace {

// The braced list passed to FormatText has its length fixed at compile time, so the value count
// picks a call of matching length. The ranges point into the strings of values, which the caller
// keeps alive for the whole call.
std::string Format(const std::string& templ, const std::vector<std::string>& values) {
    std::vector<ConstByteRange> ranges;
    for (const std::string& v : values) ranges.push_back(Bytes(v));
    switch (ranges.size()) {
        case 0:
            return Str(FormatText(Bytes(templ), {}));
        case 1:
            return Str(FormatText(Bytes(templ), {ranges[0]}));
        case 2:
            return Str(FormatText(Bytes(templ), {ranges[0], ranges[1]}));
        case 10:
            return Str(
                FormatText(Bytes(templ), {ranges[0], ranges[1], ranges[2], ranges[3], ranges[4],
                                          ranges[5], ranges[6], ranges[7], ranges[8], ranges[9]}));
    }
    // A new case with, say, three values lands here: the test is marked failed and the empty
    // result is compared as well, so add a branch to the switch first.
    ADD_FAILURE() << "unsupported value count";
    return {};
}

TEST(FormatText, TemplatesValuesAndFailures) {
    struct Case {
        std::string templ;
        std::vector<std::string> values;
        std::string expected;
    };
    // The count exceptions speak of placeholders, not values: "abc" with one value has too few,
    // "{a}{b}" with one has too many. An unknown name starting with an underscore is reported as
    // undefined whether or not a value is supplied, and "{_tabx}" shows that a known name must
    // match in full.
    const Case cases[] = {
        {"", {}, ""},
        {"a}b", {}, "a}b"},
        {"{_obrace}x{_cbrace}", {}, "{x}"},
        {"{_crlf}{_cr}{_lf}{_tab}", {}, "\r\n\r\n\t"},
        {"Windows Error 0x{e}%: {s}", {"5", "T"}, "Windows Error 0x5%: T"},
        {"{-}{9x}", {"1", "2"}, "12"},
        {"{{a}", {"v"}, "v"},            // a name may hold "{"
        {"{b}={a}", {"1", "2"}, "1=2"},  // bound in template order, not name order
        {"{s} on \"{p}\"", {"{x}", "{_lf}"}, "{x} on \"{_lf}\""},  // values are not templates
        {"{x}{x}", {"2", "1"}, "11"},  // a repeated name shows its smallest value
        {"{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}",
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
         "0123456789"},
        {"{a", {"v"}, "throws class BadFormatStringError"},
        {"x{a}{", {"v"}, "throws class BadFormatStringError"},
        {"abc", {"v"}, "throws class TooFewFormatArguments"},
        {"{a}{b}", {"v"}, "throws class TooManyFormatArguments"},
        {"{}", {}, "throws class ImproperFormatVariableName"},
        {"{a-b}", {"v"}, "throws class ImproperFormatVariableName"},
        {"{_x}", {}, "throws class UndefinedFormatVariable"},
        {"{_x}", {"v"}, "throws class UndefinedFormatVariable"},
        {"{_tabx}", {}, "throws class UndefinedFormatVariable"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultOrThrown([&] { return Format(c.templ, c.values); }), c.expected) << c.templ;
    }
}

TEST(FormatText, NumberTexts) {
    struct Case {
        bool hex;
        uint32_t value;
        uint32_t minDigits;
        std::string expected;
    };
    // Padding may not exceed the capacity of the result, 8 hex or 10 decimal digits: 5 with a
    // minimum of 8 gives "00000005", a minimum of 9 throws. The minimum 0xFFFFFFFF guards against
    // a length sum that wraps round. Zero still yields one digit when the minimum is 0.
    const Case cases[] = {
        {true, 0x3E5, 1, "3e5"},
        {true, 0, 1, "0"},
        {true, 0xFFFFFFFF, 1, "ffffffff"},
        {true, 5, 4, "0005"},
        {true, 5, 8, "00000005"},
        {true, 5, 9, "throws class ConstDataCapacityExceeded"},
        {true, 5, 0xFFFFFFFF, "throws class ConstDataCapacityExceeded"},
        {false, 1113, 1, "1113"},
        {false, 0, 1, "0"},
        {false, 0, 0, "0"},
        {false, 4294967295u, 1, "4294967295"},
        {false, 7, 10, "0000000007"},
        {false, 7, 11, "throws class ConstDataCapacityExceeded"},
    };
    for (const Case& c : cases) {
        const std::string result = ResultOrThrown([&] {
            if (c.hex) {
                const FixedText<8> text = HexText(c.value, c.minDigits);
                // CString carries no length, so comparing it with the range also proves that the
                // terminator sits right after the last digit.
                EXPECT_EQ(std::string(text.CString()), Str(text.Range()));  // zero-terminated
                return Str(text.Range());
            }
            const FixedText<10> text = DecimalText(c.value, c.minDigits);
            EXPECT_EQ(std::string(text.CString()), Str(text.Range()));
            return Str(text.Range());
        });
        EXPECT_EQ(result, c.expected) << c.value << " min " << c.minDigits;
    }
}

TEST(FormatText, FixedTextCapacity) {
    FixedText<4> text(Bytes("abcd"));
    // Five bytes do not fit into four, and the refused Assign must leave the earlier text whole.
    EXPECT_THROW(text.Assign(Bytes("abcde")), ConstDataCapacityExceeded);
    EXPECT_STREQ(text.CString(), "abcd");
    text.Assign(Bytes("x"));
    // The shorter text needs its own terminator, or the remains "bcd" would show after the x.
    EXPECT_STREQ(text.CString(), "x");
    EXPECT_EQ(text.Length(), 1u);
}

}  // namespace
