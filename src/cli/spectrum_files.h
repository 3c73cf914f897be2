// A spectrum's files: which pair a name stands for, the inputs opened for
// reading, the output that is emptied when it is given up, and the check
// that the output is none of the inputs. Prints nothing; reports are
// appended to the text given.
#ifndef SPECROW_SPECTRUM_FILES_H
#define SPECROW_SPECTRUM_FILES_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/format.h"
#include "platform/file_place.h"

// A name as a run takes it, resolved once: the format it stands for, every
// file of that format, and the outputs.
struct resolved_spectrum {
    std::string argument;  // as the command line gives it
    const spectrum_format* format = nullptr;
    bool answered = false;  // a format answers the name (find_format)
    format_files files;
    std::string output;    // NAME.csv
    std::string metadata;  // NAME.json, beside the CSV
};

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// The inputs of every spectrum of a run, by the place each leads to, with the
// path that names it first: no spectrum's output may land on another's input.
using input_places = std::unordered_map<file_place, std::string, file_place_hash>;

// The spectrum `argument` stands for, looked at without opening anything:
// the first format of the table that answers the name (a BES3T pair in upper
// case, else in lower case, else an ESP or WinEPR pair; formats/format.h),
// where none does the upper-case BES3T pair. Its CSV and sidecar are beside
// the data, or with an `output_dir` there, under the last component of the
// base name.
resolved_spectrum resolve_name(const std::string& argument, const std::string& output_dir);

// Opens the data file of `spectrum`. On failure appends a report to `out` and
// returns null: on a folder the argument names where no data file answers,
// that it is a folder (with `recursive`: that no pair is below it), else that
// the data file (for a lower-case pair that cannot be opened, the upper-case
// one, which does not exist) cannot be read. A data file that is a directory
// is refused.
file_handle open_data(const resolved_spectrum& spectrum, bool recursive, std::string& out);

// The names a run converts: each name as it is, but with `recursive` a
// folder that no pair answers to stands for every pair below it (a file that
// a format lists, NAME.DSC, NAME.dsc or NAME.par in any case, whose data file
// that format finds, unless its base name NAME finds an earlier format's
// spectrum, which would take the same CSV), in sorted path order, links to
// folders not followed; a folder without pairs stays as it is.
std::vector<std::string> expand_folders(const std::vector<std::string>& names, bool recursive);

// `names` without those that are files of a pair another of them names: its
// data file, its axis files (NAME.XGF, NAME.YGF, NAME.ZGF, in the pair's
// case) and its outputs (NAME.csv and NAME.json, beside the data and in
// `output_dir`), so that `specrow dir/*` converts each pair once, as -r does.
// A name given twice stays twice; the order is kept.
std::vector<std::string> without_pair_files(const std::vector<std::string>& names,
                                            const std::string& output_dir);

// Makes the output folder `dir` where it does not exist, with the folders
// above it that do not (as `mkdir -p`). Empty when `dir` is then a folder the
// CSVs can be written into; else the text of the refusal for standard error.
std::string make_output_dir(const std::string& dir);

// Opens `path` for reading, or appends the report of why not to `out`. A
// directory is refused as an input that cannot be read (EISDIR).
file_handle open_input(const std::string& path, std::string& out);

// A directory opens for reading like a file on Linux and macOS and fails only
// at its first read, after the output was created: it is closed at once
// instead, with errno EISDIR, as an input that cannot be read.
void refuse_directory(file_handle& file);

// Opening the output truncates it, so a CSV that leads to an input, through
// any link and also one that does not exist yet (the axis file), would wipe
// that input before it is read. Returns the path of the input the output
// leads to (data first, then description, then axis file, then with `header`
// the second axis file, then the inputs of the other spectra of the run), or
// nullptr. The axis files count whether or not the description asks for them.
const std::string* input_at_output(const resolved_spectrum& spectrum, std::FILE* data,
                                   std::FILE* description, bool header,
                                   const input_places* inputs);

// As input_at_output, for the output once it is opened (and not yet
// emptied): the file `output` writes, wherever its name leads by then.
const std::string* input_at_stream(std::FILE* output, const resolved_spectrum& spectrum,
                                   std::FILE* data, std::FILE* description, bool header,
                                   const input_places* inputs);

// As input_at_output, for a file `path` the run writes besides the CSV.
const std::string* input_at_path(const std::string& path, const resolved_spectrum& spectrum,
                                 std::FILE* data, std::FILE* description, bool header,
                                 const input_places* inputs);

// Adds the inputs of `spectrum` (the second axis file with `header`) to `inputs`.
void add_inputs(const resolved_spectrum& spectrum, bool header, input_places& inputs);

// Writes a file's whole text to `file` as it is made; returns 0, or the error
// number of the first failure. Never throws.
using text_writer = int (*)(std::FILE* file, void* context);

// Puts the text `write` writes in the place of the file `path` in one step:
// written to a new file of a temporary name in the same folder, which then
// replaces `path`, so that `path` is at every moment the old file (or none) or
// the new one. The steps are one write to the interrupt handling, which waits
// for them: an interrupt leaves no temporary file. `before` (when given) is
// the last of those steps before the name is replaced, once the new file is on
// the disk: its error number leaves `path` as it was. Returns 0, or the error
// number of the first failure (the temporary file then removed).
struct replace_step {
    int (*run)(void* context) = nullptr;
    void* context = nullptr;
};
int replace_with_text(const std::string& path, text_writer write, void* context,
                      const replace_step& before = {});

// The output while it is written: emptied on an interrupt, and emptied when it
// is given up (a failed write, no memory) before it was finished, so that no
// partial CSV looks like a finished one. It is written unbuffered: the
// converter hands it large blocks, and nothing stays in a buffer that a
// failure would leave to be written after the emptying.
class output_file {
public:
    explicit output_file(std::FILE* file);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    std::FILE* get() const { return file_; }

    // Closes the output; returns 0, or the error number of the failure, after
    // which the output is empty: a write that failed, and a close that failed
    // (where a network file system reports a write it lost), empty it alike.
    int finish();

    // Empties and closes the output.
    void discard();

private:
    std::FILE* file_;
    int slot_ = -1;
};

#endif
