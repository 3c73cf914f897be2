#include "cli/spectrum_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "cli/reports.h"
#include "formats/format.h"
#include "formats/input.h"
#include "formats/values.h"
#include "messages/printable.h"
#include "output/convert.h"
#include "output/metadata.h"
#include "output/titles.h"
#include "platform/file_names.h"
#include "platform/file_reading.h"
#include "platform/interrupts.h"

namespace {

// The columns as the options ask for them; a unit asked for an abscissa that
// is no field is reported, and the column kept.
column_style style_of(const run_options& options, const epr_parameters& params,
                      const std::string& description_path, std::string& out)
{
    column_style style;
    style.exact = options.exact;
    style.no_g = without_g(options.g, params);
    if (options.field_unit.empty())
        return style;
    if (!field_scale(params.xuni, options.field_unit, style.field_multiply, style.field_divide)) {
        print_not_a_field_unit(out, description_path, params.xuni);
        return style;
    }
    style.field_unit = options.field_unit;
    return style;
}

// The records the description declares, 0 where it declares none: those of
// an ESP or WinEPR pair, or YPTS (times ZPTS where given) of a BES3T set.
long long declared_records(const epr_parameters& params)
{
    if (params.records > 0)
        return params.records;
    if (params.ypts < 1)
        return 0;
    return static_cast<long long>(params.ypts) * (params.zpts > 0 ? params.zpts : 1);
}

void give_verdict(long long records, const epr_parameters& params,
                  const std::string& data_path, const run_options& options, spectrum_run& run)
{
    run.converted = records != 0;
    if (records != 0) {
        // What was converted stays: only the status tells a script that the
        // data file is shorter than its description.
        if (const long long declared = declared_records(params);
            options.strict && records < declared) {
            append_format(run.out, "... %s: fewer records than declared (%lld of %lld records)\n",
                          printable(data_path).c_str(), records, declared);
            run.status = 1;
        }
        append_format(run.err, "*** Conversion succeeded rows=%lld ***\n", records);
        return;
    }
    print_conversion_failed(run.err);
    if (options.strict)
        run.status = 1;
}

// The CSV into standard output, which the run neither created nor may empty:
// a pipe or a file the shell made keeps what was written.
void write_to_stdout(const run_settings& settings, const std::string& data_path,
                     const spectrum_values& values, const epr_parameters& params,
                     const column_style& style, spectrum_run& run)
{
    int write_error = 0;
    const long long records = convert(values, params, stdout, run.out, &write_error,
                                      settings.plan, settings.options.header, style);
    if (write_error == 0 && std::fflush(stdout) != 0)
        write_error = errno != 0 ? errno : EIO;
    // A reader that went away (specrow -c x | head) wants nothing more.
    if (write_error == EPIPE) {
        run.status = 1;
        return;
    }
    if (write_error != 0) {
        print_cannot_write(run.out, "standard output", write_error);
        print_conversion_failed(run.err);
        run.status = 1;
        return;
    }
    give_verdict(records, params, data_path, settings.options, run);
}

// What the sidecar is made of besides the converter's digests: the
// description as it was read, and what became of the axis files.
struct sidecar_inputs {
    read_copy description;
    input_digest data;  // of the data file, where its reader read it whole
    int description_error = 0;  // of the read of its rest
    bool axis = false;          // the axis files opened, and read by the converter
    bool second_axis = false;
    std::vector<missing_file> missing;
    int second_axis_error = 0;  // why a second axis file that exists was not opened
};

// The sidecar's text into the temporary file, as it is made.
int write_piece(std::string_view text, void* context)
{
    std::FILE* file = static_cast<std::FILE*>(context);
    if (std::fwrite(text.data(), 1, text.size(), file) == text.size())
        return 0;
    return errno != 0 ? errno : EIO;
}

int write_contents(std::FILE* file, void* context)
{
    try {
        return write_sidecar_json(*static_cast<const sidecar_contents*>(context),
                                  text_sink{write_piece, file});
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

// What became of a sidecar, reported after the verdict of its CSV: nothing,
// a source that could not be read (`unread`), or the sidecar not written.
struct sidecar_outcome {
    const std::string* unread = nullptr;
    int error = 0;
};

// The digest of a source, or false with the outcome that it could not be read.
bool add_source(sidecar_contents& contents, const char* role, const std::string& path,
                const input_digest& digest, sidecar_outcome& outcome)
{
    if (!digest.taken || digest.error != 0) {
        outcome = {&path, digest.taken ? digest.error : EIO};
        return false;
    }
    contents.sources.push_back({role, path, digest.bytes, digest.digest});
    return true;
}

// Where the sidecar's columns find a two-dimensional spectrum's second axis.
void choose_second_axis(const sidecar_inputs& inputs, const format_values& values,
                        input_digests& digests, sidecar_contents& contents)
{
    const epr_parameters& params = contents.params;
    if (params.ypts <= 0)
        return;
    // One binary64 per record, as the reader holds them.
    if (!values.second_axis.empty() &&
        choose_format("D", false, contents.stored.stored) &&
        values.second_axis.size() / contents.stored.stored.value_bytes >=
            static_cast<std::size_t>(params.ypts)) {
        contents.second = second_axis_from::stored;
        contents.stored.values = values.second_axis.data();
        return;
    }
    if (inputs.second_axis) {
        // Values in a format that is not converted, or fewer than YPTS of them,
        // title no record.
        const bool known =
            choose_format(params.yfmt, params.big_endian, contents.stored.stored) &&
            digests.second_axis_values.size / contents.stored.stored.value_bytes >=
                static_cast<std::size_t>(params.ypts);
        contents.second = known ? second_axis_from::stored : second_axis_from::none;
        contents.stored.values = digests.second_axis_values.block.get();
        return;
    }
    for (const missing_file& file : contents.missing) {
        if (file.role == "second_axis" && !file.even)
            contents.second = second_axis_from::none;
    }
}

// Writes NAME.json for a spectrum whose CSV was written, `before` the last
// step before its name is taken (replace_with_text). A source that could not
// be read, or a sidecar that cannot be written, is left in `outcome`; an old
// sidecar then stays. Throws bad_alloc where there is no memory.
void write_sidecar(const resolved_spectrum& spectrum, std::FILE* data, sidecar_inputs& inputs,
                   input_digests& digests, const epr_parameters& params,
                   const format_values& values, const column_style& style, long long records,
                   const replace_step& before, sidecar_outcome& outcome)
{
    const format_files& paths = spectrum.files;
    sidecar_contents contents;
    print_version(contents.software);
    contents.software.pop_back();  // its line feed
    contents.params = params;
    contents.records = records;
    contents.no_g = style.no_g;
    contents.exact = style.exact;
    contents.field_unit = std::string(style.field_unit);
    contents.missing = std::move(inputs.missing);
    if (inputs.description_error != 0 && !paths.description.empty()) {
        outcome = {&paths.description, inputs.description_error};
        return;
    }
    if (inputs.description.lost)
        throw std::bad_alloc();
    const std::string& description = inputs.description.bytes;
    input_digest description_digest;
    description_digest.taken = true;
    {
        sha256 hash;
        description_digest.bytes = description.size();
        if (!hash.valid() ||
            !hash.add(reinterpret_cast<const unsigned char*>(description.data()),
                      description.size()) ||
            !hash.finish(description_digest.digest))
            description_digest.error = EIO;
    }
    // Values a reader holds were not read by the converter: the reader's
    // digest of the data file it read, or where it took them from the
    // description's file, that one's.
    if (!digests.data.taken)
        digests.data = inputs.data.taken ? inputs.data
                       : inputs.description.whole && paths.data == paths.description
                           ? description_digest
                           : digest_of({.file = data, .file_end = UINT64_MAX});
    if ((!paths.description.empty() &&
         !add_source(contents, "description", paths.description, description_digest, outcome)) ||
        !add_source(contents, "data", paths.data, digests.data, outcome) ||
        (inputs.axis && !add_source(contents, "axis", paths.axis, digests.axis, outcome)) ||
        (inputs.second_axis &&
         !add_source(contents, "second_axis", paths.second_axis, digests.second_axis, outcome)))
        return;
    if (inputs.second_axis_error != 0) {
        outcome = {&paths.second_axis, inputs.second_axis_error};
        return;
    }
    contents.keywords = spectrum.format->keyword_groups != nullptr
                            ? spectrum.format->keyword_groups(description)
                            : values.keywords;
    choose_second_axis(inputs, values, digests, contents);
    outcome.error = replace_with_text(spectrum.metadata, write_contents, &contents, before);
}

// The CSV finished as the last step of its sidecar's, or after it.
struct csv_finish {
    output_file* out = nullptr;
    bool done = false;
    int error = 0;
};

int finish_csv(void* context)
{
    csv_finish& finish = *static_cast<csv_finish*>(context);
    finish.done = true;
    finish.error = finish.out->finish();
    return finish.error;
}

// Finishes the CSV and writes its sidecar; returns the CSV's error number, or
// 0. The sidecar is sent to the disk under its temporary name before the CSV
// is closed, and takes its name once the CSV is finished, in one step that an
// interrupt waits for. So its sync waits for nothing of the CSV: the close of
// a CSV that was emptied starts writing back all of its rows (ext4), and a
// sync after it waited for them, 20 ms on 4096 x 4096 (the journal's commit,
// in its ordered mode, for the data of the blocks allocated; without a
// journal, the disk's flush of its cache). A CSV that cannot be finished
// leaves an old sidecar as it was. The report of a sidecar that finds no
// memory must find room itself, in `report`.
int finish_with_sidecar(output_file& out, const resolved_spectrum& spectrum, std::FILE* data,
                        sidecar_inputs& inputs, input_digests& digests,
                        const epr_parameters& params, const format_values& values,
                        const column_style& style, long long records, std::string& report,
                        sidecar_outcome& outcome)
{
    csv_finish finish{&out};
    try {
        report.reserve(report.size() + 256 + 2 * spectrum.metadata.size());
        write_sidecar(spectrum, data, inputs, digests, params, values, style, records,
                      {finish_csv, &finish}, outcome);
    } catch (const std::bad_alloc&) {
        outcome = {nullptr, ENOMEM};
    }
    return finish.done ? finish.error : out.finish();
}

void convert_spectrum(const run_settings& settings, const resolved_spectrum& spectrum,
                      spectrum_run& run)
{
    // The run starts as a new process would: no error number left by another
    // spectrum's files.
    errno = 0;
    const run_options& options = settings.options;
    const format_files& paths = spectrum.files;
    file_handle data = open_data(spectrum, options.recursive, run.out);
    if (!data) {
        run.status = 1;
        return;
    }
    // A format of one file (and a SpecMan .d01 without its .exp) has no
    // description to open.
    file_handle description;
    if (!paths.description.empty()) {
        description = open_input(paths.description, run.out);
        if (!description) {
            run.status = 1;
            return;
        }
    }
    std::unique_ptr<epr_parameters> params(new (std::nothrow) epr_parameters);
    if (!params) {
        print_no_memory(run.err, settings.program);
        run.status = 1;
        return;
    }
    // The sidecar hashes the description's bytes as the reader takes them, and
    // the rest of them at once: a converter may stop at its first empty line.
    std::unique_ptr<sidecar_inputs> sidecar;
    if (options.metadata)
        sidecar = std::make_unique<sidecar_inputs>();
    format_values values;
    const format_inputs inputs{data.get(), description.get(), &paths, options.header,
                               options.curve, sidecar ? &sidecar->description : nullptr,
                               sidecar ? &sidecar->data : nullptr};
    // The description may be a FIFO whose writer takes its time.
    if (const blocking_wait wait; !spectrum.format->read(inputs, *params, values, run.out)) {
        run.status = 1;
        return;
    }
    if (sidecar && description && !sidecar->description.whole) {
        const blocking_wait wait;
        sidecar->description_error = keep_rest(description.get(), sidecar->description);
    }
    // The frequency the user gives is for a spectrum whose files give none.
    if (options.mw_frequency > 0.0) {
        if (params->mwfq != 0.0)
            print_frequency_given(
                run.out, paths.description.empty() ? paths.data : paths.description, params->mwfq);
        else
            params->mwfq = options.mw_frequency;
    }
    const column_style style = style_of(
        options, *params, paths.description.empty() ? paths.data : paths.description, run.out);
    // A nonlinear abscissa is stored beside the pair; without it the first
    // column would be made up.
    file_handle axis;
    if (params->xtyp == "IGD" && values.abscissa.empty()) {
        const int saved_errno = errno;
        axis.reset(open_file(paths.axis, "rb"));
        refuse_directory(axis);
        if (!axis) {
            const int error = errno;
            // Only an axis file that is not there at all may be replaced by the
            // even field the user asked for; one that exists stays unread only
            // for a reason the user must see.
            if (!settings.options.even_axis || error != ENOENT) {
                if (error == ENOENT)
                    print_missing_axis_file(run.out, paths.axis, false);
                else
                    print_cannot_read(run.out, paths.axis, error);
                run.status = 1;
                return;
            }
            print_no_axis_file(run.out, paths.axis);
            if (sidecar)
                sidecar->missing.push_back({"axis", paths.axis, true});
            // The run goes on as for an even axis, whose incomplete-record
            // report shows no error of a file that was never there.
            errno = saved_errno;
        }
    }
    // The second axis file is read where it titles the columns, of the CSV or
    // of its sidecar: a one-dimensional spectrum has no second axis, and a YPTS
    // below 1 leaves the titles of the records empty.
    file_handle second_axis;
    if ((options.header || options.metadata) && params->ypts > 0 && params->ytyp == "IGD") {
        const int saved_errno = errno;
        second_axis.reset(open_file(paths.second_axis, "rb"));
        refuse_directory(second_axis);
        if (!second_axis) {
            const int error = errno;
            // As for the first axis: only a file that is not there at all. The
            // sidecar alone never changes which CSVs are written: it says how
            // its columns are titled instead, or after the CSV that it cannot
            // be written.
            if (options.even_axis && error == ENOENT) {
                print_no_second_axis_file(run.out, paths.second_axis);
                if (sidecar)
                    sidecar->missing.push_back({"second_axis", paths.second_axis, true});
            } else if (!options.header && error == ENOENT) {
                print_no_second_axis_for_sidecar(run.out, paths.second_axis);
                sidecar->missing.push_back({"second_axis", paths.second_axis, false});
            } else if (!options.header) {
                sidecar->second_axis_error = error;
            } else {
                if (error == ENOENT)
                    print_missing_axis_file(run.out, paths.second_axis, true);
                else
                    print_cannot_read(run.out, paths.second_axis, error);
                run.status = 1;
                return;
            }
            errno = saved_errno;
        }
    }
    spectrum_values stored;
    stored.data = values.held ? memory_source(values.bytes.data(), values.bytes.size())
                              : file_source_at(data.get(), values.data_start);
    if (axis)
        stored.axis = file_source(axis.get());
    if (!values.abscissa.empty())
        stored.abscissa = values.abscissa.data();
    if (second_axis)
        stored.second_axis = file_source(second_axis.get());
    if (!values.second_axis.empty())
        stored.second_axis = memory_source(values.second_axis.data(), values.second_axis.size());
    if (options.to_stdout) {
        write_to_stdout(settings, paths.data, stored, *params, style, run);
        return;
    }
    // The digest of data read in blocks begins before the CSV is created.
    std::unique_ptr<input_digests> digests;
    if (sidecar) {
        digests = std::make_unique<input_digests>();
        sidecar->axis = axis != nullptr;
        sidecar->second_axis = second_axis != nullptr;
        start_data_digest(stored, *params, settings.plan, *digests);
    }

    // The second axis file is an input wherever it is read.
    const bool second_axis_read = options.header || options.metadata;
    if (const std::string* input = input_at_output(spectrum, data.get(), description.get(),
                                                   second_axis_read, settings.inputs)) {
        print_same_file(run.out, spectrum.output, *input);
        run.status = 1;
        return;
    }
    // The sidecar replaces a link, not what it leads to; one that leads to an
    // input is refused all the same, before anything is written.
    if (options.metadata) {
        if (const std::string* input =
                input_at_path(spectrum.metadata, spectrum, data.get(), description.get(), true,
                              settings.inputs)) {
            print_same_file(run.out, spectrum.metadata, *input);
            run.status = 1;
            return;
        }
    }
    std::FILE* created = open_output_file(spectrum.output);
    if (created == nullptr) {
        print_cannot_write(run.out, spectrum.output, errno);
        run.status = 1;
        return;
    }
    // The name was checked, the file opened is what is emptied: a link put
    // in the place of the name meanwhile must not empty an input.
    if (const std::string* input = input_at_stream(created, spectrum, data.get(),
                                                   description.get(), second_axis_read,
                                                   settings.inputs)) {
        std::fclose(created);
        print_same_file(run.out, spectrum.output, *input);
        run.status = 1;
        return;
    }
    if (const int error = empty_opened_file(created); error != 0) {
        std::fclose(created);
        print_cannot_write(run.out, spectrum.output, error);
        run.status = 1;
        return;
    }
    output_file out(created);
    write_progress* progress = settings.plan.progress;
    if (progress != nullptr) {
        progress->total = 0;
        progress->done = 0;
        std::lock_guard<std::mutex> guard(progress->lock);
        progress->what = printable(spectrum.output);
    }
    int write_error = 0;
    const long long records = convert(stored, *params, out.get(), run.out, &write_error,
                                      settings.plan, options.header, style, digests.get());

    // Success is only reported for a CSV that reached the disk. The first
    // failure is the one reported: later ones follow from it. A conversion
    // that failed may have written rows before a read of the data failed.
    sidecar_outcome sidecar_written;
    if (write_error != 0 || records == 0)
        out.discard();
    else if (sidecar)
        write_error = finish_with_sidecar(out, spectrum, data.get(), *sidecar, *digests, *params,
                                          values, style, records, run.out, sidecar_written);
    else
        write_error = out.finish();
    if (write_error != 0) {
        print_cannot_write(run.out, spectrum.output, write_error);
        print_conversion_failed(run.err);
        run.status = 1;
        return;
    }
    give_verdict(records, *params, paths.data, options, run);
    if (!sidecar || records == 0)
        return;
    if (sidecar_written.unread != nullptr) {
        print_cannot_read(run.out, *sidecar_written.unread, sidecar_written.error);
        run.status = 1;
    } else if (sidecar_written.error != 0) {
        print_cannot_write(run.out, spectrum.metadata, sidecar_written.error);
        run.status = 1;
    }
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

spectrum_run run_spectrum(const run_settings& settings, const resolved_spectrum& spectrum)
{
    spectrum_run run;
    try {
        convert_spectrum(settings, spectrum, run);
    } catch (const std::bad_alloc&) {
        run.err = no_memory_report(settings.program);
        run.status = 1;
        run.converted = false;
    }
    return run;
}

void show(const std::string& heading, const spectrum_run& run, const run_options& options,
          progress_line& progress)
{
    if (options.quiet && run.converted && run.out.empty())
        return;
    // With the CSV on standard output, the reports go before the verdict on
    // standard error.
    std::FILE* reports = options.to_stdout ? stderr : stdout;
    const auto hold = progress.hold();
    // A reader of the reports that stalls must not hold an interrupt back.
    const blocking_wait wait;
    std::fputs(heading.c_str(), reports);
    std::fwrite(run.out.data(), 1, run.out.size(), reports);
    std::fflush(reports);
    std::fwrite(run.err.data(), 1, run.err.size(), stderr);
    std::fflush(stderr);
}
