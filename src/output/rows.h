// The CSV text of a spectrum's rows, one line per point.
#ifndef SPECROW_ROWS_H
#define SPECROW_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "output/fixed_format.h"
#include "formats/values.h"

// Everything a row is made of. The data hold `records` complete records of
// `points` points each, one after the other, as `stored` says: in memory at
// `data`, or else in `file` from `file_offset` on, read a block at a time as
// the lines need them (data_blocks.h).
struct spectrum_rows {
    const unsigned char* data = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t file_offset = 0;
    value_layout stored;
    std::size_t points = 0;
    std::size_t records = 0;
    bool with_g = false;  // one-dimensional: a g-value column after the abscissa
    double mwfq = 0.0;
    double field_gauss = 1.0;  // the abscissa's unit in gauss, for the g-value
    // The abscissa of point k is value k of `axis` when there is one, else
    // xmin + k * step.
    double xmin = 0.0;
    double step = 0.0;
    const unsigned char* axis = nullptr;
    value_layout axis_stored;
    // The abscissa as written: times `field_multiply`, then divided by
    // `field_divide` (one of them 1, so that it is rounded once); the g-value
    // comes from the abscissa as stored.
    double field_multiply = 1.0;
    double field_divide = 1.0;
    // Every value as the shortest decimal that reads back to it (format_exact)
    // instead of with 9 and 5 decimals.
    bool exact = false;
};

// The bytes one record of `rows` takes in its data.
inline std::size_t record_bytes(const spectrum_rows& rows)
{
    return rows.points * rows.stored.values_per_point * rows.stored.value_bytes;
}

// The abscissa of point k as stored: value k of `rows.axis`, else xmin + k *
// step. The g-value is computed from it.
inline double stored_abscissa(const spectrum_rows& rows, std::size_t k)
{
    return rows.axis != nullptr
               ? rows.axis_stored.value_at(rows.axis + k * rows.axis_stored.value_bytes)
               : even_axis_value(rows.xmin, rows.step, k);
}

// The stored abscissa `x` as the first column holds it, in the unit asked.
inline double written_abscissa(const spectrum_rows& rows, double x)
{
    return rows.field_multiply == 1.0 && rows.field_divide == 1.0
               ? x
               : x * rows.field_multiply / rows.field_divide;
}

// The g-value of the point whose abscissa as stored is `x`.
inline double point_g_value(const spectrum_rows& rows, double x)
{
    return g_value(rows.mwfq, rows.field_gauss == 1.0 ? x : x * rows.field_gauss);
}

// The most values formatted in one call, and the room that must be free in a
// text buffer before the leading columns of a row (up to four numbers with
// their separators) or the next values of a point are written: that many
// values with their commas, and the line feed.
constexpr std::size_t row_values_per_call = 64;
constexpr std::size_t row_margin = row_values_per_call * (fixed_max_chars + 1) + 1;

// A buffer that rows are written into. Text goes to [begin, end); once `end`
// has passed `limit` (at least row_margin before the buffer's end), `flush` is
// called to take the text and reset `end`, also in the middle of a row, so a
// row of any length fits. `flush` returns false to stop the writing.
struct row_text {
    char* begin = nullptr;
    char* end = nullptr;
    char* limit = nullptr;
    bool (*flush)(row_text& text, void* context) = nullptr;
    void* context = nullptr;
};

// Where some of the values lie in memory: point k of record r at
// bytes + (r - first_record) * record_bytes + (k - first_point) * the bytes of
// a point.
struct data_block {
    const unsigned char* bytes = nullptr;
    std::size_t first_point = 0;
    std::size_t first_record = 0;
    std::size_t record_bytes = 0;
};

// The block of the whole data held at `rows.data`.
data_block whole_data(const spectrum_rows& rows);

// Appends the text of points [first, last) for records [first_record,
// last_record) to `text`: when first_record is 0, the leading columns (the
// abscissa, the g-value when `with_g`, the point's values in the first record
// with 9 decimals); a comma and each value with 5 decimals for every later
// record of the range; and the line feed when last_record is `records`. So
// with all records these are whole lines (with `exact`, every value as
// format_exact writes it), and a line cut into record ranges
// written one after the other gives the same text. Returns false as soon as a
// flush did; the text is then cut anywhere. `scratch` is working room that the
// caller keeps from one call to the next (at most 512 KiB, or 2 MiB when the
// thread is `alone` in formatting), so that no call allocates it again. The values are taken from `block`, which holds points
// [first, last) of record 0 (when first_record is 0) and of every record of
// the range.
bool format_rows(const spectrum_rows& rows, const data_block& block, std::size_t first,
                 std::size_t last,
                 std::size_t first_record, std::size_t last_record, row_text& text,
                 std::vector<double>& scratch, bool alone);

#endif
