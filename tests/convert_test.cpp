#include "convert.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz_check.h"

namespace {

// Values stored as the file would hold them, in either byte order.
template <typename T>
std::string stored(const std::vector<double>& values, bool big_endian)
{
    std::string bytes;
    for (double v : values) {
        T value = static_cast<T>(v);
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof raw);
        for (std::size_t i = 0; i < sizeof raw; ++i)
            bytes += raw[big_endian ? sizeof raw - 1 - i : i];
    }
    return bytes;
}

std::vector<double> sequence(std::size_t count, double scale)
{
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(scale * (static_cast<double>(i % 97) - 48.25) * (i % 2 ? -1.0 : 1.0));
    return values;
}

struct run_result {
    long long records = 0;
    int write_error = 0;
    std::string csv;
    std::string report;
};

run_result run(const epr_parameters& params, bool big_endian, const std::string& data,
               const std::string& axis_bytes, bool with_axis, const batch_plan& plan)
{
    IS_BIG_ENDIAN = big_endian;
    std::FILE* in = file_holding(data);
    std::FILE* axis = with_axis ? file_holding(axis_bytes) : nullptr;
    std::FILE* out = file_to_write();

    run_result result;
    result.records = convert(in, params, out, result.report, axis, &result.write_error, plan);

    result.csv = contents_of(out);
    std::fclose(out);
    std::fclose(in);
    if (axis != nullptr)
        std::fclose(axis);
    IS_BIG_ENDIAN = 0;
    return result;
}

struct spectrum_case {
    const char* label;
    epr_parameters params;
    bool big_endian;
    std::string data;
    std::string axis;
    bool with_axis;
};

// Rows per batch and workers: single rows, uneven splits, more workers than
// batches, batches larger than the whole spectrum, and rows cut into parts of
// one, two or three records.
const batch_plan plans[] = {{1, 2},       {1, 4},       {2, 3},      {3, 8},
                            {5, 2},       {1000, 4},    {1, 3, 1},   {1, 2, 2},
                            {1, 5, 3},    {1, 4, 700},  {1, 1}};

TEST(ConvertInBatches, WritesWhatOneThreadWrites)
{
    const epr_parameters one_d{.xpts = 7, .xmin = 3390, .xwid = 20, .mwfq = 9.5e9};
    const epr_parameters two_d{.xpts = 7, .ypts = 5, .xmin = -1, .xwid = 2};
    epr_parameters complex = two_d;
    complex.ikkf = "CPLX";
    complex.irfmt = "F";
    epr_parameters with_axis = one_d;
    with_axis.xtyp = "IGD";
    with_axis.xfmt = "S";
    epr_parameters long_rows{.xpts = 3, .xmin = 3390, .xwid = 20, .mwfq = 9.5e9};

    std::vector<double> huge;  // rows of 600 KiB: longer than any batch's buffer
    for (int i = 0; i < 3 * 2000; ++i)
        huge.push_back(i % 2 ? -1e300 : 1e300 / (i + 1));

    std::vector<spectrum_case> cases = {
        {"one-dimensional", one_d, false, stored<double>(sequence(7, 0.37), false), "", false},
        {"two-dimensional, incomplete last record", two_d, false,
         stored<double>(sequence(5 * 7 + 3, 1.5), false), "", false},
        {"complex binary32, big-endian", complex, true,
         stored<float>(sequence(2 * 7 * 5, 0.125), true), "", false},
        {"nonlinear axis", with_axis, false, stored<double>(sequence(7 * 3, 2.5), false),
         stored<std::int16_t>({-300, -2, 0, 5, 70, 900, 32767}, false), true},
        {"one-dimensional, many long records", long_rows, false, stored<double>(huge, false), "",
         false},
        {"no complete record", two_d, false, stored<double>(sequence(4, 1), false), "", false},
    };
    const char* formats[] = {"D", "F", "I", "S", "C"};
    for (const char* format : formats) {
        epr_parameters p = two_d;
        p.irfmt = format;
        for (bool big : {false, true}) {
            const std::vector<double> v = sequence(7 * 4, 1.0);
            std::string bytes = format[0] == 'D'   ? stored<double>(v, big)
                                : format[0] == 'F' ? stored<float>(v, big)
                                : format[0] == 'I' ? stored<std::int32_t>(v, big)
                                : format[0] == 'S' ? stored<std::int16_t>(v, big)
                                                   : stored<std::int8_t>(v, big);
            cases.push_back({format, p, big, bytes, "", false});
        }
    }

    // Blocks of the data file read at a time: the default (the whole data
    // here), one point of every record, and a few points that no batch size
    // divides evenly.
    const std::size_t block_sizes[] = {0, 1, 3 * 8 * 5};
    for (const spectrum_case& c : cases) {
        const run_result single = run(c.params, c.big_endian, c.data, c.axis, c.with_axis, {1, 1});
        EXPECT_EQ(single.write_error, 0);
        for (std::size_t block_bytes : block_sizes)
        for (batch_plan plan : plans) {
            plan.block_bytes = block_bytes;
            SCOPED_TRACE(std::string(c.label) + (c.big_endian ? " (big-endian)" : "") + ", " +
                         std::to_string(plan.rows_per_batch) + " rows per batch, " +
                         std::to_string(plan.workers) + " workers, " +
                         std::to_string(plan.records_per_part) + " records per part, blocks of " +
                         std::to_string(block_bytes) + " bytes");
            const run_result batched = run(c.params, c.big_endian, c.data, c.axis, c.with_axis, plan);
            EXPECT_EQ(batched.records, single.records);
            EXPECT_EQ(batched.report, single.report);
            EXPECT_EQ(batched.write_error, 0);
            EXPECT_TRUE(batched.csv == single.csv) << batched.csv.size() << " bytes, expected "
                                                   << single.csv.size();
        }
    }
}

// Runs `out` as the CSV of a spectrum long enough to fill any buffer, on every
// path: one worker, several, and batches that each hold a few rows.
void expect_first_write_error(std::FILE* out, int error)
{
    const epr_parameters params{.xpts = 2000, .ypts = 3};
    const std::string data = stored<double>(sequence(2000 * 3, 1e6), false);
    std::setvbuf(out, nullptr, _IONBF, 0);
    for (const batch_plan& plan : {batch_plan{1, 1}, batch_plan{1, 4}, batch_plan{7, 2}}) {
        SCOPED_TRACE(std::to_string(plan.workers) + " workers");
        std::FILE* in = file_holding(data);
        int write_error = -1;
        std::string report;
        EXPECT_EQ(convert(in, params, out, report, nullptr, &write_error, plan), 3);
        EXPECT_EQ(write_error, error);
        std::clearerr(out);
        std::fclose(in);
    }
}

// A write that fails stops the writing and hands its error number back: a
// stream open only for reading refuses the first write that reaches it.
TEST(ConvertInBatches, ReportsTheFirstWriteError)
{
    const std::filesystem::path path = temporary_path("read-only.csv");
    std::FILE* created = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    std::FILE* out = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(out, nullptr);
    expect_first_write_error(out, EBADF);
    std::fclose(out);
    std::filesystem::remove(path);
}

// The full device fails the first write with ENOSPC, as a full disk would.
TEST(ConvertInBatches, ReportsNoSpaceLeft)
{
    std::FILE* out = std::fopen("/dev/full", "w");
    if (out == nullptr)
        GTEST_SKIP() << "this system has no /dev/full";
    expect_first_write_error(out, ENOSPC);
    std::fclose(out);
}

}  // namespace
