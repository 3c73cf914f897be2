// Shared by the fuzz targets and the unit tests: a check that stops the run on
// the first broken property, and streams over bytes in temporary files. Only
// the C and C++ libraries are used, so that the tests build on every system.
#ifndef SPECROW_FUZZ_CHECK_H
#define SPECROW_FUZZ_CHECK_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

// An abort is what libFuzzer and the replay runner both take as a finding.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__,  \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

// snprintf's "%.*f" as glibc writes it, which is the CSV's form on every
// system: MinGW's printf writes a NaN whose sign bit is set as "nan", glibc
// as "-nan".
inline int snprintf_fixed(char* out, std::size_t size, double value, int precision)
{
    if (std::isnan(value))
        return std::snprintf(out, size, "%snan", std::signbit(value) ? "-" : "");
    return std::snprintf(out, size, "%.*f", precision, value);
}

// A new name in the system's folder for temporary files; nothing is created.
inline std::filesystem::path temporary_path(const std::string& name)
{
    return std::filesystem::temp_directory_path() /
           ("specrow-" + std::to_string(std::random_device{}()) + "-" + name);
}

// A new file, open for reading and writing, that goes when it is closed.
// msvcrt's tmpfile makes its files in the root of the drive, which a user
// may not write to, under names that processes running at once share.
inline std::FILE* temporary_file()
{
#ifdef _WIN32
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path = temporary_path("stream");
        if (std::filesystem::exists(path))
            continue;
        // "D": deleted when its last descriptor closes.
        if (std::FILE* file = std::fopen(path.string().c_str(), "w+bD"))
            return file;
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

// A temporary file holding `bytes`, zero bytes included, read from its start;
// it goes when it is closed.
inline std::FILE* file_holding(std::string_view bytes)
{
    std::FILE* file = temporary_file();
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fflush(file) == 0);
    std::rewind(file);
    return file;
}

// A temporary file to write to; what it holds is taken with contents_of.
inline std::FILE* file_to_write()
{
    std::FILE* file = temporary_file();
    FUZZ_CHECK(file != nullptr);
    return file;
}

// Everything `file` holds, from its start; the file stays open.
inline std::string contents_of(std::FILE* file)
{
    FUZZ_CHECK(std::fflush(file) == 0);
    std::rewind(file);
    std::string text;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    FUZZ_CHECK(!std::ferror(file));
    return text;
}

#endif
