/*
 * Moves bytes from input to output until either runs out, copying them or mapping them through a
 * 256-entry table. The filters keep no state between calls, so one shared instance of each can
 * serve every caller, and a caller resumes by passing the advanced ranges with more input or room.
 */
#include "base/data_filter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ascii_case.h"

void DataFilter::Process(ConstByteRange& input, ByteRange& output) {
    const size_t n = std::min(input.Length(), output.Length());
    // Empty ranges may hold null pointers, which memcpy does not accept even for zero bytes.
    if (n != 0) std::memcpy(output.begin, input.begin, n);
    input.begin += n;
    output.begin += n;
}

DataFilter& DataFilter::Copying() {
    static DataFilter instance;
    return instance;
}

namespace {

using Table = std::array<uint8_t, 256>;

constexpr Table MakeTable(uint8_t (*fold)(uint8_t)) {
    Table table{};
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int i = 0; i < 256; ++i) table[i] = fold(static_cast<uint8_t>(i));
    return table;
}

constexpr Table kLowering = MakeTable(AsciiLower<uint8_t>);
constexpr Table kRaising = MakeTable(AsciiUpper<uint8_t>);

// With 5 bytes of input and room for 3, three are mapped and two stay in input.
void Map(const Table& table, ConstByteRange& input, ByteRange& output) {
    while (!input.IsEmpty() && !output.IsEmpty()) *output.begin++ = table[*input.begin++];
}

}  // namespace

namespace Ascii {

void CaseLoweringFilter::Process(ConstByteRange& input, ByteRange& output) {
    Map(kLowering, input, output);
}

CaseLoweringFilter& CaseLoweringFilter::Instance() {
    static CaseLoweringFilter instance;
    return instance;
}

void CaseRaisingFilter::Process(ConstByteRange& input, ByteRange& output) {
    Map(kRaising, input, output);
}

CaseRaisingFilter& CaseRaisingFilter::Instance() {
    static CaseRaisingFilter instance;
    return instance;
}

}  // namespace Ascii
