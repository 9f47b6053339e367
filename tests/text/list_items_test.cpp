#include "text/list_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"

namespace {

TEST(ListItems, LinesAndNulSeparatedItems) {
    using Items = std::vector<std::string>;
    const struct {
        std::string text;
        ListSeparator separator;
        Items expected;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "a b\r\n\n\r\nc\r",
         ListSeparator::LineFeed,
         {"a b", "c\r"}},
        {"one\ntwo", ListSeparator::LineFeed, {"one", "two"}},
        // NUL ends items; a line feed, a CR and a mark are part of a name.
        {std::string("a\nb\0\0\xEF\xBB\xBF"
                     "c\r\0",
                     11),
         ListSeparator::Nul,
         {"a\nb",
          "\xEF\xBB\xBF"
          "c\r"}},
        {std::string("\0", 1), ListSeparator::Nul, {}},
        {"", ListSeparator::LineFeed, {}},
    };
    for (const auto& c : cases) {
        Items got;
        for (const ConstByteRange item : ListItems(Bytes(c.text), c.separator)) {
            got.push_back(Str(item));
        }
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

}  // namespace
