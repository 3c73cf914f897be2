#include "spectrum_run.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "convert.h"
#include "description.h"
#include "platform/file_names.h"
#include "printable.h"
#include "reports.h"

namespace {

const char conversion_failed[] = "*** Conversion Failed ***\n";

void convert_spectrum(const run_settings& settings, const std::string& argument,
                      spectrum_run& run)
{
    // The run starts as a new process would: no byte order from another
    // spectrum, no error number left by another spectrum's files.
    IS_BIG_ENDIAN = 0;
    errno = 0;
    spectrum_paths paths;
    file_handle data = open_data(argument, paths, run.out);
    if (!data) {
        run.status = 1;
        return;
    }
    file_handle description = open_input(paths.description, run.out);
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
        axis.reset(open_file(paths.axis, "rb"));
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
        second_axis = open_input(paths.second_axis, run.out);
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
    write_progress* progress = settings.plan.progress;
    if (progress != nullptr) {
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
    // failure is the one reported: later ones follow from it. A conversion
    // that failed may have written rows before a read of the data failed.
    if (write_error != 0 || records == 0)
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

}  // namespace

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

void show(const std::string& heading, const spectrum_run& run, progress_line& progress)
{
    const auto hold = progress.hold();
    std::fputs(heading.c_str(), stdout);
    std::fwrite(run.out.data(), 1, run.out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(run.err.data(), 1, run.err.size(), stderr);
    std::fflush(stderr);
}
