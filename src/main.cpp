// specrow: converts one BES3T spectrum (NAME.DSC and NAME.DTA) into NAME.csv.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "convert.h"
#include "description.h"
#include "names.h"
#include "reports.h"

namespace {

const char help_text[] =
    "Converts one BES3T EPR spectrum, the pair NAME.DSC and NAME.DTA, into NAME.csv\n"
    "beside them: one line per point, with its field, the g-value of a one-dimensional\n"
    "spectrum and its value in every data record. The argument names either file of\n"
    "the pair or their base name; lower-case pairs (NAME.dsc, NAME.dta) are found too.\n"
    "The manual page specrow(1) tells the rest.\n";

const char conversion_failed[] = "*** Conversion Failed ***\n";

// A report on standard error must not overtake what standard output still holds.
void print_error(const char* text)
{
    std::fflush(stdout);
    std::fputs(text, stderr);
}

// Opens `path` for reading, or reports why not. The error number is taken
// before anything is printed, since printing may change it.
std::FILE* open_input(const std::string& path, const char* mode)
{
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr)
        print_cannot_read(stdout, path, errno);
    return file;
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool stream_is(std::FILE* stream, const struct stat& target)
{
    struct stat status;
    return fstat(fileno(stream), &status) == 0 && same_file(status, target);
}

bool path_is(const std::string& path, const struct stat& target)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && same_file(status, target);
}

// Opening the output truncates it, so a CSV that is a link to an input would
// wipe that input before it is read. Returns the path of the input that
// `output_path` names through any link (data first, then description, then
// axis file), or nullptr. The axis file counts whether or not the description,
// still unread, asks for it. errno is left as it was: the converter's report of
// an incomplete record shows it.
const std::string* input_at_output(const std::string& output_path, std::FILE* data,
                                   const std::string& data_path, std::FILE* description,
                                   const std::string& description_path,
                                   const std::string& axis_path)
{
    const int saved_errno = errno;
    const std::string* input = nullptr;
    if (struct stat output; stat(output_path.c_str(), &output) == 0) {
        if (stream_is(data, output))
            input = &data_path;
        else if (stream_is(description, output))
            input = &description_path;
        else if (path_is(axis_path, output))
            input = &axis_path;
    }
    errno = saved_errno;
    return input;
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

// Empties an output that could not be written completely, so that no partial
// CSV looks like a finished one. A device such as /dev/full cannot be
// truncated; it stays as it is, and that refusal is no news.
void discard_output(int descriptor)
{
    if (descriptor < 0)
        return;
    [[maybe_unused]] const int refused = ftruncate(descriptor, 0);
    close(descriptor);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "specrow";
    if (argc != 2) {
        std::puts("... wrong number of arguments");
        print_usage(stdout, program);
        print_exit_text(stdout);
        return 1;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        print_usage(stdout, program);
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
            print_cannot_read(stdout, data_path, error);
            return 1;
        }
        base = std::move(lower_base);
        data_path = base + ".dta";
        lower_case = true;
    }
    const std::string description_path = base + (lower_case ? ".dsc" : ".DSC");
    const std::string output_path = base + ".csv";
    const std::string axis_path = base + (lower_case ? ".xgf" : ".XGF");

    std::FILE* description = open_input(description_path, "r");
    if (description == nullptr)
        return 1;
    if (const std::string* input = input_at_output(output_path, data, data_path, description,
                                                   description_path, axis_path)) {
        print_same_file(stdout, output_path, *input);
        return 1;
    }
    std::FILE* out = std::fopen(output_path.c_str(), "w");
    if (out == nullptr) {
        print_cannot_write(stdout, output_path, errno);
        return 1;
    }
    std::unique_ptr<epr_parameters> params(new (std::nothrow) epr_parameters);
    if (!params) {
        std::fflush(stdout);
        print_no_memory(stderr, program);
        return 1;
    }

    read_epr_parameters(*params, description);
    // A nonlinear abscissa is stored beside the pair; without it the first
    // column would be made up.
    std::FILE* axis = nullptr;
    if (params->xtyp == "IGD") {
        axis = open_input(axis_path, "rb");
        if (axis == nullptr)
            return 1;
    }
    int write_error = 0;
    long long records = convert(data, *params, out, axis, &write_error);

    // The descriptor outlives the stream so that the CSV can be emptied after
    // the last write stdio attempts, the one in fclose.
    const int output_descriptor = dup(fileno(out));
    const int close_error = finish_output(out);
    // Success is only reported for a CSV that reached the disk. The first
    // failure is the one reported: later ones follow from it.
    if (const int error = write_error != 0 ? write_error : close_error; error != 0) {
        discard_output(output_descriptor);
        print_cannot_write(stdout, output_path, error);
        print_error(conversion_failed);
        return 1;
    }
    if (output_descriptor >= 0)
        close(output_descriptor);
    std::fflush(stdout);
    if (records != 0)
        std::fprintf(stderr, "*** Conversion succeeded rows=%lld ***\n", records);
    else
        std::fputs(conversion_failed, stderr);
    std::fclose(data);
    std::fclose(description);
    if (axis != nullptr)
        std::fclose(axis);
    return 0;
}
