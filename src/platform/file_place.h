// Where a name leads, so that the output is never a file the run reads.
#ifndef SPECROW_PLATFORM_FILE_PLACE_H
#define SPECROW_PLATFORM_FILE_PLACE_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// An existing file (its device and file number, `name` empty), or for a name
// that leads to no file yet, the directory a file would be created in and the
// name it would get there. Two names that lead to the same place reach the
// same file, now or once one of them is written.
struct file_place {
    unsigned long long device = 0;
    unsigned long long number = 0;
    std::string name;
    bool known = false;  // false when the system could not tell

    bool operator==(const file_place& other) const
    {
        return known && other.known && device == other.device && number == other.number &&
               name == other.name;
    }
};

struct file_place_hash {
    std::size_t operator()(const file_place& place) const
    {
        return std::hash<unsigned long long>()(place.number) ^
               (std::hash<unsigned long long>()(place.device) << 1) ^
               (std::hash<std::string>()(place.name) << 2);
    }
};

// The place `path` leads to, through any chain of links, dangling or not.
// Leaves errno as it was.
file_place place_of_path(const std::string& path);

// True when `path` leads to no file at all (the error a name that does not
// exist gives); otherwise `size` receives the size of the regular file it
// leads to, or 0 for any other kind. Leaves errno as it was.
bool file_missing(const std::string& path, long long& size);

// The file an open stream reads or writes.
file_place place_of_stream(std::FILE* stream);

#endif
