/*
 * Implements the copying filter and two ASCII case filters, which look each byte up in a table
 * built at compile time. Process consumes as many bytes as it produces, so a caller with a smaller
 * output calls again with the rest of the input. No filter here keeps state between calls, so one
 * instance of each serves all callers.
 */
#include "streams/data_filter.h"

#include <algorithm>
#include <array>
#include <cstring>

void DataFilter::Process(ConstByteRange& input, ByteRange& output) {
    const size_t n = std::min(input.Length(), output.Length());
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

constexpr Table MakeTable(uint8_t from, uint8_t to) {
    Table table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    // Overwrites 26 entries of the identity table, so this must come second: MakeTable('A', 'a')
    // sends 65 to 97 and 90 to 122.
    for (int i = 0; i < 26; ++i) table[from + i] = static_cast<uint8_t>(to + i);
    return table;
}

constexpr Table kLowering = MakeTable('A', 'a');
constexpr Table kRaising = MakeTable('a', 'A');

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
