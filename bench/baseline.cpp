// A converter written the plain way, as the yardstick for specrow's speed: the
// description read with iostreams, one record read at a time, one std::string
// per row that every further record appends to, the rows written at the end.
// It writes the same CSV as specrow for the sets specrow_make_set writes, and
// reads no more of the description than those sets need.
//
// Built twice: with BASELINE_TO_CHARS the numbers are formatted by
// std::to_chars, otherwise by snprintf.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef BASELINE_TO_CHARS
#include <charconv>
#endif

namespace {

struct parameters {
    long xpts = 0;
    long ypts = 0;
    double xmin = 0.0;
    double xwid = 0.0;
    double mwfq = 0.0;
    bool big_endian = false;
};

parameters read_description(const std::string& path)
{
    parameters p;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword, value;
        if (!(words >> keyword))
            break;
        words >> value;
        if (keyword == "XPTS")
            p.xpts = std::strtol(value.c_str(), nullptr, 10);
        else if (keyword == "YPTS")
            p.ypts = std::strtol(value.c_str(), nullptr, 10);
        else if (keyword == "XMIN")
            p.xmin = std::strtod(value.c_str(), nullptr);
        else if (keyword == "XWID")
            p.xwid = std::strtod(value.c_str(), nullptr);
        else if (keyword == "MWFQ")
            p.mwfq = std::strtod(value.c_str(), nullptr);
        else if (keyword == "BSEQ")
            p.big_endian = value == "BIG";
    }
    return p;
}

void append_fixed(std::string& row, double value, int precision)
{
    char text[400];
#ifdef BASELINE_TO_CHARS
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision).ptr;
    row.append(text, end);
#else
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    row += text;
#endif
}

double swap_bytes(double value)
{
    unsigned char bytes[8];
    std::memcpy(bytes, &value, 8);
    for (int i = 0; i < 4; ++i)
        std::swap(bytes[i], bytes[7 - i]);
    std::memcpy(&value, bytes, 8);
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s NAME.DSC\n", argv[0]);
        return 1;
    }
    std::string base = argv[1];
    for (const char* suffix : {".DSC", ".DTA"}) {
        if (base.size() > 4 && base.compare(base.size() - 4, 4, suffix) == 0)
            base.resize(base.size() - 4);
    }

    const parameters p = read_description(base + ".DSC");
    std::FILE* data = std::fopen((base + ".DTA").c_str(), "rb");
    if (data == nullptr || p.xpts < 2) {
        std::fprintf(stderr, "%s: cannot convert %s\n", argv[0], base.c_str());
        return 1;
    }

    std::vector<std::string> rows(static_cast<std::size_t>(p.xpts));
    std::vector<double> record(static_cast<std::size_t>(p.xpts));
    const double step = p.xwid / static_cast<double>(p.xpts - 1);
    long records = 0;
    while (std::fread(record.data(), 8, record.size(), data) == record.size()) {
        for (std::size_t k = 0; k < record.size(); ++k) {
            double value = p.big_endian ? swap_bytes(record[k]) : record[k];
            std::string& row = rows[k];
            if (records == 0) {
                double x = p.xmin + static_cast<double>(k) * step;
                append_fixed(row, x, 9);
                row += ',';
                if (p.ypts == 0) {
                    double g = (714.4775 * p.mwfq) / (1e9 * x);
                    append_fixed(row, g, 9);
                    row += ',';
                }
                append_fixed(row, value, 9);
            } else {
                row += ',';
                append_fixed(row, value, 5);
            }
        }
        ++records;
    }
    std::fclose(data);

    std::FILE* out = std::fopen((base + ".csv").c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "%s: cannot write %s.csv\n", argv[0], base.c_str());
        return 1;
    }
    for (const std::string& row : rows) {
        std::fputs(row.c_str(), out);
        std::fputc('\n', out);
    }
    if (std::fclose(out) != 0)
        return 1;
    std::fprintf(stderr, "*** Conversion succeeded rows=%ld ***\n", records);
    return 0;
}
