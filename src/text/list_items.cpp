#include "text/list_items.h"

std::vector<ConstByteRange> ListItems(ConstByteRange text, ListSeparator separator) {
    const uint8_t* at = text.begin;
    const uint8_t* const end = text.end;
    const bool lines = separator == ListSeparator::LineFeed;
    const uint8_t mark = lines ? '\n' : '\0';
    if (lines && text.Length() >= 3 && at[0] == 0xEF && at[1] == 0xBB && at[2] == 0xBF) at += 3;
    std::vector<ConstByteRange> items;
    while (at < end) {
        const uint8_t* itemEnd = at;
        while (itemEnd < end && *itemEnd != mark) ++itemEnd;
        const uint8_t* next = itemEnd < end ? itemEnd + 1 : itemEnd;
        if (lines && itemEnd < end && itemEnd > at && itemEnd[-1] == '\r') --itemEnd;
        if (itemEnd > at) items.push_back({at, itemEnd});
        at = next;
    }
    return items;
}
