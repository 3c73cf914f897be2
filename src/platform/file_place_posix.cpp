#include "file_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Linux gives up on a chain of more links than this (ELOOP).
constexpr int max_links = 40;

file_place existing(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino), {}, true};
}

std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_in_directory(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

file_place follow(std::string path)
{
    for (int links = 0; links <= max_links; ++links) {
        struct stat status;
        if (stat(path.c_str(), &status) == 0)
            return existing(status);
        if (lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT)
                return {};
            // Nothing there yet: a write would create it in its directory.
            struct stat directory;
            if (stat(directory_of(path).c_str(), &directory) != 0)
                return {};
            file_place place = existing(directory);
            place.name = name_in_directory(path);
            return place;
        }
        if (!S_ISLNK(status.st_mode))
            return {};
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 256);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return {};
        std::string next(target.data(), static_cast<std::size_t>(length));
        // A relative target is taken from the link's own directory.
        path = next.front() == '/' ? next : directory_of(path) + "/" + next;
    }
    return {};
}

}  // namespace

file_place place_of_path(const std::string& path)
{
    const int saved_errno = errno;
    file_place place = path.empty() ? file_place{} : follow(path);
    errno = saved_errno;
    return place;
}

file_place place_of_stream(std::FILE* stream)
{
    const int saved_errno = errno;
    struct stat status;
    file_place place;
    if (fstat(fileno(stream), &status) == 0)
        place = existing(status);
    errno = saved_errno;
    return place;
}

bool file_missing(const std::string& path, long long& size)
{
    const int saved_errno = errno;
    struct stat status;
    const bool found = stat(path.c_str(), &status) == 0;
    const bool missing = !found && errno == ENOENT;
    size = found && S_ISREG(status.st_mode) ? static_cast<long long>(status.st_size) : 0;
    errno = saved_errno;
    return missing;
}
