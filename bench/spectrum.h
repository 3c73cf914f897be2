// Synthetic EPR spectra for the benchmark. The values depend only on the
// arguments: the same set is the same bytes on every run.
#ifndef SPECROW_BENCH_SPECTRUM_H
#define SPECROW_BENCH_SPECTRUM_H

#include <cmath>
#include <cstdint>
#include <vector>

// The field sweep every set uses, in gauss, and the microwave frequency in hertz.
constexpr double sweep_start = 3000.0;
constexpr double sweep_width = 1000.0;
constexpr double microwave_hz = 9.5e9;

// Uniform noise in [-1, 1) from SplitMix64: small, fast and the same everywhere.
struct noise_source {
    std::uint64_t state = 0x5eed2024u;
};

inline double next_noise(noise_source& source)
{
    std::uint64_t z = (source.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
}

// Record `record` of `records` (a slice of a two-dimensional set, or the one
// record of a field sweep) with `points` points: a triplet of first-derivative
// Lorentzian lines, whose amplitude falls from 1e5 to 1e1 over the records as a
// signal decays, on a sloping baseline of a few hundredths, plus noise of
// 1e-2. So the values reach from about 1e-3 to 1e5, about half of them negative.
inline void fill_record(std::vector<double>& values, long points, long record, long records,
                        noise_source& noise)
{
    const double amplitude =
        1e5 * std::pow(1e-4, records > 1 ? static_cast<double>(record) / static_cast<double>(records - 1) : 0.0);
    const double centers[] = {3350.0, 3390.0, 3430.0};
    const double width = 6.0 + 4.0 * static_cast<double>(record % 7);
    const double step = sweep_width / static_cast<double>(points - 1);
    values.resize(static_cast<std::size_t>(points));
    for (long k = 0; k < points; ++k) {
        const double x = sweep_start + static_cast<double>(k) * step;
        double value = 0.03 * (x - 3500.0) / 500.0 + 1e-2 * next_noise(noise);
        for (double center : centers) {
            const double u = (x - center) / width;
            const double shape = 1.0 + u * u;
            value += amplitude * (-2.0 * u / (shape * shape));
        }
        values[static_cast<std::size_t>(k)] = value;
    }
}

#endif
