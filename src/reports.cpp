#include "reports.h"

#include <cstring>
#include <string>

#include "printable.h"

namespace {

const char cannot_write_to[] = "cannot write to";

void print_heading(std::FILE* out, const char* what, std::string_view path)
{
    std::fprintf(out, "... %s %s: \n", what, printable(path).c_str());
}

// strerror is called after the heading is printed, which may change errno:
// `error` was taken by the caller before.
void print_error_number(std::FILE* out, int error)
{
    std::fprintf(out, "    ERROR %s\n", std::strerror(error));
    print_exit_text(out);
}

}  // namespace

void print_usage(std::FILE* out, std::string_view program)
{
    std::fprintf(out, "USAGE: %s xepr_source_file\n", printable(program).c_str());
}

void print_exit_text(std::FILE* out) { std::fputs("EXIT\n\n", out); }

void print_cannot_read(std::FILE* out, std::string_view path, int error)
{
    print_heading(out, "cannot read", path);
    print_error_number(out, error);
}

void print_cannot_write(std::FILE* out, std::string_view path, int error)
{
    print_heading(out, cannot_write_to, path);
    print_error_number(out, error);
}

void print_same_file(std::FILE* out, std::string_view output_path, std::string_view input_path)
{
    print_heading(out, cannot_write_to, output_path);
    std::fprintf(out, "    ERROR the output is the same file as %s\n",
                 printable(input_path).c_str());
    print_exit_text(out);
}

void print_no_memory(std::FILE* out, std::string_view program)
{
    std::fprintf(out, "%s: Error allocating memory\n", printable(program).c_str());
}
