// File names as byte strings: the arguments of the command line and the files
// they name.
#ifndef SPECROW_PLATFORM_FILE_NAMES_H
#define SPECROW_PLATFORM_FILE_NAMES_H

#include <cstdio>
#include <string>

// The arguments as byte strings, argv[0] included, in `argc` and the array
// returned (which lives to the end of the process, ending in a null pointer).
// On POSIX systems they are `argv` itself. On Windows they are the UTF-8 form
// of the wide-character command line, each argument holding `*` or `?`
// replaced by the names it matches in sorted order (a pattern that matches
// nothing stays as it is), as a Unix shell would have done; argv is ignored.
char** command_line_names(int& argc, char** argv);

// The bytes that end a folder's name in a path: "/", and on Windows also "\\".
const char* path_separators();

// True for an argument that asks for help the system's own way: "/?" on
// Windows; never elsewhere, where it is a name.
bool is_system_help_request(const char* argument);

// std::fopen of the file `name` (bytes as command_line_names gives them) with
// `mode`. On Windows the name is taken as UTF-8; bytes that are not UTF-8 name
// no file (EINVAL).
std::FILE* open_file(const std::string& name, const char* mode);

// Opens `name` for binary writing, created where it does not exist, without
// emptying it (std::fopen's "wb" empties it at once): the caller checks the
// file opened against its inputs before it empties it (empty_opened_file),
// so that a link put in the place of the name after a check by name cannot
// make the run empty an input. Waits, as "wb" does, for a FIFO's reader.
std::FILE* open_output_file(const std::string& name);

// Empties the regular file `file` writes; 0, or the error number. Anything
// else (a FIFO, a device) has nothing to empty, and an empty file is left as
// it is: 0.
int empty_opened_file(std::FILE* file);

#endif
