// The command line: the arguments into the options and the names, and the
// texts that tell how to call the tool. Opens nothing, prints nothing.
#ifndef SPECROW_COMMAND_LINE_H
#define SPECROW_COMMAND_LINE_H

#include <cstddef>
#include <string>
#include <string_view>

// The options of a run, the same for each of its spectra.
struct run_options {
    bool header = false;     // --header: the CSV begins with the title line
    bool even_axis = false;  // --even-axis: a missing NAME.XGF gives the even field
};

// What the arguments ask for.
enum class command { convert, usage, help, version };

struct command_line {
    command asked = command::convert;
    run_options options;
    char** names = nullptr;  // the names to convert, in the order given
    std::size_t count = 0;
};

// Reads argv[1] to argv[argc - 1]. The options come first; every argument
// after them is a name, so a pair called --header is ./--header. No name at
// all asks for the usage report; a single name --help or --version for that
// text; among several names, --help and --version are names like any other.
command_line read_command_line(int argc, char** argv);

// "... wrong number of arguments", the usage line and the exit text.
void print_wrong_arguments(std::string& out, std::string_view program);

// The usage line, then what the tool does and its options.
void print_help(std::string& out, std::string_view program);

// "specrow VERSION" and a line feed.
void print_version(std::string& out);

#endif
