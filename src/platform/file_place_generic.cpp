// Where files have no device and file numbers to compare: a name leads to the
// place its own text names, so only the same name is the same file.
#include "file_place.h"

#include <functional>

std::size_t file_place_hash::operator()(const file_place& place) const
{
    return std::hash<std::string>()(place.name);
}

file_place place_of_path(const std::string& path) { return {0, 0, path, !path.empty()}; }

file_place place_of_stream(std::FILE*) { return {}; }
