#include "rows.h"

#include <algorithm>
#include <new>

namespace {

// Rows formatted together from one gathered tile, and the most values a tile
// may hold (512 KiB: it stays in the core's own cache while it is read).
constexpr std::size_t tile_rows = 16;
constexpr std::size_t tile_values = std::size_t{1} << 16;

}  // namespace

bool format_rows(const spectrum_rows& rows, std::size_t first, std::size_t last,
                 std::size_t first_record, std::size_t last_record, row_text& text,
                 std::vector<double>& scratch)
{
    const std::size_t parts = rows.stored.values_per_point;
    const std::size_t value_bytes = rows.stored.value_bytes;
    const std::size_t point_bytes = parts * value_bytes;
    const std::size_t record_bytes = rows.points * point_bytes;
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
    if (tile > 1 && scratch.size() < tile * later_values) {
        try {
            scratch.resize(tile * later_values);
        } catch (const std::bad_alloc&) {
            tile = 0;  // slower without it, but the same text
        }
    }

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
    for (std::size_t tile_first = first; tile_first < last;) {
        const std::size_t tile_last = tile > 1 ? std::min(tile_first + tile, last) : tile_first + 1;
        if (tile > 1) {
            for (std::size_t r = later_first; r < last_record; ++r) {
                const unsigned char* record = rows.data + r * record_bytes;
                for (std::size_t k = tile_first; k < tile_last; ++k) {
                    double* gathered =
                        &scratch[(k - tile_first) * later_values + (r - later_first) * parts];
                    for (std::size_t part = 0; part < parts; ++part)
                        gathered[part] = value_at(record + k * point_bytes + part * value_bytes);
                }
            }
        }
        for (std::size_t k = tile_first; k < tile_last; ++k) {
            if (!make_room())
                return false;
            if (leading) {
                const double x =
                    rows.axis != nullptr
                        ? rows.axis_stored.value_at(rows.axis + k * rows.axis_stored.value_bytes)
                        : even_axis_value(rows.xmin, rows.step, k);
                p = format_fixed_9(p, x);
                if (rows.with_g) {
                    *p++ = ',';
                    p = format_fixed_9(p, g_value(rows.mwfq, x));
                }
                const unsigned char* point = rows.data + k * point_bytes;
                for (std::size_t part = 0; part < parts; ++part) {
                    *p++ = ',';
                    p = format_fixed_9(p, value_at(point + part * value_bytes));
                }
            }
            if (tile > 1) {
                const double* gathered = &scratch[(k - tile_first) * later_values];
                for (std::size_t r = later_first; r < last_record; ++r, gathered += parts) {
                    if (!make_room())
                        return false;
                    for (std::size_t part = 0; part < parts; ++part) {
                        *p++ = ',';
                        p = format_fixed_5(p, gathered[part]);
                    }
                }
            } else {
                const unsigned char* point = rows.data + k * point_bytes;
                for (std::size_t r = later_first; r < last_record; ++r) {
                    if (!make_room())
                        return false;
                    for (std::size_t part = 0; part < parts; ++part) {
                        *p++ = ',';
                        p = format_fixed_5(p, value_at(point + r * record_bytes +
                                                       part * value_bytes));
                    }
                }
            }
            if (line_end)
                *p++ = '\n';
        }
        tile_first = tile_last;
    }
    text.end = p;
    return true;
}
