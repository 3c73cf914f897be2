// Writes one synthetic spectrum, NAME.DSC and NAME.DTA, for the benchmark.
//
// usage: specrow_make_set NAME XPTS YPTS little|big
//   YPTS 0 writes a one-dimensional field sweep (one record); YPTS n > 0 writes
//   a two-dimensional set of n records of XPTS points each.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "spectrum.h"

namespace {

void write_description(std::FILE* out, long xpts, long ypts, bool big_endian)
{
    std::fprintf(out,
                 "#DESC\t1.2 * DESCRIPTOR INFORMATION ***********************\n"
                 "*\n"
                 "DSRC\tEXP\n"
                 "BSEQ\t%s\n"
                 "IKKF\tREAL\n"
                 "XTYP\tIDX\n"
                 "YTYP\t%s\n"
                 "ZTYP\tNODATA\n"
                 "IRFMT\tD\n"
                 "XPTS\t%ld\n"
                 "XMIN\t%.6f\n"
                 "XWID\t%.6f\n",
                 big_endian ? "BIG" : "LIT", ypts > 0 ? "IDX" : "NODATA", xpts, sweep_start,
                 sweep_width);
    if (ypts > 0)
        std::fprintf(out, "YPTS\t%ld\nYMIN\t0.000000\nYWID\t%ld.000000\n", ypts, ypts - 1);
    std::fprintf(out,
                 "TITL\t'benchmark set'\n"
                 "IRNAM\t'Intensity'\n"
                 "XNAM\t'Field'\n"
                 "IRUNI\t''\n"
                 "XUNI\t'G'\n"
                 "*\n"
                 "#SPL\t1.2 * STANDARD PARAMETER LAYER\n"
                 "*\n"
                 "CMNT    synthetic spectrum for timing the conversion\n"
                 "MWFQ    %.6e\n"
                 "*\n"
                 "************************************************************\n",
                 microwave_hz);
}

void store(unsigned char* bytes, double value, bool big_endian)
{
    std::memcpy(bytes, &value, sizeof value);
    if (big_endian) {
        for (int i = 0; i < 4; ++i) {
            unsigned char t = bytes[i];
            bytes[i] = bytes[7 - i];
            bytes[7 - i] = t;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[4], "little") != 0 && std::strcmp(argv[4], "big") != 0)) {
        std::fputs("usage: specrow_make_set NAME XPTS YPTS little|big\n", stderr);
        return 2;
    }
    const std::string name = argv[1];
    const long xpts = std::strtol(argv[2], nullptr, 10);
    const long ypts = std::strtol(argv[3], nullptr, 10);
    const bool big_endian = std::strcmp(argv[4], "big") == 0;
    if (xpts < 2 || ypts < 0) {
        std::fputs("specrow_make_set: XPTS must be at least 2 and YPTS at least 0\n", stderr);
        return 2;
    }

    std::FILE* description = std::fopen((name + ".DSC").c_str(), "w");
    std::FILE* data = std::fopen((name + ".DTA").c_str(), "wb");
    if (description == nullptr || data == nullptr) {
        std::perror(name.c_str());
        return 1;
    }
    write_description(description, xpts, ypts, big_endian);

    const long records = ypts > 0 ? ypts : 1;
    noise_source noise;
    std::vector<double> values;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(xpts) * 8);
    for (long r = 0; r < records; ++r) {
        fill_record(values, xpts, r, records, noise);
        for (std::size_t k = 0; k < values.size(); ++k)
            store(&bytes[8 * k], values[k], big_endian);
        std::fwrite(bytes.data(), 1, bytes.size(), data);
    }
    if (std::fclose(data) != 0 || std::fclose(description) != 0) {
        std::perror(name.c_str());
        return 1;
    }
    return 0;
}
