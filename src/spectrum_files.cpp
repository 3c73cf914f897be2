#include "spectrum_files.h"

#include <cerrno>

#include "names.h"
#include "platform/file_names.h"
#include "platform/interrupts.h"
#include "reports.h"

namespace {

// The data file found sets the case of the other names.
spectrum_paths paths_of(const std::string& base, bool lower_case)
{
    return {spectrum_format::bes3t,
            base + (lower_case ? ".dta" : ".DTA"),
            base + (lower_case ? ".dsc" : ".DSC"),
            base + ".csv",
            base + (lower_case ? ".xgf" : ".XGF"),
            base + (lower_case ? ".ygf" : ".YGF")};
}

}  // namespace

spectrum_paths find_pair(const std::string& argument, long long& data_bytes)
{
    const std::string base = base_name(argument);
    data_bytes = 0;
    const spectrum_paths paths = paths_of(base, false);
    if (file_missing(paths.data, data_bytes)) {
        const spectrum_paths lower = paths_of(lower_case_base_name(base), true);
        if (!file_missing(lower.data, data_bytes))
            return lower;
    }
    return paths;
}

file_handle open_data(const std::string& argument, spectrum_paths& paths, std::string& out)
{
    const std::string base = base_name(argument);
    paths = paths_of(base, false);
    file_handle data(open_file(paths.data, "rb"));
    if (data)
        return data;
    const int error = errno;
    // Some instruments and copies write the pair in lower case; it is only
    // looked for where the upper-case data file does not exist at all.
    const std::string lower_base = lower_case_base_name(base);
    if (error == ENOENT)
        data.reset(open_file(lower_base + ".dta", "rb"));
    if (!data) {
        print_cannot_read(out, paths.data, error);
        return data;
    }
    // The failed probe must not leave its error number to the reports.
    errno = 0;
    paths = paths_of(lower_base, true);
    return data;
}

// The error number is taken before anything is composed, since that may change it.
file_handle open_input(const std::string& path, std::string& out)
{
    file_handle file(open_file(path, "rb"));
    if (!file)
        print_cannot_read(out, path, errno);
    return file;
}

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

void add_inputs(const spectrum_paths& paths, bool header, input_places& inputs)
{
    const auto add = [&](const std::string& path) {
        if (const file_place place = place_of_path(path); place.known)
            inputs.emplace(place, path);
    };
    add(paths.data);
    add(paths.description);
    add(paths.axis);
    if (header)
        add(paths.second_axis);
}

output_file::output_file(std::FILE* file) : file_(file)
{
    std::setvbuf(file_, nullptr, _IONBF, 0);
    slot_ = watch_output(file_);
}

output_file::~output_file()
{
    if (file_ != nullptr)
        discard();
}

int output_file::finish()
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

void output_file::discard()
{
    empty_output(file_);
    release_output(slot_);
    std::fclose(file_);
    file_ = nullptr;
}
