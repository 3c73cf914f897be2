#include "command_line.h"

#include <cstring>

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

}  // namespace

command_line read_command_line(int argc, char** argv)
{
    command_line line;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--header") == 0)
            line.options.header = true;
        else if (std::strcmp(argv[first], "--even-axis") == 0)
            line.options.even_axis = true;
        else
            break;
    }
    if (first >= argc) {
        line.asked = command::usage;
        return line;
    }
    line.names = argv + first;
    line.count = static_cast<std::size_t>(argc - first);
    if (line.count == 1 && std::strcmp(line.names[0], "--help") == 0)
        line.asked = command::help;
    else if (line.count == 1 && std::strcmp(line.names[0], "--version") == 0)
        line.asked = command::version;
    return line;
}

void print_wrong_arguments(std::string& out, std::string_view program)
{
    out += "... wrong number of arguments\n";
    print_usage(out, program);
    print_exit_text(out);
}

void print_help(std::string& out, std::string_view program)
{
    print_usage(out, program);
    out += help_text;
}

void print_version(std::string& out) { out += "specrow " SPECROW_VERSION "\n"; }
