#include "convert.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fixed_format.h"

namespace {

constexpr std::size_t first_capacity = std::size_t{1} << 16;
constexpr std::size_t output_buffer_bytes = std::size_t{1} << 18;
// Room that must be free in the output buffer before the leading columns of a
// row (up to four numbers with their separators) or one record's values are written.
constexpr std::size_t row_margin = 4 * (fixed_max_chars + 1) + 1;

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
using byte_buffer = std::unique_ptr<unsigned char, free_deleter>;

void report_no_memory(std::size_t bytes)
{
    std::printf("... no memory (%zu bytes)\n", bytes);
    std::puts("EXIT\n");
}

// The data bytes read so far. Growing by doubling keeps the work linear; with
// glibc, blocks this large grow by remapping, without a copy.
struct data_bytes {
    byte_buffer block;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

enum class read_result { complete, no_memory, read_error };

// Reads `in` to its end, or until `limit` bytes are held. On a read error,
// errno still holds its cause.
read_result read_up_to(std::FILE* in, data_bytes& bytes, std::size_t limit)
{
    while (bytes.size < limit) {
        if (bytes.size == bytes.capacity) {
            std::size_t capacity = bytes.capacity == 0 ? first_capacity : 2 * bytes.capacity;
            if (capacity > limit)
                capacity = limit;
            void* grown = std::realloc(bytes.block.get(), capacity);
            if (grown == nullptr) {
                report_no_memory(capacity);
                return read_result::no_memory;
            }
            bytes.block.release();
            bytes.block.reset(static_cast<unsigned char*>(grown));
            bytes.capacity = capacity;
        }
        std::size_t wanted = bytes.capacity - bytes.size;
        std::size_t got = std::fread(bytes.block.get() + bytes.size, 1, wanted, in);
        bytes.size += got;
        if (got < wanted)
            return std::ferror(in) ? read_result::read_error : read_result::complete;
    }
    return read_result::complete;
}

void report_read_error()
{
    int error = errno;
    std::puts("... read error, incomplete conversion (?).");
    std::printf("FILE ERROR %s\n", std::strerror(error));
}

// One value of the data file in the width the description declares, converted
// exactly to binary64. Big-endian data have the bytes of each value reversed.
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

// How a file stores its values: the width of one value and how many values
// (1 real, 2 complex) belong to one point of one record.
struct layout {
    double (*value_at)(const unsigned char*);
    std::size_t value_bytes;
    std::size_t values_per_point;
};

// The value format IRFMT (or XFMT) declares; false for a format that is not converted.
bool choose_format(const std::string& irfmt, layout& data)
{
    struct format {
        const char* name;
        double (*value_at)(const unsigned char*);
        std::size_t value_bytes;
    };
    static const format formats[] = {
        {"", value_at<double>, 8},       {"D", value_at<double>, 8},
        {"F", value_at<float>, 4},       {"I", value_at<std::int32_t>, 4},
        {"S", value_at<std::int16_t>, 2}, {"C", value_at<std::int8_t>, 1},
    };
    for (const format& f : formats) {
        if (irfmt == f.name) {
            data.value_at = f.value_at;
            data.value_bytes = f.value_bytes;
            return true;
        }
    }
    return false;
}

// The values per point IKKF declares; false for a kind that is not converted.
bool choose_kind(const std::string& ikkf, layout& data)
{
    if (ikkf.empty() || ikkf == "REAL")
        data.values_per_point = 1;
    else if (ikkf == "CPLX")
        data.values_per_point = 2;
    else
        return false;
    return true;
}

// The abscissa of every point: evenly spaced from XMIN and XWID, or the values
// of an axis file.
struct abscissa {
    double xmin;
    double step;
    const unsigned char* values;  // null: evenly spaced
    layout stored;

    double at(std::size_t k) const
    {
        if (values != nullptr)
            return stored.value_at(values + k * stored.value_bytes);
        return xmin + static_cast<double>(k) * step;
    }
};

// Writes the rows of `records` complete records in point order. False when
// there was no memory for the output buffer; then nothing is written.
bool write_rows(const epr_parameters& params, const abscissa& axis, const layout& data,
                const unsigned char* bytes, std::size_t records, std::FILE* out)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[output_buffer_bytes]);
    if (!buffer) {
        report_no_memory(output_buffer_bytes);
        return false;
    }
    char* const begin = buffer.get();
    char* const limit = begin + output_buffer_bytes - row_margin;
    char* p = begin;
    auto make_room = [&] {
        if (p > limit) {
            std::fwrite(begin, 1, static_cast<std::size_t>(p - begin), out);
            p = begin;
        }
    };

    const std::size_t points = static_cast<std::size_t>(params.xpts);
    const std::size_t parts = data.values_per_point;
    const std::size_t point_bytes = parts * data.value_bytes;
    const std::size_t record_bytes = points * point_bytes;
    const bool with_g = params.ypts == 0;
    for (std::size_t k = 0; k < points; ++k) {
        make_room();
        double x = axis.at(k);
        p = format_fixed(p, x, 9);
        if (with_g) {
            double g = (714.4775 * params.mwfq) / (1e9 * x);
            *p++ = ',';
            p = format_fixed(p, g, 9);
        }
        const unsigned char* point = bytes + k * point_bytes;
        for (std::size_t part = 0; part < parts; ++part) {
            *p++ = ',';
            p = format_fixed(p, data.value_at(point + part * data.value_bytes), 9);
        }
        for (std::size_t r = 1; r < records; ++r) {
            point += record_bytes;
            make_room();
            for (std::size_t part = 0; part < parts; ++part) {
                *p++ = ',';
                p = format_fixed(p, data.value_at(point + part * data.value_bytes), 5);
            }
        }
        *p++ = '\n';
    }
    std::fwrite(begin, 1, static_cast<std::size_t>(p - begin), out);
    return true;
}

}  // namespace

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

long long convert(std::FILE* data, const epr_parameters& params, std::FILE* out, std::FILE* axis)
{
    if (params.xpts < 1) {
        std::printf("... invalid number of points (XPTS %d)\n", params.xpts);
        std::puts("EXIT\n");
        return 0;
    }
    layout stored{};
    if (!choose_format(params.irfmt, stored)) {
        std::printf("... unsupported value format (IRFMT %s)\n", params.irfmt.c_str());
        std::puts("EXIT\n");
        return 0;
    }
    if (!choose_kind(params.ikkf, stored)) {
        std::printf("... unsupported value kind (IKKF %s)\n", params.ikkf.c_str());
        std::puts("EXIT\n");
        return 0;
    }
    const std::size_t points = static_cast<std::size_t>(params.xpts);
    abscissa x{params.xmin, params.xwid / static_cast<double>(params.xpts - 1), nullptr, {}};
    data_bytes axis_bytes;
    if (axis != nullptr) {
        if (!choose_format(params.xfmt, x.stored)) {
            std::printf("... unsupported axis format (XFMT %s)\n", params.xfmt.c_str());
            std::puts("EXIT\n");
            return 0;
        }
        switch (read_up_to(axis, axis_bytes, points * x.stored.value_bytes)) {
        case read_result::no_memory:
            return 0;
        case read_result::read_error:
            report_read_error();
            return 0;
        case read_result::complete:
            break;
        }
        const std::size_t values = axis_bytes.size / x.stored.value_bytes;
        if (values < points) {
            std::printf("... incomplete axis file (%zu of %d values)\n", values, params.xpts);
            std::puts("EXIT\n");
            return 0;
        }
        x.values = axis_bytes.block.get();
    }

    data_bytes bytes;
    switch (read_up_to(data, bytes, SIZE_MAX)) {
    case read_result::no_memory:
        return 0;
    case read_result::read_error:
        report_read_error();
        return 0;
    case read_result::complete:
        break;
    }

    const std::size_t values = bytes.size / stored.value_bytes;  // a partial value is never converted
    const std::size_t record_values = points * stored.values_per_point;
    const std::size_t records = values / record_values;
    const std::size_t remaining = values % record_values;
    if (remaining != 0) {
        // A short read at the end of the file sets no error number: the text is
        // whatever the process last recorded.
        std::printf("... %zu bytes remaining, incomplete conversion (?).\n",
                    remaining * stored.value_bytes);
        std::printf("FILE ERROR %s\n", std::strerror(errno));
    }
    if (records == 0 || !write_rows(params, x, stored, bytes.block.get(), records, out))
        return 0;
    return static_cast<long long>(records);
}
