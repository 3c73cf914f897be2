// The Windows build's command line: split as the C runtime splits it, and its
// unquoted wildcards expanded as a Unix shell would expand them.
#include "platform/command_line_windows.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz_check.h"

namespace {

struct split_row {
    const wchar_t* line;
    std::vector<std::wstring> texts;
    std::vector<bool> quoted;
};

TEST(SplitCommandLine, FollowsTheRuntimesQuotingRules)
{
    const split_row rows[] = {
        {L"specrow a.DSC b.DSC", {L"specrow", L"a.DSC", L"b.DSC"}, {false, false, false}},
        // the program's name takes no backslash rule, and may hold spaces between quotes
        {L"\"C:\\Program Files\\specrow.exe\" x", {L"C:\\Program Files\\specrow.exe", L"x"},
         {false, false}},
        {L"p \"my run.DSC\" b", {L"p", L"my run.DSC", L"b"}, {false, true, false}},
        {L"p  a\t\tb  ", {L"p", L"a", L"b"}, {false, false, false}},
        // backslashes are themselves unless a quote follows them
        {L"p C:\\data\\x.DSC a\\\\b", {L"p", L"C:\\data\\x.DSC", L"a\\\\b"}, {false, false, false}},
        // 2n+1 backslashes before a quote: n and a literal quote
        {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}, {false, false}},
        // 2n backslashes before a quote: n, and the quote closes
        {L"p \"a\\\\\" b", {L"p", L"a\\", L"b"}, {false, true, false}},
        // "" inside quotes is a literal quote
        {L"p \"a\"\"b\"", {L"p", L"a\"b"}, {false, true}},
        {L"p \"\" x", {L"p", L"", L"x"}, {false, true, false}},
        {L"p a\"b c\"d", {L"p", L"ab cd"}, {false, true}},
        {L"p \"*.DSC\" *.DSC", {L"p", L"*.DSC", L"*.DSC"}, {false, true, false}},
    };
    for (const split_row& row : rows) {
        SCOPED_TRACE(std::filesystem::path(row.line).string());
        const std::vector<command_line_argument> got = split_command_line(row.line);
        ASSERT_EQ(got.size(), row.texts.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, row.texts[i]) << "argument " << i;
            EXPECT_EQ(got[i].quoted, row.quoted[i]) << "argument " << i;
        }
    }
}

TEST(ExpandArguments, ExpandsUnquotedWildcardsInSortedOrder)
{
    const std::filesystem::path folder = temporary_path("wildcards");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (const char* name : {"b.DSC", "a.DSC", "c.txt", "a1.DSC"})
        std::fclose(std::fopen((folder / name).string().c_str(), "wb"));
    const std::wstring in = folder.wstring() + L"\\";
    const std::string shown = folder.string() + "\\";

    struct row {
        std::wstring argument;
        bool quoted;
        std::vector<std::string> names;
    };
    const row rows[] = {
        {in + L"*.DSC", false, {shown + "a.DSC", shown + "a1.DSC", shown + "b.DSC"}},
        {in + L"a?.DSC", false, {shown + "a1.DSC"}},
        {in + L"*.none", false, {shown + "*.none"}},  // no match: the pattern itself
        {in + L"*.DSC", true, {shown + "*.DSC"}},     // quoted: a name
        {L"caf\u00e9 \u03bb.DSC", false, {"caf\xc3\xa9 \xce\xbb.DSC"}},  // UTF-8
    };
    for (const row& r : rows) {
        const std::vector<command_line_argument> arguments = {{L"specrow", false},
                                                              {r.argument, r.quoted}};
        const std::vector<std::string> got = expand_arguments(arguments);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), "specrow");
        EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), r.names);
    }
    // The program's own name is never a pattern.
    const std::vector<command_line_argument> program_only = {{in + L"*.DSC", false}};
    EXPECT_EQ(expand_arguments(program_only), std::vector<std::string>{shown + "*.DSC"});
    std::filesystem::remove_all(folder);
}

}  // namespace
