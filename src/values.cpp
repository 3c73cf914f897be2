#include "values.h"

#include <cstdint>
#include <cstring>

#include "description.h"

namespace {

// Big-endian data have the bytes of each value reversed.
template <typename T>
double value_at(const unsigned char* bytes)
{
    if constexpr (sizeof(T) == 8) {
        double value;
        std::memcpy(&value, bytes, sizeof value);
        if (IS_BIG_ENDIAN == 1)
            reverse8(value);
        return value;
    } else {
        unsigned char ordered[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i)
            ordered[i] = bytes[IS_BIG_ENDIAN == 1 ? sizeof(T) - 1 - i : i];
        T value;
        std::memcpy(&value, ordered, sizeof value);
        return static_cast<double>(value);
    }
}

}  // namespace

bool choose_format(std::string_view format, value_layout& stored)
{
    struct known_format {
        std::string_view name;
        double (*value_at)(const unsigned char*);
        std::size_t value_bytes;
    };
    static const known_format formats[] = {
        {"", value_at<double>, 8},       {"D", value_at<double>, 8},
        {"F", value_at<float>, 4},       {"I", value_at<std::int32_t>, 4},
        {"S", value_at<std::int16_t>, 2}, {"C", value_at<std::int8_t>, 1},
    };
    for (const known_format& f : formats) {
        if (format == f.name) {
            stored.value_at = f.value_at;
            stored.value_bytes = f.value_bytes;
            return true;
        }
    }
    return false;
}

bool choose_kind(std::string_view kind, value_layout& stored)
{
    if (kind.empty() || kind == "REAL")
        stored.values_per_point = 1;
    else if (kind == "CPLX")
        stored.values_per_point = 2;
    else
        return false;
    return true;
}

void reverse8(double& value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = ((bits & 0x00000000000000ffULL) << 56) | ((bits & 0x000000000000ff00ULL) << 40) |
           ((bits & 0x0000000000ff0000ULL) << 24) | ((bits & 0x00000000ff000000ULL) << 8) |
           ((bits & 0x000000ff00000000ULL) >> 8) | ((bits & 0x0000ff0000000000ULL) >> 24) |
           ((bits & 0x00ff000000000000ULL) >> 40) | ((bits & 0xff00000000000000ULL) >> 56);
    std::memcpy(&value, &bits, sizeof value);
}
