#include "base/data_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"

namespace {

struct Filtered {
    std::string output;
    size_t inputLeft;
};

Filtered Apply(DataFilter& filter, const std::string& input, size_t room) {
    std::string out(room, '\0');
    auto* begin = reinterpret_cast<uint8_t*>(out.data());
    ConstByteRange in = Bytes(input);
    ByteRange output(begin, begin + room);
    filter.Process(in, output);
    out.resize(output.begin - begin);
    return {out, in.Length()};
}

TEST(DataFilter, FiltersStopAtTheSmallerRange) {
    const struct Case {
        DataFilter* filter;
        std::string input;
        size_t room;
        std::string output;
        size_t inputLeft;
    } cases[] = {
        {&DataFilter::Copying(), "0123456789", 4, "0123", 6},
        {&DataFilter::Copying(), "01", 4, "01", 0},
        {&Ascii::CaseLoweringFilter::Instance(), "ABCDEF", 3, "abc", 3},
        {&Ascii::CaseRaisingFilter::Instance(), "abc", 0, "", 3},
    };
    for (const auto& c : cases) {
        const Filtered run = Apply(*c.filter, c.input, c.room);
        EXPECT_EQ(run.output, c.output) << c.input << " into " << c.room;
        EXPECT_EQ(run.inputLeft, c.inputLeft) << c.input << " into " << c.room;
        EXPECT_TRUE(c.filter->IsFinished());
    }
}

TEST(DataFilter, CaseFiltersTouchOnlyAsciiLetters) {
    // The neighbours of both letter runs and bytes above 0x7F stay as they are.
    const std::string input = "FRI @AZ[ `az{ \x31\xC4\xE4\xFF";
    EXPECT_EQ(Apply(Ascii::CaseLoweringFilter::Instance(), input, 64).output,
              "fri @az[ `az{ \x31\xC4\xE4\xFF");
    EXPECT_EQ(Apply(Ascii::CaseRaisingFilter::Instance(), input, 64).output,
              "FRI @AZ[ `AZ{ \x31\xC4\xE4\xFF");
}

}  // namespace
