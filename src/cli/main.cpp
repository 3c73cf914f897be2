// specrow: converts EPR spectra (BES3T NAME.DSC and NAME.DTA, ESP NAME.par and
// NAME.spc) into NAME.csv. This file only ties the rooms together: the command
// line, one spectrum's run and a run of several.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/file_names.h"
#include "platform/interrupts.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "platform/thread_stacks.h"
#include "cli/progress.h"
#include "cli/several_spectra.h"
#include "cli/spectrum_files.h"
#include "cli/spectrum_run.h"

namespace {

int run(const char* program, int argc, char** argv)
{
    const command_line line = read_command_line(argc, argv);
    std::string text;
    switch (line.asked) {
    case command::usage:
        print_wrong_arguments(text, program);
        std::fputs(text.c_str(), stdout);
        return 1;
    case command::help:
        print_help(text, program);
        std::fputs(text.c_str(), stdout);
        return 0;
    case command::version:
        print_version(text);
        std::fputs(text.c_str(), stdout);
        return 0;
    case command::refused:
        std::fputs(line.refusal.c_str(), stderr);
        return 1;
    case command::convert:
        break;
    }
    const run_options& options = line.options;
    if (!options.output_dir.empty() && options.to_stdout) {
        std::fputs("specrow: -c writes no file; -o has no use with it\n", stderr);
        return 1;
    }
    if (options.metadata && options.to_stdout) {
        std::fputs("specrow: --metadata needs a file for the CSV\n", stderr);
        return 1;
    }
    if (!options.output_dir.empty()) {
        if (const std::string refusal = make_output_dir(options.output_dir); !refusal.empty()) {
            std::fputs(refusal.c_str(), stderr);
            return 1;
        }
    }
    // A folder's pairs are a run of several, with headings, however many it holds.
    std::vector<std::string> names = expand_folders(line.names, options.recursive);
    if (names.size() > 1)
        names = without_pair_files(names, options.output_dir);
    const bool several = names.size() > 1 || names != line.names;
    if (options.to_stdout && (line.names.size() > 1 || several)) {
        std::fputs("specrow: -c takes one name\n", stderr);
        return 1;
    }
    if (several)
        return run_several(program, options, names);

    write_progress written;
    run_settings settings;
    settings.program = program;
    settings.plan.progress = &written;
    settings.options = options;
    progress_line progress(is_terminal(stderr) ? stderr : nullptr, [&](std::size_t columns) {
        return progress_text(written, "specrow: ", columns);
    });
    const spectrum_run result =
        run_spectrum(settings, resolve_name(names[0], options.output_dir));
    show(std::string(), result, options, progress);
    return result.status;
}

// The C++ library sets aside, before main, the memory it throws bad_alloc
// from when the heap is spent. Under an address limit just above what the
// loader needs that allocation fails, and the first bad_alloc then finds no
// room for itself and aborts the program in the middle of its CSV. A block of
// that size that cannot be had now tells such a start: the run ends at once,
// before it opens anything, as a run without memory.
bool exceptions_have_room()
{
    constexpr std::size_t emergency_pool = 80 * 1024;
    void* volatile block = std::malloc(emergency_pool);
    std::free(block);
    return block != nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!exceptions_have_room()) {
        std::fputs("specrow: Error allocating memory\n", stderr);
        return 1;
    }
    // Before anything else can start a thread.
    use_small_thread_stacks();
    catch_interrupts();
    binary_standard_streams();
    argv = command_line_names(argc, argv);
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
