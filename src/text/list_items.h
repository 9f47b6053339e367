// The items of a list kept in a file (patterns, names): one a line, or separated by NUL bytes.
#pragma once

#include <vector>

#include "base/byte_range.h"

enum class ListSeparator {
    // Items end at LF; a CR before the LF is dropped, and so is a UTF-8 byte order mark at the
    // start.
    LineFeed,
    // Items end at NUL bytes; every other byte belongs to an item.
    Nul,
};

// The non-empty items of text, in order, as views into text.
std::vector<ConstByteRange> ListItems(ConstByteRange text, ListSeparator separator);
