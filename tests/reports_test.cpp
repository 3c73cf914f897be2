#include "reports.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs `print` on an empty text and returns what it appended.
template <typename Print>
std::string printed(Print print)
{
    std::string text;
    print(text);
    return text;
}

TEST(Reports, ShowOutsideTextPrintable)
{
    struct row {
        std::string text;
        std::string expected;
    };
    const row rows[] = {
        {printed([](std::string& out) { print_usage(out, "specrow"); }),
         "USAGE: specrow xepr_source_file\n"},
        {printed([](std::string& out) { print_usage(out, "./bin/\x1b]0;x\x07"); }),
         "USAGE: ./bin/\\033]0;x\\007 xepr_source_file\n"},
        {printed([](std::string& out) { print_cannot_read(out, "a\tb.DTA", ENOENT); }),
         "... cannot read a\\011b.DTA: \n    ERROR No such file or directory\nEXIT\n\n"},
        {printed([](std::string& out) { print_cannot_write(out, "%s\n.csv", EFBIG); }),
         "... cannot write to %s\\012.csv: \n    ERROR File too large\nEXIT\n\n"},
        {printed([](std::string& out) { print_same_file(out, "x\x7f.csv", "x\x7f.DTA"); }),
         "... cannot write to x\\177.csv: \n"
         "    ERROR the output is the same file as x\\177.DTA\nEXIT\n\n"},
        {printed([](std::string& out) { print_spectrum_heading(out, "run 1\n.DSC"); }),
         "==> run 1\\012.DSC <==\n"},
        {printed([](std::string& out) { print_no_axis_file(out, "a\nb.XGF"); }),
         "... no axis file a\\012b.XGF: the field is computed from XMIN and XWID\n"},
        {printed([](std::string& out) { print_no_memory(out, "bin\rrow"); }),
         "bin\\015row: Error allocating memory\n"},
        // longer than the first try of the formatting
        {printed([](std::string& out) { print_cannot_read(out, std::string(300, 'p'), EISDIR); }),
         "... cannot read " + std::string(300, 'p') + ": \n    ERROR Is a directory\nEXIT\n\n"},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.text, r.expected);
}

}  // namespace
