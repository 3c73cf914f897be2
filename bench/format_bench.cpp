// Time per value of the fixed-point formatting alone: specrow's format_fixed
// against snprintf and std::to_chars, on the values of a two-dimensional
// benchmark set, at the converter's two precisions.
#include <charconv>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixed_format.h"
#include "spectrum.h"

namespace {

// 64 records of 4096 points: every amplitude from 1e5 down, the noise-only
// tails included.
const std::vector<double>& sample_values()
{
    static const std::vector<double> values = [] {
        std::vector<double> all, record;
        noise_source noise;
        for (long r = 0; r < 64; ++r) {
            fill_record(record, 4096, r, 64, noise);
            all.insert(all.end(), record.begin(), record.end());
        }
        return all;
    }();
    return values;
}

template <typename Format>
void run(benchmark::State& state, Format format)
{
    const std::vector<double>& values = sample_values();
    const int precision = static_cast<int>(state.range(0));
    char text[fixed_max_chars + 1];
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (double value : values) {
            char* end = format(text, value, precision);
            benchmark::DoNotOptimize(end);
            bytes += static_cast<std::size_t>(end - text);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(values.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void format_fixed_bench(benchmark::State& state)
{
    run(state, [](char* out, double value, int precision) { return format_fixed(out, value, precision); });
}

void snprintf_bench(benchmark::State& state)
{
    run(state, [](char* out, double value, int precision) {
        return out + std::snprintf(out, fixed_max_chars + 1, "%.*f", precision, value);
    });
}

void to_chars_bench(benchmark::State& state)
{
    run(state, [](char* out, double value, int precision) {
        return std::to_chars(out, out + fixed_max_chars, value, std::chars_format::fixed, precision).ptr;
    });
}

}  // namespace

BENCHMARK(format_fixed_bench)->Arg(9)->Arg(5);
BENCHMARK(snprintf_bench)->Arg(9)->Arg(5);
BENCHMARK(to_chars_bench)->Arg(9)->Arg(5);

BENCHMARK_MAIN();
