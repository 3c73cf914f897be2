#include "output/convert.h"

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

run_result run(epr_parameters params, bool big_endian, const std::string& data,
               const std::string& axis_bytes, bool with_axis, const batch_plan& plan)
{
    params.big_endian = big_endian;
    std::FILE* in = file_holding(data);
    std::FILE* axis = with_axis ? file_holding(axis_bytes) : nullptr;
    std::FILE* out = file_to_write();

    run_result result;
    // As the driver leaves it: the incomplete-record report shows errno.
    errno = 0;
    result.records = convert(in, params, out, result.report, axis, &result.write_error, plan);

    result.csv = contents_of(out);
    std::fclose(out);
    std::fclose(in);
    if (axis != nullptr)
        std::fclose(axis);
    return result;
}

struct spectrum_case {
    const char* label;
    epr_parameters params;
    bool big_endian;
    std::string data;
    std::string axis;
    bool with_axis;
    long long records;   // what convert returns
    std::string report;  // what it reports
    std::string csv;     // what it writes
};

// One worker, the way without batches; then rows per batch and workers:
// single rows, uneven splits, more workers than batches, batches larger than
// the whole spectrum, and rows cut into parts of one, two or three records.
const batch_plan plans[] = {{1, 1},    {1, 2},    {1, 4},    {2, 3},    {3, 8},    {5, 2},
                            {1000, 4}, {1, 3, 1}, {1, 2, 2}, {1, 5, 3}, {1, 4, 700}};

// 1e300 as printf's "%.0f" writes it: the exact binary value, 301 digits.
const char e300[] =
    "1000000000000000052504760255204420248704468581108159154915854115511802457988"
    "9081957863713750804478640437044438328838781769425232353604305756447921847867"
    "0698284838720092657580373783023379478809005936895323497079994508111903896764"
    "0880074652742780142494579258788820056842838115669472196386865459400540160";

// Three points of 2000 records, 1e300 and -1e300 by turns (value i of the
// file is negative for odd i): rows of 600 KiB, longer than any batch's buffer.
std::string long_rows_csv()
{
    const char* const fields[] = {"3390.000000000,2.002223083", "3400.000000000,1.996334191",
                                  "3410.000000000,1.990479839"};
    std::string csv;
    for (int k = 0; k < 3; ++k) {
        csv += fields[k];
        for (int r = 0; r < 2000; ++r) {
            csv += (3 * r + k) % 2 ? ",-" : ",";
            csv += e300;
            csv += r == 0 ? ".000000000" : ".00000";
        }
        csv += '\n';
    }
    return csv;
}

TEST(ConvertInBatches, WritesTheExpectedText)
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

    std::vector<double> huge;
    for (int i = 0; i < 3 * 2000; ++i)
        huge.push_back(i % 2 ? -1e300 : 1e300);

    std::vector<spectrum_case> cases = {
        {"one-dimensional", one_d, false, stored<double>(sequence(7, 0.37), false), "", false, 1,
         "",
         "3390.000000000,2.002223083,-17.852500000\n"
         "3393.333333333,2.000256262,17.482500000\n"
         "3396.666666667,1.998293302,-17.112500000\n"
         "3400.000000000,1.996334191,16.742500000\n"
         "3403.333333333,1.994378918,-16.372500000\n"
         "3406.666666667,1.992427471,16.002500000\n"
         "3410.000000000,1.990479839,-15.632500000\n"},
        {"two-dimensional, incomplete last record", two_d, false,
         stored<double>(sequence(5 * 7 + 3, 1.5), false), "", false, 5,
         "... 24 bytes remaining, incomplete conversion (?).\n"
         "FILE ERROR Success\n",
         "-1.000000000,-72.375000000,61.87500,-51.37500,40.87500,-30.37500\n"
         "-0.666666667,70.875000000,-60.37500,49.87500,-39.37500,28.87500\n"
         "-0.333333333,-69.375000000,58.87500,-48.37500,37.87500,-27.37500\n"
         "0.000000000,67.875000000,-57.37500,46.87500,-36.37500,25.87500\n"
         "0.333333333,-66.375000000,55.87500,-45.37500,34.87500,-24.37500\n"
         "0.666666667,64.875000000,-54.37500,43.87500,-33.37500,22.87500\n"
         "1.000000000,-63.375000000,52.87500,-42.37500,31.87500,-21.37500\n"},
        {"complex binary32, big-endian", complex, true,
         stored<float>(sequence(2 * 7 * 5, 0.125), true), "", false, 5, "",
         "-1.000000000,-6.031250000,5.906250000,-4.28125,4.15625,-2.53125,2.40625,-0.78125,0.65625,0.96875,-1.09375\n"
         "-0.666666667,-5.781250000,5.656250000,-4.03125,3.90625,-2.28125,2.15625,-0.53125,0.40625,1.21875,-1.34375\n"
         "-0.333333333,-5.531250000,5.406250000,-3.78125,3.65625,-2.03125,1.90625,-0.28125,0.15625,1.46875,-1.59375\n"
         "0.000000000,-5.281250000,5.156250000,-3.53125,3.40625,-1.78125,1.65625,-0.03125,-0.09375,1.71875,-1.84375\n"
         "0.333333333,-5.031250000,4.906250000,-3.28125,3.15625,-1.53125,1.40625,0.21875,-0.34375,1.96875,-2.09375\n"
         "0.666666667,-4.781250000,4.656250000,-3.03125,2.90625,-1.28125,1.15625,0.46875,-0.59375,2.21875,-2.34375\n"
         "1.000000000,-4.531250000,4.406250000,-2.78125,2.65625,-1.03125,0.90625,0.71875,-0.84375,2.46875,-2.59375\n"},
        {"nonlinear axis", with_axis, false, stored<double>(sequence(7 * 3, 2.5), false),
         stored<std::int16_t>({-300, -2, 0, 5, 70, 900, 32767}, false), true, 3, "",
         "-300.000000000,-22.625120833,-120.625000000,103.12500,-85.62500\n"
         "-2.000000000,-3393.768125000,118.125000000,-100.62500,83.12500\n"
         "0.000000000,inf,-115.625000000,98.12500,-80.62500\n"
         "5.000000000,1357.507250000,113.125000000,-95.62500,78.12500\n"
         "70.000000000,96.964803571,-110.625000000,93.12500,-75.62500\n"
         "900.000000000,7.541706944,108.125000000,-90.62500,73.12500\n"
         "32767.000000000,0.207145489,-105.625000000,88.12500,-70.62500\n"},
        {"one-dimensional, many long records", long_rows, false, stored<double>(huge, false), "",
         false, 2000, "", long_rows_csv()},
        {"no complete record", two_d, false, stored<double>(sequence(4, 1), false), "", false, 0,
         "... 32 bytes remaining, incomplete conversion (?).\n"
         "FILE ERROR Success\n",
         ""},
    };
    // Every value format in both byte orders: the values are quarters, which
    // binary32 keeps and the integer formats cut towards zero.
    const std::string quarters =
        "-1.000000000,-48.250000000,41.25000,-34.25000,27.25000\n"
        "-0.666666667,47.250000000,-40.25000,33.25000,-26.25000\n"
        "-0.333333333,-46.250000000,39.25000,-32.25000,25.25000\n"
        "0.000000000,45.250000000,-38.25000,31.25000,-24.25000\n"
        "0.333333333,-44.250000000,37.25000,-30.25000,23.25000\n"
        "0.666666667,43.250000000,-36.25000,29.25000,-22.25000\n"
        "1.000000000,-42.250000000,35.25000,-28.25000,21.25000\n";
    const std::string cut =
        "-1.000000000,-48.000000000,41.00000,-34.00000,27.00000\n"
        "-0.666666667,47.000000000,-40.00000,33.00000,-26.00000\n"
        "-0.333333333,-46.000000000,39.00000,-32.00000,25.00000\n"
        "0.000000000,45.000000000,-38.00000,31.00000,-24.00000\n"
        "0.333333333,-44.000000000,37.00000,-30.00000,23.00000\n"
        "0.666666667,43.000000000,-36.00000,29.00000,-22.00000\n"
        "1.000000000,-42.000000000,35.00000,-28.00000,21.00000\n";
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
            cases.push_back({format, p, big, bytes, "", false, 4, "",
                             format[0] == 'D' || format[0] == 'F' ? quarters : cut});
        }
    }

    // Blocks of the data file read at a time: the default (the whole data
    // here), one point of every record, and a few points that no batch size
    // divides evenly.
    const std::size_t block_sizes[] = {0, 1, 3 * 8 * 5};
    for (const spectrum_case& c : cases) {
        for (const std::size_t block_bytes : block_sizes)
        for (batch_plan plan : plans) {
            plan.block_bytes = block_bytes;
            SCOPED_TRACE(std::string(c.label) + (c.big_endian ? " (big-endian)" : "") + ", " +
                         std::to_string(plan.rows_per_batch) + " rows per batch, " +
                         std::to_string(plan.workers) + " workers, " +
                         std::to_string(plan.records_per_part) + " records per part, blocks of " +
                         std::to_string(block_bytes) + " bytes");
            const run_result result = run(c.params, c.big_endian, c.data, c.axis, c.with_axis, plan);
            EXPECT_EQ(result.records, c.records);
            EXPECT_EQ(result.report, c.report);
            EXPECT_EQ(result.write_error, 0);
            if (c.csv.size() < 10000)
                EXPECT_EQ(result.csv, c.csv);
            else
                EXPECT_TRUE(result.csv == c.csv) << result.csv.size() << " bytes, expected "
                                                 << c.csv.size();
        }
    }
}

// Rows of so many records that a tile gathers only a few points of every
// record: 8 on one thread (the points of a cache line), 2 on several, whose
// loops are unrolled for those counts. Value i of the file is a quarter, so
// printf's text of it is the exact one; the points are 9 (a tile of 8 and one
// left over), the abscissa runs over the integers.
TEST(ConvertInBatches, GathersTilesOfVeryManyRecords)
{
    struct tile_case {
        const char* label;
        bool complex;
        std::size_t records;
    };
    const tile_case cases[] = {
        {"real", false, 21900},
        {"complex", true, 10950},
    };
    constexpr std::size_t points = 9;
    const batch_plan tile_plans[] = {{1, 1}, {2, 3}, {3, 2}, {1000, 4}};
    for (const tile_case& c : cases) {
        epr_parameters params{.xpts = static_cast<int>(points), .ypts = static_cast<int>(c.records),
                              .xmin = 0, .xwid = points - 1.0};
        if (c.complex)
            params.ikkf = "CPLX";
        const std::size_t parts = c.complex ? 2 : 1;
        std::vector<double> values(points * c.records * parts);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = (static_cast<double>((7 * i + 3) % 1009) - 504.0) / 4;
        std::string csv;
        char field[64];
        for (std::size_t k = 0; k < points; ++k) {
            std::snprintf(field, sizeof field, "%zu.000000000", k);
            csv += field;
            for (std::size_t r = 0; r < c.records; ++r) {
                for (std::size_t part = 0; part < parts; ++part) {
                    std::snprintf(field, sizeof field, r == 0 ? ",%.9f" : ",%.5f",
                                  values[(r * points + k) * parts + part]);
                    csv += field;
                }
            }
            csv += '\n';
        }
        const std::string data = stored<double>(values, false);
        for (const std::size_t block_bytes : {std::size_t{0}, std::size_t{1}}) {
            for (batch_plan plan : tile_plans) {
                plan.block_bytes = block_bytes;
                SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(plan.workers) +
                             " workers, " + std::to_string(plan.rows_per_batch) +
                             " rows per batch, blocks of " + std::to_string(block_bytes) + " bytes");
                const run_result result = run(params, false, data, "", false, plan);
                EXPECT_EQ(result.records, static_cast<long long>(c.records));
                EXPECT_EQ(result.report, "");
                EXPECT_TRUE(result.csv == csv) << result.csv.size() << " bytes, expected " << csv.size();
            }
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

namespace {

// The CSV `convert` writes for `values`, and its result.
std::pair<long long, std::string> converted(const spectrum_values& values,
                                            const epr_parameters& params, bool header = false)
{
    std::FILE* out = file_to_write();
    std::string report;
    errno = 0;
    const long long records = convert(values, params, out, report, nullptr, batch_plan{1, 1},
                                      header);
    std::string csv = contents_of(out);
    std::fclose(out);
    return {records, csv + report};
}

}  // namespace

// A reader may hand its values over in a file after a header, or in memory
// (decoded from a text), and its abscissa in memory: the text is that of the
// same values in a plain data file and an axis file.
TEST(ConvertSources, EveryPlaceOfTheValuesGivesTheSameText)
{
    epr_parameters params{.xpts = 5, .xmin = 3390, .xwid = 20, .mwfq = 9.5e9};
    params.ikkf = "REAL";
    const std::string data = stored<double>(sequence(10, 0.37), true);
    params.big_endian = true;
    const std::vector<double> field = {3390, 3391.5, 3395, 3402.25, 3410};
    epr_parameters with_axis = params;
    with_axis.xtyp = "IGD";
    const std::string axis = stored<double>(field, true);

    std::FILE* plain = file_holding(data);
    std::FILE* axis_file = file_holding(axis);
    spectrum_values from_files;
    from_files.data = file_source(plain);
    from_files.axis = file_source(axis_file);
    const auto expected = converted(from_files, with_axis);
    ASSERT_EQ(expected.first, 2);

    struct source_case {
        const char* label;
        std::string file;    // the data file, or empty for the values in memory
        std::uint64_t start;
    };
    const source_case cases[] = {
        {"after a header", std::string(18, 'H') + data, 18},
        {"at the start", data, 0},
        {"in memory", "", 0},
    };
    for (const source_case& c : cases) {
        SCOPED_TRACE(c.label);
        std::FILE* file = c.file.empty() ? nullptr : file_holding(c.file);
        spectrum_values values;
        values.data = file != nullptr ? file_source_at(file, c.start)
                                      : memory_source(reinterpret_cast<const unsigned char*>(data.data()),
                                                      data.size());
        values.abscissa = field.data();
        EXPECT_EQ(converted(values, with_axis), expected);
        if (file != nullptr)
            std::fclose(file);
    }
    std::fclose(plain);
    std::fclose(axis_file);
}

// The g-value comes from the abscissa in gauss: a field stored in mT is 10
// times as many gauss; an abscissa that is no field has no g column, in the
// rows and in the title line.
TEST(ConvertSources, TheAbscissaUnitSetsTheGColumn)
{
    const std::string data = stored<double>({1.0, 2.0}, false);
    const auto values = [&] {
        spectrum_values v;
        v.data = memory_source(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        return v;
    }();
    const epr_parameters in_gauss{.xpts = 2, .xmin = 3390, .xwid = 10, .mwfq = 9.5e9};
    epr_parameters in_millitesla{.xpts = 2, .xmin = 339, .xwid = 1, .mwfq = 9.5e9};
    in_millitesla.field_gauss = 10;
    epr_parameters in_time{.xpts = 2, .xmin = 0, .xwid = 1, .mwfq = 9.5e9};
    in_time.xnam = "time";
    in_time.field_gauss = 0;

    EXPECT_EQ(converted(values, in_gauss).second,
              "3390.000000000,2.002223083,1.000000000\n3400.000000000,1.996334191,2.000000000\n");
    EXPECT_EQ(converted(values, in_millitesla).second,
              "339.000000000,2.002223083,1.000000000\n340.000000000,1.996334191,2.000000000\n");
    EXPECT_EQ(converted(values, in_time, true).second,
              "time,value\n0.000000000,1.000000000\n1.000000000,2.000000000\n");
}
