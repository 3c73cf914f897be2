#include "output/rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "output/exact_format.h"

// A call's values in --exact fit in the margin that the default layout's need.
static_assert(row_values_per_call * (exact_max_chars + 1) + exact_room <= row_margin);

namespace {

// Rows formatted together from one gathered tile, and the most values a tile
// may hold (512 KiB: it stays in the core's own cache while it is read). A
// thread alone may take up to 2 MiB so that a tile holds the 8 points of a
// cache line (64 bytes of binary64) of up to 32768 records: each line of the
// block is then brought once, where with 2 rows it came four times.
constexpr std::size_t tile_rows = 16;
constexpr std::size_t tile_values = std::size_t{1} << 16;
constexpr std::size_t alone_tile_values = std::size_t{1} << 18;
constexpr std::size_t line_rows = 8;
// The gathering reads each record's few bytes a record apart, farther than
// the processor's own prefetching looks ahead.
constexpr std::size_t prefetch_records = 64;

// Gathering calls the decoder for every value unless it is known to copy the
// eight bytes as they are or reversed, which one probe tells: no decoder of
// 8-byte values does anything else with them.
enum class byte_order { unknown, kept, reversed };

byte_order order_of(const value_layout& stored)
{
    if (stored.value_bytes != 8)
        return byte_order::unknown;
    // Read either way round these bytes are a normal number, whose bits no
    // copy through a register can change.
    const unsigned char probe[8] = {0x40, 0x09, 0x21, 0xfb, 0x54, 0x44, 0x2d, 0x18};
    const double decoded = stored.value_at(probe);
    std::uint64_t bits, kept;
    std::memcpy(&bits, &decoded, sizeof bits);
    std::memcpy(&kept, probe, sizeof kept);
    if (bits == kept)
        return byte_order::kept;
    if (bits == __builtin_bswap64(kept))
        return byte_order::reversed;
    return byte_order::unknown;
}

// Copies the values of records [first_record, last_record) of points [first,
// last) into `tile`, all of one point's values after another's, each point's
// `values` apart. `fixed_parts` and `fixed_points`, when not 0, are the number
// of values per point and of points (last - first) known at compile time, so
// that the loops over them unroll away: with a loop of a few points left in,
// its end, met once a record, kept the loads of the next record waiting, and
// the gathering took twice as long.
template <std::size_t fixed_parts, std::size_t fixed_points, typename Decode>
void gather(const spectrum_rows& rows, const data_block& block, std::size_t first, std::size_t last,
            std::size_t first_record, std::size_t last_record, std::size_t values, double* tile,
            Decode decode)
{
    const std::size_t parts = fixed_parts != 0 ? fixed_parts : rows.stored.values_per_point;
    const std::size_t count = fixed_points != 0 ? fixed_points : last - first;
    const std::size_t value_bytes = rows.stored.value_bytes;
    const std::size_t point_bytes = parts * value_bytes;
    const unsigned char* const points =
        block.bytes + (first - block.first_point) * point_bytes;
    for (std::size_t r = first_record; r < last_record; ++r) {
        const unsigned char* const point = points + (r - block.first_record) * block.record_bytes;
        if (r + prefetch_records < last_record)
            __builtin_prefetch(point + prefetch_records * block.record_bytes);
        double* const gathered = tile + (r - first_record) * parts;
        for (std::size_t k = 0; k < count; ++k) {
            for (std::size_t part = 0; part < parts; ++part)
                gathered[k * values + part] = decode(point + k * point_bytes + part * value_bytes);
        }
    }
}

// The tiles of a thread alone, of several threads, and of rows of very many
// records among several threads: their point counts are the ones unrolled.
template <std::size_t fixed_parts, typename Decode>
void gather_any_points(const spectrum_rows& rows, const data_block& block, std::size_t first,
                       std::size_t last, std::size_t first_record, std::size_t last_record,
                       std::size_t values, double* tile, Decode decode)
{
    switch (last - first) {
    case line_rows:
        return gather<fixed_parts, line_rows>(rows, block, first, last, first_record, last_record,
                                              values, tile, decode);
    case tile_rows:
        return gather<fixed_parts, tile_rows>(rows, block, first, last, first_record, last_record,
                                              values, tile, decode);
    case 2:
        return gather<fixed_parts, 2>(rows, block, first, last, first_record, last_record, values,
                                      tile, decode);
    default:
        return gather<fixed_parts, 0>(rows, block, first, last, first_record, last_record, values,
                                      tile, decode);
    }
}

template <typename Decode>
void gather_any_parts(const spectrum_rows& rows, const data_block& block, std::size_t first,
                      std::size_t last, std::size_t first_record, std::size_t last_record,
                      std::size_t values, double* tile, Decode decode)
{
    switch (rows.stored.values_per_point) {
    case 1:
        return gather_any_points<1>(rows, block, first, last, first_record, last_record, values,
                                    tile, decode);
    case 2:
        return gather_any_points<2>(rows, block, first, last, first_record, last_record, values,
                                    tile, decode);
    default:
        return gather<0, 0>(rows, block, first, last, first_record, last_record, values, tile,
                            decode);
    }
}

}  // namespace

data_block whole_data(const spectrum_rows& rows)
{
    return {.bytes = rows.data,
            .record_bytes = record_bytes(rows)};
}

bool format_rows(const spectrum_rows& rows, const data_block& block, std::size_t first,
                 std::size_t last, std::size_t first_record, std::size_t last_record,
                 row_text& text, std::vector<double>& scratch, bool alone)
{
    const std::size_t parts = rows.stored.values_per_point;
    const std::size_t value_bytes = rows.stored.value_bytes;
    const std::size_t point_bytes = parts * value_bytes;
    const std::size_t record_bytes = block.record_bytes;
    double (*const value_at)(const unsigned char*) = rows.stored.value_at;
    // The values of the later records of one row lie a record apart. Read in
    // that order, nearly every value would miss the caches and the TLB, so the
    // values of a few neighbouring rows are first gathered record by record,
    // from a few bytes side by side in each.
    const bool leading = first_record == 0;
    const bool line_end = last_record == rows.records;
    const std::size_t later_first = leading ? 1 : first_record;  // the first record of 5 decimals
    const std::size_t later_values =
        last_record > later_first ? (last_record - later_first) * parts : 0;
    std::size_t tile = later_values == 0 ? 0 : std::min(tile_rows, tile_values / later_values);
    if (alone && later_values != 0 && tile < line_rows)
        tile = std::min(line_rows, alone_tile_values / later_values);
    if (tile > 1 && scratch.size() < tile * later_values) {
        try {
            scratch.resize(tile * later_values);
        } catch (const std::bad_alloc&) {
            tile = 0;  // slower without it, but the same text
        }
    }

    const fixed_path path = best_fixed_path();
    const std::size_t binary64_leading = 1 + rows.with_g;
    auto leading_list = [&](char* out, const double* fields, std::size_t count, std::size_t per_line) {
        return rows.exact ? format_exact_list(out, fields, count, per_line, binary64_leading,
                                              rows.stored.kind)
                          : format_fixed_9_list(out, fields, count, per_line, path);
    };
    auto later_list = [&](char* out, const double* values, std::size_t count) {
        return rows.exact ? format_exact_list(out, values, count, 0, 0, rows.stored.kind)
                          : format_fixed_5_list(out, values, count, 0, path);
    };
    const byte_order order = order_of(rows.stored);
    char* p = text.end;
    auto make_room = [&] {
        if (p <= text.limit)
            return true;
        text.end = p;
        if (!text.flush(text, text.context))
            return false;
        p = text.end;
        return true;
    };
    // The leading columns of row k: the abscissa, the g-value when `with_g`,
    // the point's values in the first record.
    const std::size_t leading_count = 1 + rows.with_g + parts;
    auto leading_fields = [&](std::size_t k, double* fields) {
        const double x = stored_abscissa(rows, k);
        *fields++ = written_abscissa(rows, x);
        if (rows.with_g)
            *fields++ = point_g_value(rows, x);
        const unsigned char* point = block.bytes + (k - block.first_point) * point_bytes;
        for (std::size_t part = 0; part < parts; ++part)
            *fields++ = value_at(point + part * value_bytes);
    };

    // Whole lines of leading columns only (spectra of one record): the
    // lines of many points go into one call.
    if (leading && later_values == 0 && line_end) {
        const std::size_t lines_per_call = row_values_per_call / leading_count;
        double fields[row_values_per_call];
        for (std::size_t k = first; k < last;) {
            if (!make_room())
                return false;
            const std::size_t lines = std::min(lines_per_call, last - k);
            for (std::size_t line = 0; line < lines; ++line)
                leading_fields(k + line, fields + line * leading_count);
            p = leading_list(p, fields, lines * leading_count, leading_count);
            k += lines;
        }
        text.end = p;
        return true;
    }

    for (std::size_t tile_first = first; tile_first < last;) {
        const std::size_t tile_last = tile > 1 ? std::min(tile_first + tile, last) : tile_first + 1;
        if (tile > 1) {
            double* const gathered = scratch.data();
            switch (order) {
            case byte_order::kept:
                gather_any_parts(rows, block, tile_first, tile_last, later_first, last_record, later_values, gathered,
                                 [](const unsigned char* bytes) {
                                     double value;
                                     std::memcpy(&value, bytes, sizeof value);
                                     return value;
                                 });
                break;
            case byte_order::reversed:
                gather_any_parts(rows, block, tile_first, tile_last, later_first, last_record, later_values, gathered,
                                 [](const unsigned char* bytes) {
                                     std::uint64_t bits;
                                     std::memcpy(&bits, bytes, sizeof bits);
                                     bits = __builtin_bswap64(bits);
                                     double value;
                                     std::memcpy(&value, &bits, sizeof value);
                                     return value;
                                 });
                break;
            case byte_order::unknown:
                gather_any_parts(rows, block, tile_first, tile_last, later_first, last_record, later_values, gathered,
                                 value_at);
                break;
            }
        }
        for (std::size_t k = tile_first; k < tile_last; ++k) {
            if (!make_room())
                return false;
            bool wrote = false;
            if (leading) {
                double fields[4];
                leading_fields(k, fields);
                p = leading_list(p, fields, leading_count, 0);
                wrote = true;
            }
            if (tile > 1) {
                const double* gathered = &scratch[(k - tile_first) * later_values];
                for (std::size_t done = 0; done < later_values;) {
                    if (!make_room())
                        return false;
                    const std::size_t count = std::min(row_values_per_call, later_values - done);
                    p = later_list(p, gathered + done, count);
                    done += count;
                    wrote = true;
                }
            } else {
                // Record by record from the data, a call's worth at a time.
                const unsigned char* point =
                    block.bytes + (k - block.first_point) * point_bytes;
                double values[row_values_per_call];
                std::size_t count = 0;
                for (std::size_t r = later_first; r < last_record; ++r) {
                    const std::size_t from_first = (r - block.first_record) * record_bytes;
                    for (std::size_t part = 0; part < parts; ++part)
                        values[count++] = value_at(point + from_first + part * value_bytes);
                    if (count + parts > row_values_per_call || r + 1 == last_record) {
                        if (!make_room())
                            return false;
                        p = later_list(p, values, count);
                        count = 0;
                        wrote = true;
                    }
                }
            }
            // Every value is followed by a comma; the line's last one by the
            // line feed instead. A part of a line that does not end it ends
            // with the comma, before the next part's first value.
            if (line_end) {
                if (wrote)
                    p[-1] = '\n';
                else
                    *p++ = '\n';
            }
        }
        tile_first = tile_last;
    }
    text.end = p;
    return true;
}
