// Path work done per entry: joining an entry's name to its directory and the UTF-16 text of every
// Win32 call.
#include <benchmark/benchmark.h>

#include <string>

#include "fs/file_location.h"

namespace {

ConstByteRange Bytes(const std::string& text) {
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    return {begin, begin + text.size()};
}

// A short path fits the strings' inline storage; a long one does not.
const std::string kShort = "/tmp/x/include";
const std::string kLong =
    "/work/bench-data/corpus/mixed/doc/libstdc++6-12-doc/html/api/a01234_source.html/deeper/path";

void BM_ToWide(benchmark::State& state) {
    const FileLocation location(Bytes(state.range(0) == 0 ? kShort : kLong));
    for (auto _ : state) {
        const WideString wide = location.ToWide(259);
        benchmark::DoNotOptimize(wide.Begin());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ToWide)->Arg(0)->Arg(1);

void BM_Join(benchmark::State& state) {
    const FileLocation location(Bytes(state.range(0) == 0 ? kShort : kLong));
    const std::string name = "netfilter_ipv4.h";
    for (auto _ : state) {
        const FileLocation joined = location.Join(Bytes(name));
        benchmark::DoNotOptimize(joined.Range().begin);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Join)->Arg(0)->Arg(1);

void BM_JoinRelative(benchmark::State& state) {
    const FileLocation base(Bytes(kShort));
    const std::string relative = "linux/netfilter_ipv4/ipt_ECN.h";
    for (auto _ : state) {
        const FileLocation joined = JoinRelative(base, Bytes(relative));
        benchmark::DoNotOptimize(joined.Range().begin);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_JoinRelative);

}  // namespace
