// specrow: converts one BES3T spectrum (NAME.DSC and NAME.DTA) into NAME.csv.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "convert.h"
#include "description.h"
#include "names.h"

namespace {

const char help_text[] =
    "Converts one BES3T EPR spectrum, the pair NAME.DSC and NAME.DTA, into NAME.csv\n"
    "beside them: one line per point, with its field, the g-value of a one-dimensional\n"
    "spectrum and its value in every data record. The argument names either file of\n"
    "the pair or their base name; lower-case pairs (NAME.dsc, NAME.dta) are found too.\n"
    "The manual page specrow(1) tells the rest.\n";

void print_exit_text() { std::puts("EXIT\n"); }

// A report on standard error must not overtake what standard output still holds.
void print_error(const char* text)
{
    std::fflush(stdout);
    std::fputs(text, stderr);
}

void report_file_error(const char* what, const std::string& path, int error)
{
    std::printf("... %s %s: \n", what, path.c_str());
    std::printf("    ERROR %s\n", std::strerror(error));
    print_exit_text();
}

// Opens `path`, or reports why not. The error number is taken before anything
// is printed, since printing may change it.
std::FILE* open_or_report(const std::string& path, const char* mode, const char* what)
{
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr)
        report_file_error(what, path, errno);
    return file;
}

// Flushes and closes the output; returns 0, or the error number of the failure.
int finish_output(std::FILE* out)
{
    int error = 0;
    if (std::fflush(out) != 0 || std::ferror(out))
        error = errno != 0 ? errno : EIO;
    if (std::fclose(out) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    return error;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "specrow";
    if (argc != 2) {
        std::puts("... wrong number of arguments");
        std::printf("USAGE: %s xepr_source_file\n", program);
        print_exit_text();
        return 1;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        std::printf("USAGE: %s xepr_source_file\n", program);
        std::fputs(help_text, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("specrow %s\n", SPECROW_VERSION);
        return 0;
    }

    std::string base = base_name(argv[1]);
    std::string data_path = base + ".DTA";
    bool lower_case = false;
    std::FILE* data = std::fopen(data_path.c_str(), "rb");
    if (data == nullptr) {
        const int error = errno;
        // Some instruments and copies write the pair in lower case; it is only
        // looked for where the upper-case data file does not exist at all.
        std::string lower_base = lower_case_base_name(base);
        if (error == ENOENT)
            data = std::fopen((lower_base + ".dta").c_str(), "rb");
        if (data == nullptr) {
            report_file_error("cannot read", data_path, error);
            return 1;
        }
        base = std::move(lower_base);
        data_path = base + ".dta";
        lower_case = true;
    }
    const std::string description_path = base + (lower_case ? ".dsc" : ".DSC");
    const std::string output_path = base + ".csv";
    const std::string axis_path = base + (lower_case ? ".xgf" : ".XGF");

    std::FILE* description = open_or_report(description_path, "r", "cannot read");
    if (description == nullptr)
        return 1;
    std::FILE* out = open_or_report(output_path, "w", "cannot write to");
    if (out == nullptr)
        return 1;
    std::unique_ptr<epr_parameters> params(new (std::nothrow) epr_parameters);
    if (!params) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: Error allocating memory\n", program);
        return 1;
    }

    read_epr_parameters(*params, description);
    // A nonlinear abscissa is stored beside the pair; without it the first
    // column would be made up.
    std::FILE* axis = nullptr;
    if (params->xtyp == "IGD") {
        axis = open_or_report(axis_path, "rb", "cannot read");
        if (axis == nullptr)
            return 1;
    }
    long long records = convert(data, *params, out, axis);

    // Success is only reported for a CSV that reached the disk.
    if (int error = finish_output(out); error != 0) {
        report_file_error("cannot write to", output_path, error);
        print_error("*** Conversion Failed ***\n");
        return 1;
    }
    std::fflush(stdout);
    if (records != 0)
        std::fprintf(stderr, "*** Conversion succeeded rows=%lld ***\n", records);
    else
        std::fputs("*** Conversion Failed ***\n", stderr);
    std::fclose(data);
    std::fclose(description);
    if (axis != nullptr)
        std::fclose(axis);
    return 0;
}
