// The command line of a Windows program, split and expanded as a Unix shell
// would have handed it over (used by file_names_windows.cpp; declared for its tests).
#ifndef SPECROW_PLATFORM_COMMAND_LINE_WINDOWS_H
#define SPECROW_PLATFORM_COMMAND_LINE_WINDOWS_H

#include <string>
#include <string_view>
#include <vector>

struct command_line_argument {
    std::wstring text;
    bool quoted = false;  // a quoted pattern is a name, as on a Unix shell
};

// The arguments of `line` as the C runtime splits them: the program's name up
// to a blank or between quotes as it is; then blanks (spaces, tabs) separate
// arguments outside quotes, 2n backslashes before a quote give n backslashes
// and the quote opens or closes a quoted part, 2n+1 give n and a literal
// quote, "" inside quotes is a literal quote, and other backslashes are
// themselves.
std::vector<command_line_argument> split_command_line(std::wstring_view line);

// The arguments as UTF-8, each one after the first that holds `*` or `?` and
// is not quoted replaced by the names it matches in its folder (wildcards in
// its last part only), in byte order, with the folder part as written; a
// pattern that matches nothing stays as it is.
std::vector<std::string> expand_arguments(const std::vector<command_line_argument>& arguments);

#endif
