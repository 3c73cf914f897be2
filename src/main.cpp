// specrow: converts BES3T spectra (NAME.DSC and NAME.DTA) into NAME.csv.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert.h"
#include "description.h"
#include "in_order.h"
#include "names.h"
#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/file_reading.h"
#include "platform/interrupts.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "printable.h"
#include "progress.h"
#include "reports.h"

namespace {

const char help_text[] =
    "Converts one BES3T EPR spectrum, the pair NAME.DSC and NAME.DTA, into NAME.csv\n"
    "beside them: one line per point, with its field, the g-value of a one-dimensional\n"
    "spectrum and its value in every data record. The argument names either file of\n"
    "the pair or their base name; lower-case pairs (NAME.dsc, NAME.dta) are found too.\n"
    "Several names may be given (specrow *.DSC): each spectrum is converted as if\n"
    "alone, several at once, and its messages follow a line \"==> NAME <==\".\n"
    "Options, before the names:\n"
    "  --header     begin the CSV with a line of column titles: names, units and the\n"
    "               second axis of a two-dimensional spectrum (from NAME.YGF for\n"
    "               YTYP IGD)\n"
    "  --even-axis  when NAME.XGF does not exist, compute the field from XMIN and XWID\n"
    "The manual page specrow(1) tells the rest.\n";

const char conversion_failed[] = "*** Conversion Failed ***\n";

// What one spectrum's run shows and how it ends: its standard output, its
// standard error (the verdict, or the memory error), its exit status.
struct spectrum_run {
    std::string out;
    std::string err;
    int status = 0;
    bool converted = false;  // the verdict was "Conversion succeeded"
};

// The inputs of every spectrum of a run, by the place each leads to, with the
// path that names it first: no spectrum's output may land on another's input.
using input_places = std::unordered_map<file_place, std::string, file_place_hash>;

// The options of a run, the same for each of its spectra.
struct run_options {
    bool header = false;     // --header: the CSV begins with the title line
    bool even_axis = false;  // --even-axis: a missing NAME.XGF gives the even field
};

// What a spectrum's run takes besides its name.
struct run_settings {
    const char* program = "specrow";
    const input_places* inputs = nullptr;  // of a run of several spectra
    batch_plan plan;  // the converter's choice by default
    run_options options;
};

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// A directory opens for reading like a file on Linux and macOS and fails only
// at its first read, after the output was created: it is refused at once
// instead (errno EISDIR), as an input that cannot be read.
void refuse_directory(file_handle& file)
{
    if (file && is_directory(file.get())) {
        file.reset();
        errno = EISDIR;
    }
}

// Opens `path` for reading, or reports why not. The error number is taken
// before anything is composed, since that may change it.
file_handle open_input(const std::string& path, const char* mode, spectrum_run& run)
{
    file_handle file(open_file(path, mode));
    refuse_directory(file);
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

    // Closes the output; returns 0, or the error number of the failure. A
    // write that failed empties it first; a failure of the close itself comes
    // too late for that.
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
    std::string second_axis;
};

// The data file found sets the case of the other names.
spectrum_paths paths_of(const std::string& base, bool lower_case)
{
    return {base + (lower_case ? ".dta" : ".DTA"), base + (lower_case ? ".dsc" : ".DSC"),
            base + ".csv", base + (lower_case ? ".xgf" : ".XGF"),
            base + (lower_case ? ".ygf" : ".YGF")};
}

// Opening the output truncates it, so a CSV that leads to an input, through
// any link and also one that does not exist yet (the axis file), would wipe
// that input before it is read. Returns the path of the input the output
// leads to (data first, then description, then axis file, then with
// `header` the second axis file, then the inputs of the other spectra of the
// run), or nullptr. The axis files count whether or not the description asks
// for them.
const std::string* input_at_output(const spectrum_paths& paths, std::FILE* data,
                                   std::FILE* description, bool header,
                                   const input_places* inputs)
{
    const file_place output = place_of_path(paths.output);
    if (output == place_of_stream(data))
        return &paths.data;
    if (output == place_of_stream(description))
        return &paths.description;
    if (output == place_of_path(paths.axis))
        return &paths.axis;
    if (header && output == place_of_path(paths.second_axis))
        return &paths.second_axis;
    if (inputs != nullptr && output.known) {
        if (const auto found = inputs->find(output); found != inputs->end())
            return &found->second;
    }
    return nullptr;
}

// Converts the spectrum `argument` names: the whole run of a one-argument
// call, with everything it prints kept in the result. The description is read
// and the axis file opened before the output is created, so a run that ends
// at either leaves an existing CSV as it was.
void convert_spectrum(const run_settings& settings, const std::string& argument,
                      spectrum_run& run)
{
    // The run starts as a new process would: no byte order from another
    // spectrum, no error number left by another spectrum's files.
    IS_BIG_ENDIAN = 0;
    errno = 0;
    std::string base = base_name(argument);
    spectrum_paths paths = paths_of(base, false);
    file_handle data(open_file(paths.data, "rb"));
    refuse_directory(data);
    if (!data) {
        const int error = errno;
        // Some instruments and copies write the pair in lower case; it is only
        // looked for where the upper-case data file does not exist at all.
        const std::string lower_base = lower_case_base_name(base);
        if (error == ENOENT) {
            data.reset(open_file(lower_base + ".dta", "rb"));
            refuse_directory(data);
        }
        if (!data) {
            print_cannot_read(run.out, paths.data, error);
            run.status = 1;
            return;
        }
        // The failed probe must not leave its error number to the reports.
        errno = 0;
        paths = paths_of(lower_base, true);
    }

    file_handle description = open_input(paths.description, "rb", run);
    if (!description) {
        run.status = 1;
        return;
    }
    std::unique_ptr<epr_parameters> params(new (std::nothrow) epr_parameters);
    if (!params) {
        print_no_memory(run.err, settings.program);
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
        const int saved_errno = errno;
        axis.reset(std::fopen(paths.axis.c_str(), "rb"));
        refuse_directory(axis);
        if (!axis) {
            const int error = errno;
            // Only an axis file that is not there at all may be replaced by the
            // even field the user asked for; one that exists stays unread only
            // for a reason the user must see.
            if (!settings.options.even_axis || error != ENOENT) {
                print_cannot_read(run.out, paths.axis, error);
                run.status = 1;
                return;
            }
            print_no_axis_file(run.out, paths.axis);
            // The run goes on as for an even axis, whose incomplete-record
            // report shows no error of a file that was never there.
            errno = saved_errno;
        }
    }
    // The second axis file is read only where it titles the columns: a
    // one-dimensional spectrum has no second axis, and a YPTS below 1 leaves
    // the titles of the records empty.
    file_handle second_axis;
    if (settings.options.header && params->ypts > 0 && params->ytyp == "IGD") {
        second_axis = open_input(paths.second_axis, "rb", run);
        if (!second_axis) {
            run.status = 1;
            return;
        }
    }
    if (const std::string* input = input_at_output(paths, data.get(), description.get(),
                                                   settings.options.header, settings.inputs)) {
        print_same_file(run.out, paths.output, *input);
        run.status = 1;
        return;
    }
    std::FILE* created = open_file(paths.output, "wb");
    if (created == nullptr) {
        print_cannot_write(run.out, paths.output, errno);
        run.status = 1;
        return;
    }
    output_file out(created);
    if (write_progress* progress = settings.plan.progress) {
        progress->total = 0;
        progress->done = 0;
        std::lock_guard<std::mutex> guard(progress->lock);
        progress->what = printable(paths.output);
    }
    int write_error = 0;
    const title_request titles{.wanted = settings.options.header,
                               .second_axis = second_axis.get()};
    const long long records = convert(data.get(), *params, out.get(), run.out, axis.get(),
                                      &write_error, settings.plan, titles);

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
    run.converted = records != 0;
    if (records != 0)
        append_format(run.err, "*** Conversion succeeded rows=%lld ***\n", records);
    else
        run.err += conversion_failed;
}

// The run of one spectrum, whatever happens in it: a description or a report
// too large for memory ends it with the memory error (an output already
// created has been emptied on the way out).
// The memory error of `program`; where even its text finds no memory, the
// tool's own name stands in for the invocation name.
std::string no_memory_report(const char* program)
{
    std::string text;
    try {
        print_no_memory(text, program);
    } catch (const std::bad_alloc&) {
        text = "specrow: Error allocating memory\n";
    }
    return text;
}

spectrum_run run_spectrum(const run_settings& settings, const std::string& argument)
{
    spectrum_run run;
    try {
        convert_spectrum(settings, argument, run);
    } catch (const std::bad_alloc&) {
        run.err = no_memory_report(settings.program);
        run.status = 1;
        run.converted = false;
    }
    return run;
}

// Writes a run's texts: what it wrote to standard output before its standard
// error, as a run that printed as it went would show them in one log.
void show(const std::string& heading, const spectrum_run& run, progress_line& progress)
{
    const auto hold = progress.hold();
    std::fputs(heading.c_str(), stdout);
    std::fwrite(run.out.data(), 1, run.out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(run.err.data(), 1, run.err.size(), stderr);
    std::fflush(stderr);
}

// A spectrum of a run of several, as the first look at its files finds it.
struct planned_spectrum {
    file_place output;
    bool alone = false;     // large enough to be converted on every CPU, by itself
    std::size_t after = 0;  // the earlier argument with the same output, or its own index
};

// Data files from this size on are converted in batches on every CPU.
constexpr long long alone_min_bytes = 1 << 20;

// Looks at the files of every argument before anything is written: where each
// output lands, which inputs there are, which spectra are large, and which
// arguments name the same spectrum. The pair is chosen as the run will choose
// it (the lower-case one only where the upper-case data file does not exist).
std::vector<planned_spectrum> plan_spectra(char** names, std::size_t count, bool header,
                                           input_places& inputs)
{
    std::vector<planned_spectrum> plans(count);
    std::unordered_map<file_place, std::size_t, file_place_hash> outputs;
    const auto add_input = [&](const std::string& path, const file_place& place) {
        if (place.known)
            inputs.emplace(place, path);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::string base = base_name(names[i]);
        spectrum_paths paths = paths_of(base, false);
        long long data_bytes = 0;
        if (file_missing(paths.data, data_bytes)) {
            const spectrum_paths lower = paths_of(lower_case_base_name(base), true);
            if (!file_missing(lower.data, data_bytes))
                paths = lower;
        }
        add_input(paths.data, place_of_path(paths.data));
        add_input(paths.description, place_of_path(paths.description));
        add_input(paths.axis, place_of_path(paths.axis));
        if (header)
            add_input(paths.second_axis, place_of_path(paths.second_axis));
        planned_spectrum& plan = plans[i];
        plan.output = place_of_path(paths.output);
        plan.alone = data_bytes >= alone_min_bytes;
        plan.after = i;
        if (plan.output.known) {
            const auto [previous, first] = outputs.try_emplace(plan.output, i);
            if (!first) {
                plan.after = previous->second;
                previous->second = i;
            }
        }
    }
    return plans;
}

// Converts every spectrum `names` holds, several at once, and shows each
// one's texts in the order of the names, each after a "==> NAME <==" line.
// Returns 1 when any spectrum's own run would have, otherwise 0.
int run_several(const char* program, const run_options& options, char** names,
                std::size_t count)
{
    input_places inputs;
    const std::vector<planned_spectrum> plans =
        plan_spectra(names, count, options.header, inputs);
    std::vector<spectrum_run> runs(count);
    std::size_t converted = 0;
    int status = 0;

    // Spectra converted side by side take one thread each; a large one, run
    // alone, shows how far its CSV has come.
    write_progress large_progress;
    const run_settings small{program, &inputs, batch_plan{.rows_per_batch = 0, .workers = 1},
                             options};
    const run_settings large{program, &inputs, batch_plan{.progress = &large_progress},
                             options};
    in_order_tasks tasks;
    tasks.count = count;
    tasks.run = [&](std::size_t i) {
        runs[i] = run_spectrum(plans[i].alone ? large : small, names[i]);
    };
    std::atomic<std::size_t> shown{0};
    progress_line progress(is_terminal(stderr) ? stderr : nullptr, [&] {
        std::string text = "specrow: " + std::to_string(shown) + " of " + std::to_string(count) +
                           " spectra";
        if (const std::string large_text = progress_text(large_progress); !large_text.empty())
            text += ", " + large_text.substr(std::strlen("specrow: "));
        return text;
    });
    tasks.show = [&](std::size_t i) {
        spectrum_run& run = runs[i];
        std::string heading;
        print_spectrum_heading(heading, names[i]);
        show(heading, run, progress);
        converted += run.converted;
        status |= run.status;
        run = spectrum_run();
        shown = i + 1;
    };
    tasks.alone = [&](std::size_t i) { return plans[i].alone; };
    tasks.after = [&](std::size_t i) { return plans[i].after; };
    // The spectra's outputs are written on several threads from here on.
    take_interrupts_on_their_own_thread();
    run_in_order(tasks, worker_count(usable_cpus()));

    const auto hold = progress.hold();
    std::fprintf(stderr, "*** %zu of %zu spectra converted ***\n", converted, count);
    return status;
}

// The run as main starts it, once interrupts are caught.
int run(const char* program, int argc, char** argv)
{
    // The options come first; every argument after them is a name, so a pair
    // called --header is ./--header.
    run_options options;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--header") == 0)
            options.header = true;
        else if (std::strcmp(argv[first], "--even-axis") == 0)
            options.even_axis = true;
        else
            break;
    }
    std::string text;
    if (first >= argc) {
        text = "... wrong number of arguments\n";
        print_usage(text, program);
        print_exit_text(text);
        std::fputs(text.c_str(), stdout);
        return 1;
    }
    char** const names = argv + first;
    const std::size_t count = static_cast<std::size_t>(argc - first);
    // Among several names, --help and --version are names like any other.
    if (count > 1)
        return run_several(program, options, names, count);
    if (std::strcmp(names[0], "--help") == 0) {
        print_usage(text, program);
        text += help_text;
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (std::strcmp(names[0], "--version") == 0) {
        std::printf("specrow %s\n", SPECROW_VERSION);
        return 0;
    }
    write_progress written;
    run_settings settings;
    settings.program = program;
    settings.plan.progress = &written;
    settings.options = options;
    progress_line progress(is_terminal(stderr) ? stderr : nullptr,
                           [&] { return progress_text(written); });
    const spectrum_run run = run_spectrum(settings, names[0]);
    show(std::string(), run, progress);
    return run.status;
}
}  // namespace

int main(int argc, char** argv)
{
    binary_standard_streams();
    argv = command_line_names(argc, argv);
    catch_interrupts();
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "specrow";
    int status = 1;
    try {
        status = run(program, argc, argv);
    } catch (const std::bad_alloc&) {
        // No memory for the list of a run of several: each spectrum's own run
        // catches its own.
        std::fflush(stdout);
        std::fputs(no_memory_report(program).c_str(), stderr);
    }
    stop_taking_interrupts();
    return status;
}
