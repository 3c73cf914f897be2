#include "platform/file_names.h"

#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/command_line_windows.h"
#include "platform/utf16_windows.h"

namespace {

bool is_blank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The names `pattern` matches in its folder (wildcards in the last part
// only), each with the folder part as written, in byte order of their UTF-8
// form; nothing when none matches.
std::vector<std::string> matches(const std::wstring& pattern)
{
    const std::size_t last_separator = pattern.find_last_of(L"\\/:");
    const std::wstring folder =
        last_separator == pattern.npos ? std::wstring() : pattern.substr(0, last_separator + 1);
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(utf16_to_utf8(folder + found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<command_line_argument> split_command_line(std::wstring_view line)
{
    std::vector<command_line_argument> arguments;
    std::size_t i = 0;
    command_line_argument program;
    if (i < line.size() && line[i] == L'"') {
        const std::size_t end = line.find(L'"', i + 1);
        program.text = line.substr(i + 1, end == line.npos ? line.npos : end - i - 1);
        i = end == line.npos ? line.size() : end + 1;
    }
    while (i < line.size() && !is_blank(line[i]))
        program.text += line[i++];
    arguments.push_back(program);

    for (;;) {
        while (i < line.size() && is_blank(line[i]))
            ++i;
        if (i == line.size())
            return arguments;
        command_line_argument word;
        bool in_quotes = false;
        while (i < line.size() && (in_quotes || !is_blank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == L'"') {
                word.text.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    word.text += L'"';
                } else if (in_quotes && i + 1 < line.size() && line[i + 1] == L'"') {
                    word.text += L'"';
                    ++i;
                } else {
                    in_quotes = !in_quotes;
                    word.quoted = true;
                }
                ++i;
            } else {
                word.text.append(backslashes, L'\\');
                if (i < line.size() && (in_quotes || !is_blank(line[i])))
                    word.text += line[i++];
            }
        }
        arguments.push_back(std::move(word));
    }
}

std::vector<std::string> expand_arguments(const std::vector<command_line_argument>& arguments)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const command_line_argument& a = arguments[i];
        if (i > 0 && !a.quoted && a.text.find_first_of(L"*?") != a.text.npos) {
            std::vector<std::string> found = matches(a.text);
            if (!found.empty()) {
                names.insert(names.end(), found.begin(), found.end());
                continue;
            }
        }
        names.push_back(utf16_to_utf8(a.text));
    }
    return names;
}

char** command_line_names(int& argc, char**)
{
    static std::vector<std::string> names;
    static std::vector<char*> pointers;
    names = expand_arguments(split_command_line(GetCommandLineW()));
    pointers.clear();
    for (std::string& name : names)
        pointers.push_back(name.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(names.size());
    return pointers.data();
}

std::FILE* open_file(const std::string& name, const char* mode)
{
    std::wstring wide_name;
    std::wstring wide_mode;
    if (!utf8_to_utf16(name, wide_name) || !utf8_to_utf16(mode, wide_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(wide_name.c_str(), wide_mode.c_str());
}

std::FILE* open_output_file(const std::string& name)
{
    std::wstring wide_name;
    if (!utf8_to_utf16(name, wide_name)) {
        errno = EINVAL;
        return nullptr;
    }
    const int descriptor =
        _wopen(wide_name.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        _close(descriptor);
        errno = error;
    }
    return file;
}

int empty_opened_file(std::FILE* file)
{
    const int descriptor = _fileno(file);
    struct _stat64 status;
    if (_fstat64(descriptor, &status) != 0)
        return errno;
    // As on POSIX an empty file is left as it is: under wine the truncation
    // reaches the host's file system, where ext4 then writes the whole CSV
    // back at its close.
    if ((status.st_mode & _S_IFREG) == 0 || status.st_size == 0)
        return 0;
    return _chsize_s(descriptor, 0);
}

bool is_system_help_request(const char* argument) { return std::strcmp(argument, "/?") == 0; }

const char* path_separators() { return "/\\"; }
