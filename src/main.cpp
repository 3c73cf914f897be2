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

    const std::string base = base_name(argv[1]);
    const std::string data_path = base + ".DTA";
    const std::string description_path = base + ".DSC";
    const std::string output_path = base + ".csv";

    std::FILE* data = open_or_report(data_path, "rb", "cannot read");
    if (data == nullptr)
        return 1;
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
    long long records = convert(data, *params, out);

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
    return 0;
}
