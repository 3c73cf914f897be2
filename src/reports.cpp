#include "reports.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "printable.h"

namespace {

const char cannot_write_to[] = "cannot write to";

void print_heading(std::string& out, const char* what, std::string_view path)
{
    append_format(out, "... %s %s: \n", what, printable(path).c_str());
}

// strerror is called after the heading is composed, which may change errno:
// `error` was taken by the caller before.
void print_error_number(std::string& out, int error)
{
    append_format(out, "    ERROR %s\n", std::strerror(error));
    print_exit_text(out);
}

}  // namespace

void append_format(std::string& text, const char* format, ...)
{
    char small[256];
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof small) {
        text.append(small, static_cast<std::size_t>(length));
    } else if (length > 0) {
        const std::size_t start = text.size();
        text.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&text[start], static_cast<std::size_t>(length) + 1, format, again);
        text.pop_back();
    }
    va_end(again);
}

void print_usage(std::string& out, std::string_view program)
{
    append_format(out, "USAGE: %s xepr_source_file\n", printable(program).c_str());
}

void print_exit_text(std::string& out) { out += "EXIT\n\n"; }

void print_cannot_read(std::string& out, std::string_view path, int error)
{
    print_heading(out, "cannot read", path);
    print_error_number(out, error);
}

void print_cannot_write(std::string& out, std::string_view path, int error)
{
    print_heading(out, cannot_write_to, path);
    print_error_number(out, error);
}

void print_same_file(std::string& out, std::string_view output_path, std::string_view input_path)
{
    print_heading(out, cannot_write_to, output_path);
    append_format(out, "    ERROR the output is the same file as %s\n",
                  printable(input_path).c_str());
    print_exit_text(out);
}

void print_spectrum_heading(std::string& out, std::string_view name)
{
    append_format(out, "==> %s <==\n", printable(name).c_str());
}

void print_no_axis_file(std::string& out, std::string_view path)
{
    append_format(out, "... no axis file %s: the field is computed from XMIN and XWID\n",
                  printable(path).c_str());
}

void print_no_memory(std::string& out, std::string_view program)
{
    append_format(out, "%s: Error allocating memory\n", printable(program).c_str());
}

void print_folder_named(std::string& out, std::string_view name, bool recursive)
{
    if (recursive)
        append_format(out, "... no spectrum below %s\n", printable(name).c_str());
    else
        append_format(out, "... %s is a directory (use -r for the spectra below it)\n",
                      printable(name).c_str());
    print_exit_text(out);
}

void print_same_output(std::string& out, std::string_view output_path, std::string_view name)
{
    print_heading(out, cannot_write_to, output_path);
    append_format(out, "    ERROR the output is also that of %s\n", printable(name).c_str());
    print_exit_text(out);
}

void print_no_second_axis_file(std::string& out, std::string_view path)
{
    append_format(out, "... no axis file %s: the second axis is computed from YMIN and YWID\n",
                  printable(path).c_str());
}

void print_not_a_field_unit(std::string& out, std::string_view path, std::string_view unit)
{
    if (unit.empty())
        append_format(out, "... %s: no XUNI; the first column is kept\n", printable(path).c_str());
    else
        append_format(out, "... %s: XUNI %s is not a field unit; the first column is kept\n",
                      printable(path).c_str(), printable(unit).c_str());
}
