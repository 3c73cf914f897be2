// Time per value of the fixed-point formatting alone, at the converter's two
// precisions: specrow's formatter one value per call and whole lists in one
// call on every code path this processor has, against snprintf and
// std::to_chars. Two sets of values: magnitudes of 1e-3 to 1e5 of both signs
// drawn at random (no two neighbours alike, so branches on a value's sign or
// length are not predicted), and the values of a two-dimensional benchmark set.
// Every formatter's text is checked against snprintf's before it is timed.
// Then the shortest digits of --exact, format_exact_list against
// std::to_chars without a precision, on those sets and on magnitudes of
// 1e-30 to 1e30, as binary64 and as binary32, on the fastest path and on
// each path of the digits; checked against to_chars.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "output/exact_format.h"
#include "output/fixed_format.h"
#include "spectrum.h"

namespace {

constexpr std::size_t list_length = 4096;

// 2^18 values, log-uniform in magnitude from 1e-3 to 1e5, signs at random.
const std::vector<double>& random_values()
{
    static const std::vector<double> values = [] {
        std::vector<double> all(std::size_t{1} << 18);
        noise_source noise;
        for (double& value : all) {
            const double magnitude = std::pow(10.0, 1.0 + 4.0 * next_noise(noise));
            value = next_noise(noise) < 0 ? -magnitude : magnitude;
        }
        return all;
    }();
    return values;
}

// 64 records of 4096 points: every amplitude from 1e5 down, the noise-only
// tails included.
const std::vector<double>& spectrum_values()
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

const std::vector<double>& values_of(int set) { return set == 0 ? random_values() : spectrum_values(); }

std::string printf_list(const double* values, std::size_t count, int precision)
{
    std::string text;
    char number[fixed_max_chars + 1];
    for (std::size_t i = 0; i < count; ++i) {
        text.append(number, static_cast<std::size_t>(std::snprintf(number, sizeof number, "%.*f", precision, values[i])));
        text += ',';
    }
    return text;
}

// Ends the program when `format`, given a list of values, writes other text
// than snprintf: a wrong formatter is not worth timing.
template <typename Format>
void check(const char* name, Format format, int set, int precision)
{
    const std::vector<double>& values = values_of(set);
    std::vector<char> text(list_length * (fixed_max_chars + 1));
    for (std::size_t first = 0; first < values.size(); first += list_length) {
        const char* end = format(text.data(), values.data() + first, list_length, precision);
        if (std::string(text.data(), static_cast<std::size_t>(end - text.data())) != printf_list(values.data() + first, list_length, precision)) {
            std::fprintf(stderr, "%s writes other text than snprintf at %d decimals\n", name, precision);
            std::exit(1);
        }
    }
}

// One call per value, each followed by a comma as in a row.
template <typename Format>
char* each_value(Format format, char* out, const double* values, std::size_t count, int precision)
{
    char* p = out;
    for (std::size_t i = 0; i < count; ++i) {
        p = format(p, values[i], precision);
        *p++ = ',';
    }
    return p;
}

template <typename Format>
void run(benchmark::State& state, const char* name, Format format)
{
    const int set = static_cast<int>(state.range(0));
    const int precision = static_cast<int>(state.range(1));
    check(name, format, set, precision);
    const std::vector<double>& values = values_of(set);
    std::vector<char> text(list_length * (fixed_max_chars + 1));
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t first = 0; first < values.size(); first += list_length) {
            char* end = format(text.data(), values.data() + first, list_length, precision);
            benchmark::DoNotOptimize(end);
            bytes += static_cast<std::size_t>(end - text.data());
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetLabel(set == 0 ? "random 1e-3..1e5" : "spectrum");
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(values.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void format_fixed_9_or_5(benchmark::State& state)
{
    run(state, "format_fixed_9/5", [](char* out, const double* values, std::size_t count, int precision) {
        return each_value(
            [](char* p, double value, int decimals) {
                return decimals == 9 ? format_fixed_9(p, value) : format_fixed_5(p, value);
            },
            out, values, count, precision);
    });
}

template <fixed_path path>
void format_fixed_list(benchmark::State& state)
{
    if (!fixed_path_supported(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    run(state, "format_fixed_9/5_list", [](char* out, const double* values, std::size_t count, int precision) {
        return precision == 9 ? format_fixed_9_list(out, values, count, 0, path)
                              : format_fixed_5_list(out, values, count, 0, path);
    });
}

void snprintf_each(benchmark::State& state)
{
    run(state, "snprintf", [](char* out, const double* values, std::size_t count, int precision) {
        return each_value(
            [](char* p, double value, int decimals) {
                return p + std::snprintf(p, fixed_max_chars + 1, "%.*f", decimals, value);
            },
            out, values, count, precision);
    });
}

// Some standard libraries still lack std::to_chars for binary64.
#ifdef __cpp_lib_to_chars
void to_chars_each(benchmark::State& state)
{
    run(state, "std::to_chars", [](char* out, const double* values, std::size_t count, int precision) {
        return each_value(
            [](char* p, double value, int decimals) {
                return std::to_chars(p, p + fixed_max_chars, value, std::chars_format::fixed, decimals).ptr;
            },
            out, values, count, precision);
    });
}
#endif

// 2^18 values, log-uniform in magnitude from 1e-30 to 1e30, signs at random.
const std::vector<double>& wide_values()
{
    static const std::vector<double> values = [] {
        std::vector<double> all(std::size_t{1} << 18);
        noise_source noise;
        for (double& value : all) {
            const double magnitude = std::pow(10.0, 30.0 * next_noise(noise));
            value = next_noise(noise) < 0 ? -magnitude : magnitude;
        }
        return all;
    }();
    return values;
}

// The set's values, as binary32 (the binary32 nearest each) when `kind` is.
std::vector<double> shortest_values(int set, value_kind kind)
{
    std::vector<double> values = set == 2 ? wide_values() : values_of(set);
    if (kind == value_kind::binary32)
        for (double& value : values)
            value = static_cast<float>(value);
    return values;
}

std::string to_chars_list(const double* values, std::size_t count, value_kind kind)
{
    std::string text;
    char number[64];
    for (std::size_t i = 0; i < count; ++i) {
        const std::to_chars_result result =
            kind == value_kind::binary32 ? std::to_chars(number, number + sizeof number, static_cast<float>(values[i]))
                                         : std::to_chars(number, number + sizeof number, values[i]);
        text.append(number, result.ptr);
        text += ',';
    }
    return text;
}

// Times `format` (a list of values with their kind into text) on set
// state.range(0) as kind state.range(1) (64 or 32), after checking its text
// against to_chars'.
template <typename Format>
void run_shortest(benchmark::State& state, const char* name, Format format)
{
    const int set = static_cast<int>(state.range(0));
    const value_kind kind = state.range(1) == 32 ? value_kind::binary32 : value_kind::binary64;
    const std::vector<double> values = shortest_values(set, kind);
    std::vector<char> text(list_length * (exact_max_chars + 1) + exact_room);
    for (std::size_t first = 0; first < values.size(); first += list_length) {
        const char* end = format(text.data(), values.data() + first, list_length, kind);
        if (std::string(text.data(), static_cast<std::size_t>(end - text.data())) != to_chars_list(values.data() + first, list_length, kind)) {
            std::fprintf(stderr, "%s writes other text than std::to_chars\n", name);
            std::exit(1);
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t first = 0; first < values.size(); first += list_length) {
            char* end = format(text.data(), values.data() + first, list_length, kind);
            benchmark::DoNotOptimize(end);
            bytes += static_cast<std::size_t>(end - text.data());
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetLabel(set == 0 ? "random 1e-3..1e5" : set == 1 ? "spectrum" : "random 1e-30..1e30");
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(values.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void format_exact_shortest(benchmark::State& state)
{
    run_shortest(state, "format_exact_list", [](char* out, const double* values, std::size_t count, value_kind kind) {
        return format_exact_list(out, values, count, 0, 0, kind);
    });
}

// The same on one of the paths of the digits.
template <exact_path path>
void format_exact_on_path(benchmark::State& state)
{
    if (!exact_path_supported(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    run_shortest(state, "format_exact_list", [](char* out, const double* values, std::size_t count, value_kind kind) {
        return format_exact_list(out, values, count, 0, 0, kind, path);
    });
}

#ifdef __cpp_lib_to_chars
void to_chars_shortest(benchmark::State& state)
{
    run_shortest(state, "std::to_chars", [](char* out, const double* values, std::size_t count, value_kind kind) {
        for (std::size_t i = 0; i < count; ++i) {
            out = kind == value_kind::binary32 ? std::to_chars(out, out + 64, static_cast<float>(values[i])).ptr
                                               : std::to_chars(out, out + 64, values[i]).ptr;
            *out++ = ',';
        }
        return out;
    });
}
#endif

// Arguments of the shortest digits: the set (0 random, 1 spectrum, 2 random
// of wide magnitudes), the kind (64 binary64, 32 binary32).
void shortest_arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"set", "bits"});
    for (int bits : {64, 32})
        for (int set : {0, 1, 2})
            b->Args({set, bits});
}

// Arguments: the set (0 random, 1 spectrum), the precision.
void arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"set", "decimals"});
    for (int set : {0, 1})
        for (int precision : {9, 5})
            b->Args({set, precision});
}

}  // namespace

BENCHMARK(format_fixed_9_or_5)->Apply(arguments);
BENCHMARK(format_fixed_list<fixed_path::portable>)->Name("format_fixed_list/portable")->Apply(arguments);
BENCHMARK(format_fixed_list<fixed_path::avx2>)->Name("format_fixed_list/avx2")->Apply(arguments);
BENCHMARK(format_fixed_list<fixed_path::avx512>)->Name("format_fixed_list/avx512")->Apply(arguments);
BENCHMARK(format_fixed_list<fixed_path::avx512_vbmi2>)->Name("format_fixed_list/avx512_vbmi2")->Apply(arguments);
BENCHMARK(snprintf_each)->Apply(arguments);
#ifdef __cpp_lib_to_chars
BENCHMARK(to_chars_each)->Apply(arguments);
#endif
BENCHMARK(format_exact_shortest)->Apply(shortest_arguments);
BENCHMARK(format_exact_on_path<exact_path::portable>)->Name("format_exact_list/portable")->Apply(shortest_arguments);
BENCHMARK(format_exact_on_path<exact_path::avx2>)->Name("format_exact_list/avx2")->Apply(shortest_arguments);
BENCHMARK(format_exact_on_path<exact_path::avx512>)->Name("format_exact_list/avx512")->Apply(shortest_arguments);
#ifdef __cpp_lib_to_chars
BENCHMARK(to_chars_shortest)->Apply(shortest_arguments);
#endif

BENCHMARK_MAIN();
