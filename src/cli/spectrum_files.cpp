#include "cli/spectrum_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "cli/reports.h"
#include "messages/printable.h"
#include "platform/directories.h"
#include "platform/file_names.h"
#include "platform/file_reading.h"
#include "platform/file_replace.h"
#include "platform/interrupts.h"

namespace {

std::size_t last_component_start(std::string_view path)
{
    const std::size_t separator = path.find_last_of(path_separators());
    return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string output_path(const std::string& base, const std::string& output_dir,
                        const char* suffix)
{
    if (output_dir.empty())
        return base + suffix;
    std::string path = output_dir;
    if (last_component_start(path) != path.size())
        path += '/';
    return path + base.substr(last_component_start(base)) + suffix;
}

// The place of `format` in the table of formats.
std::size_t rank_of(const spectrum_format* format)
{
    const auto formats = spectrum_formats();
    return static_cast<std::size_t>(std::find(formats.begin(), formats.end(), format) -
                                    formats.begin());
}

// Every pair below `folder`, its subfolders searched in turn; folders that
// cannot be read are passed over, as find does after its report.
void collect_pairs(const std::string& folder, std::vector<std::string>& found)
{
    std::vector<directory_entry> entries;
    list_directory(folder, entries);
    const std::string prefix =
        last_component_start(folder) == folder.size() ? folder : folder + "/";
    for (const directory_entry& entry : entries) {
        const std::string path = prefix + entry.name;
        if (entry.kind == entry_kind::directory) {
            collect_pairs(path, found);
            continue;
        }
        if (entry.kind != entry_kind::file)
            continue;
        for (const spectrum_format* format : spectrum_formats()) {
            if (format->listed == nullptr || !format->listed(entry.name))
                continue;
            const resolved_spectrum spectrum = resolve_name(path, std::string());
            if (spectrum.format != format || spectrum.files.data_bytes < 0)
                break;
            if (format->taken != nullptr && !format->taken(path))
                break;
            // An earlier format's spectrum of the same base name is the one
            // the name stands for.
            const resolved_spectrum base = resolve_name(spectrum.files.base, std::string());
            if (base.answered && base.files.data_bytes >= 0 &&
                rank_of(base.format) < rank_of(format))
                break;
            found.push_back(path);
            break;
        }
    }
}

const std::string* input_at_place(const file_place& output, const resolved_spectrum& spectrum,
                                  std::FILE* data, std::FILE* description, bool header,
                                  const input_places* inputs)
{
    const format_files& paths = spectrum.files;
    if (output == place_of_stream(data))
        return &paths.data;
    if (description != nullptr && output == place_of_stream(description))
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

}  // namespace

resolved_spectrum resolve_name(const std::string& argument, const std::string& output_dir)
{
    resolved_spectrum spectrum;
    spectrum.argument = argument;
    spectrum.format = &find_format(argument, spectrum.files, spectrum.answered);
    spectrum.output = output_path(spectrum.files.base, output_dir, ".csv");
    spectrum.metadata = output_path(spectrum.files.base, output_dir, ".json");
    return spectrum;
}

file_handle open_data(const resolved_spectrum& spectrum, bool recursive, std::string& out)
{
    const format_files& files = spectrum.files;
    file_handle data(open_file(files.data, "rb"));
    refuse_directory(data);
    if (data) {
        // A failed probe must not leave its error number to the reports.
        errno = 0;
        return data;
    }
    const int error = errno;
    if (spectrum.answered && files.missing.empty()) {
        print_cannot_read(out, files.data, error);
        return data;
    }
    const std::string& path = files.missing.empty() ? files.data : files.missing;
    const int reported = files.missing.empty() ? error : ENOENT;
    if (reported == ENOENT && is_directory(spectrum.argument))
        print_folder_named(out, spectrum.argument, recursive);
    else
        print_cannot_read(out, path, reported);
    return data;
}

std::vector<std::string> expand_folders(const std::vector<std::string>& names, bool recursive)
{
    std::vector<std::string> expanded;
    for (const std::string& name : names) {
        if (!recursive || !is_directory(name) ||
            resolve_name(name, std::string()).files.data_bytes >= 0) {
            expanded.push_back(name);
            continue;
        }
        std::vector<std::string> found;
        collect_pairs(name, found);
        std::sort(found.begin(), found.end());
        if (found.empty())
            expanded.push_back(name);
        expanded.insert(expanded.end(), found.begin(), found.end());
    }
    return expanded;
}

std::vector<std::string> without_pair_files(const std::vector<std::string>& names,
                                            const std::string& output_dir)
{
    // Each file of a named pair, with the name of that pair; a file of pairs
    // of two different names has no one name (empty and `several`).
    struct owner {
        std::string name;
        bool several = false;
    };
    std::unordered_map<std::string, owner> owners;
    const auto own = [&](const std::string& file, const std::string& name) {
        const auto [found, first] = owners.try_emplace(file, owner{name});
        if (!first && found->second.name != name)
            found->second.several = true;
    };
    for (const std::string& name : names) {
        const resolved_spectrum spectrum = resolve_name(name, std::string());
        if (spectrum.files.data_bytes < 0)
            continue;
        for (const std::string* file :
             {&spectrum.files.data, &spectrum.files.axis, &spectrum.files.second_axis,
              &spectrum.files.third_axis, &spectrum.output, &spectrum.metadata}) {
            if (!file->empty())
                own(*file, name);
        }
        if (!output_dir.empty()) {
            const resolved_spectrum written = resolve_name(name, output_dir);
            own(written.output, name);
            own(written.metadata, name);
        }
    }
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        const auto found = owners.find(name);
        if (found == owners.end() || (!found->second.several && found->second.name == name))
            kept.push_back(name);
    }
    return kept;
}

std::string make_output_dir(const std::string& dir)
{
    if (is_directory(dir))
        return {};
    // The folders that end where a separator begins, the whole name last.
    // The deepest that exists is looked for from the end, so that a root
    // ("/", "C:", a network share) is never made.
    std::vector<std::string> folders;
    const char* separators = path_separators();
    for (std::size_t at = dir.find_first_of(separators); at != std::string::npos;
         at = dir.find_first_of(separators, at + 1)) {
        if (at > 0 && std::strchr(separators, dir[at - 1]) == nullptr)
            folders.push_back(dir.substr(0, at));
    }
    if (std::strchr(separators, dir.back()) == nullptr)
        folders.push_back(dir);
    std::size_t first = folders.size();
    while (first > 0 && !is_directory(folders[first - 1]))
        --first;
    std::string text;
    for (std::size_t i = first; i < folders.size(); ++i) {
        int error = make_directory(folders[i]);
        // Another process may have made it meanwhile; anything else in its
        // place is no folder.
        if (error == EEXIST && is_directory(folders[i]))
            continue;
        if (error == EEXIST && i + 1 == folders.size()) {
            append_format(text, "specrow: the output folder %s is not a directory\n",
                          printable(dir).c_str());
            return text;
        }
        if (error == EEXIST)
            error = ENOTDIR;
        if (error != 0) {
            append_format(text, "specrow: cannot create the output folder %s: %s\n",
                          printable(dir).c_str(), std::strerror(error));
            return text;
        }
    }
    return {};
}

// The error number is taken before anything is composed, since that may change it.
void refuse_directory(file_handle& file)
{
    if (file && is_directory(file.get())) {
        file.reset();
        errno = EISDIR;
    }
}

file_handle open_input(const std::string& path, std::string& out)
{
    file_handle file(open_file(path, "rb"));
    refuse_directory(file);
    if (!file)
        print_cannot_read(out, path, errno);
    return file;
}

const std::string* input_at_output(const resolved_spectrum& spectrum, std::FILE* data,
                                   std::FILE* description, bool header,
                                   const input_places* inputs)
{
    return input_at_path(spectrum.output, spectrum, data, description, header, inputs);
}

const std::string* input_at_stream(std::FILE* output, const resolved_spectrum& spectrum,
                                   std::FILE* data, std::FILE* description, bool header,
                                   const input_places* inputs)
{
    return input_at_place(place_of_stream(output), spectrum, data, description, header, inputs);
}

const std::string* input_at_path(const std::string& path, const resolved_spectrum& spectrum,
                                 std::FILE* data, std::FILE* description, bool header,
                                 const input_places* inputs)
{
    return input_at_place(place_of_path(path), spectrum, data, description, header, inputs);
}

void add_inputs(const resolved_spectrum& spectrum, bool header, input_places& inputs)
{
    const format_files& paths = spectrum.files;
    const auto add = [&](const std::string& path) {
        if (const file_place place = place_of_path(path); place.known)
            inputs.emplace(place, path);
    };
    add(paths.data);
    if (!paths.description.empty())
        add(paths.description);
    add(paths.axis);
    if (header)
        add(paths.second_axis);
}

int replace_with_text(const std::string& path, text_writer write, void* context,
                      const replace_step& before)
{
    // Two runs, or two spectra of one run, never take the same name; one a
    // crash left behind is passed over.
    static std::atomic<unsigned> made{0};
    const std::string prefix = path + ".tmp-" + std::to_string(process_number()) + "-";
    output_write step;
    std::string temporary;
    std::FILE* file = nullptr;
    for (int tries = 0; file == nullptr && tries < 100; ++tries) {
        temporary = prefix + std::to_string(made.fetch_add(1));
        file = create_new_file(temporary, path);
        if (file == nullptr && errno != EEXIST)
            return errno != 0 ? errno : EIO;
    }
    if (file == nullptr)
        return EEXIST;
    int error = write(file, context);
    // On the disk before its name is: a crash after the rename must not
    // leave an empty or partial sidecar in the place of the old one.
    if (error == 0 && !sync_file(file))
        error = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0 && before.run != nullptr)
        error = before.run(before.context);
    if (error == 0 && !replace_file(temporary, path))
        error = errno != 0 ? errno : EIO;
    if (error != 0)
        remove_file(temporary);
    return error;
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
    const int error = close_output(file_, slot_);
    file_ = nullptr;
    return error;
}

void output_file::discard()
{
    empty_output(file_);
    release_output(slot_);
    std::fclose(file_);
    file_ = nullptr;
}
