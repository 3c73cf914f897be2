// specrow: converts BES3T spectra (NAME.DSC and NAME.DTA) into NAME.csv.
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
#include "platform/file_place.h"
#include "platform/interrupts.h"
#include "reports.h"

namespace {

const char help_text[] =
    "Converts one BES3T EPR spectrum, the pair NAME.DSC and NAME.DTA, into NAME.csv\n"
    "beside them: one line per point, with its field, the g-value of a one-dimensional\n"
    "spectrum and its value in every data record. The argument names either file of\n"
    "the pair or their base name; lower-case pairs (NAME.dsc, NAME.dta) are found too.\n"
    "The manual page specrow(1) tells the rest.\n";

const char conversion_failed[] = "*** Conversion Failed ***\n";

// What one spectrum's run shows and how it ends: its standard output, its
// standard error (the verdict, or the memory error), its exit status.
struct spectrum_run {
    std::string out;
    std::string err;
    int status = 0;
};

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// Opens `path` for reading, or reports why not. The error number is taken
// before anything is composed, since that may change it.
file_handle open_input(const std::string& path, const char* mode, spectrum_run& run)
{
    file_handle file(std::fopen(path.c_str(), mode));
    if (!file)
        print_cannot_read(run.out, path, errno);
    return file;
}

// The output while it is written: emptied on an interrupt, and emptied when it
// is given up (a failed write, no memory) before it was finished, so that no
// partial CSV looks like a finished one. It is written unbuffered: the
// converter hands it large blocks, and nothing stays in a buffer that a
// failure would leave to be written after the emptying.
class output_file {
public:
    explicit output_file(std::FILE* file) : file_(file)
    {
        std::setvbuf(file_, nullptr, _IONBF, 0);
        slot_ = watch_output(file_);
    }
    ~output_file()
    {
        if (file_ != nullptr)
            discard();
    }
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    std::FILE* get() const { return file_; }

    // Closes the output; returns 0, or the error number of the failure, after
    // which the output is emptied.
    int finish()
    {
        if (std::fflush(file_) != 0 || std::ferror(file_)) {
            const int error = errno != 0 ? errno : EIO;
            discard();
            return error;
        }
        release_output(slot_);
        const int closed = std::fclose(file_);
        file_ = nullptr;
        return closed == 0 ? 0 : errno != 0 ? errno : EIO;
    }

    void discard()
    {
        empty_output(file_);
        release_output(slot_);
        std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::FILE* file_;
    int slot_ = -1;
};

// The files of one spectrum, as the argument names them.
struct spectrum_paths {
    std::string data;
    std::string description;
    std::string output;
    std::string axis;
};

// Opening the output truncates it, so a CSV that leads to an input, through
// any link and also one that does not exist yet (the axis file), would wipe
// that input before it is read. Returns the path of the input the output
// leads to (data first, then description, then axis file), or nullptr. The
// axis file counts whether or not the description asks for it.
const std::string* input_at_output(const spectrum_paths& paths, std::FILE* data,
                                   std::FILE* description)
{
    const file_place output = place_of_path(paths.output);
    if (output == place_of_stream(data))
        return &paths.data;
    if (output == place_of_stream(description))
        return &paths.description;
    if (output == place_of_path(paths.axis))
        return &paths.axis;
    return nullptr;
}

// Converts the spectrum `argument` names: the whole run of a one-argument
// call, with everything it prints kept in the result. The description is read
// and the axis file opened before the output is created, so a run that ends
// at either leaves an existing CSV as it was.
void convert_spectrum(const char* program, const std::string& argument, spectrum_run& run)
{
    // The run starts as a new process would: no byte order from another
    // spectrum, no error number left by another spectrum's files.
    IS_BIG_ENDIAN = 0;
    errno = 0;
    spectrum_paths paths;
    std::string base = base_name(argument);
    paths.data = base + ".DTA";
    bool lower_case = false;
    file_handle data(std::fopen(paths.data.c_str(), "rb"));
    if (!data) {
        const int error = errno;
        // Some instruments and copies write the pair in lower case; it is only
        // looked for where the upper-case data file does not exist at all.
        const std::string lower_base = lower_case_base_name(base);
        if (error == ENOENT)
            data.reset(std::fopen((lower_base + ".dta").c_str(), "rb"));
        if (!data) {
            print_cannot_read(run.out, paths.data, error);
            run.status = 1;
            return;
        }
        // The failed probe must not leave its error number to the reports.
        errno = 0;
        base = lower_base;
        paths.data = base + ".dta";
        lower_case = true;
    }
    paths.description = base + (lower_case ? ".dsc" : ".DSC");
    paths.output = base + ".csv";
    paths.axis = base + (lower_case ? ".xgf" : ".XGF");

    file_handle description = open_input(paths.description, "r", run);
    if (!description) {
        run.status = 1;
        return;
    }
    std::unique_ptr<epr_parameters> params(new (std::nothrow) epr_parameters);
    if (!params) {
        print_no_memory(run.err, program);
        run.status = 1;
        return;
    }
    if (const int error = read_epr_parameters(*params, description.get()); error != 0) {
        print_cannot_read(run.out, paths.description, error);
        run.status = 1;
        return;
    }
    // A nonlinear abscissa is stored beside the pair; without it the first
    // column would be made up.
    file_handle axis;
    if (params->xtyp == "IGD") {
        axis = open_input(paths.axis, "rb", run);
        if (!axis) {
            run.status = 1;
            return;
        }
    }
    if (const std::string* input = input_at_output(paths, data.get(), description.get())) {
        print_same_file(run.out, paths.output, *input);
        run.status = 1;
        return;
    }
    std::FILE* created = std::fopen(paths.output.c_str(), "w");
    if (created == nullptr) {
        print_cannot_write(run.out, paths.output, errno);
        run.status = 1;
        return;
    }
    output_file out(created);
    int write_error = 0;
    const long long records =
        convert(data.get(), *params, out.get(), run.out, axis.get(), &write_error);

    // Success is only reported for a CSV that reached the disk. The first
    // failure is the one reported: later ones follow from it.
    if (write_error != 0)
        out.discard();
    else
        write_error = out.finish();
    if (write_error != 0) {
        print_cannot_write(run.out, paths.output, write_error);
        run.err += conversion_failed;
        run.status = 1;
        return;
    }
    if (records != 0)
        append_format(run.err, "*** Conversion succeeded rows=%lld ***\n", records);
    else
        run.err += conversion_failed;
}

// Writes a run's texts: what it wrote to standard output before its standard
// error, as a run that printed as it went would show them in one log.
void show(const spectrum_run& run)
{
    std::fwrite(run.out.data(), 1, run.out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(run.err.data(), 1, run.err.size(), stderr);
    std::fflush(stderr);
}

int run_one(const char* program, const char* argument)
{
    spectrum_run run;
    try {
        convert_spectrum(program, argument, run);
    } catch (const std::bad_alloc&) {
        // A description or a report too large for memory: the output, if it
        // was created, has been emptied on the way out.
        run.err.clear();
        std::fflush(stdout);
        std::string text;
        try {
            print_no_memory(text, program);
        } catch (const std::bad_alloc&) {
            text = "specrow: Error allocating memory\n";
        }
        std::fputs(run.out.c_str(), stdout);
        std::fflush(stdout);
        std::fputs(text.c_str(), stderr);
        return 1;
    }
    show(run);
    return run.status;
}

}  // namespace

int main(int argc, char** argv)
{
    catch_interrupts();
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "specrow";
    std::string text;
    if (argc != 2) {
        text = "... wrong number of arguments\n";
        print_usage(text, program);
        print_exit_text(text);
        std::fputs(text.c_str(), stdout);
        return 1;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        print_usage(text, program);
        text += help_text;
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("specrow %s\n", SPECROW_VERSION);
        return 0;
    }
    return run_one(program, argv[1]);
}
