// The time text of every record: formatted on create, parsed back on extract.
#include <benchmark/benchmark.h>

#include <cstring>

#include "time/time_conversion.h"
#include "time/time_formatter.h"
#include "time/time_parser.h"

namespace {

// Microseconds since 1970: 981173106 seconds times 1000000.
constexpr Time kTime = 981173106000000;  // Sat, 03 Feb 2001 04:05:06 +0000

void BM_FormatTimeText(benchmark::State& state) {
    uint8_t buffer[255];
    Time time = kTime;
    for (auto _ : state) {
        // The returned range is the unused rest of the buffer, so its begin marks the end of the
        // text.
        const ByteRange rest = FormatCalendarTime(ByteRange(buffer, buffer + sizeof buffer),
                                                  CalendarTimeFromTime(time, TimeZone{}));
        benchmark::DoNotOptimize(rest.begin);
        // Moves on by one second, so successive iterations format different times.
        time += 1000000;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormatTimeText);

void BM_ParseTimeText(benchmark::State& state) {
    static const char kText[] = "Sat, 03 Feb 2001 04:05:06 +0000";
    // strlen leaves out the terminating null, which is not part of the time text: 31 bytes, where
    // sizeof would give 32.
    const ConstByteRange text(reinterpret_cast<const uint8_t*>(kText),
                              reinterpret_cast<const uint8_t*>(kText) + std::strlen(kText));
    for (auto _ : state) {
        const CalendarTime parsed = ParseTimeText(text);
        // The conversion to a Time is timed along with the parsing.
        benchmark::DoNotOptimize(TimeFromCalendarTime(parsed));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseTimeText);

}  // namespace
