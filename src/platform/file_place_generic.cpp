// Where files have no device and file numbers to compare: a name leads to the
// place its own text names, so only the same name is the same file.
#include "file_place.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

std::size_t file_place_hash::operator()(const file_place& place) const
{
    return std::hash<std::string>()(place.name);
}

file_place place_of_path(const std::string& path) { return {0, 0, path, !path.empty()}; }

file_place place_of_stream(std::FILE*) { return {}; }

bool file_missing(const std::string& path, long long& size)
{
    const int saved_errno = errno;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    size = 0;
    if (std::filesystem::is_regular_file(status)) {
        const std::uintmax_t bytes = std::filesystem::file_size(path, error);
        size = error ? 0 : static_cast<long long>(bytes);
    }
    errno = saved_errno;
    return status.type() == std::filesystem::file_type::not_found;
}
