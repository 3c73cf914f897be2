// How the work is split, and why. Every line holds a value of every record.
// A regular data file is not read whole: its size gives the number of
// complete records before anything is written, and the values of a few
// hundred points of every record at a time are read at their offsets into a
// block or two of a few MiB (data_blocks.h, batches.cpp), so that memory stays
// bounded whatever the size of the data, and a reused block spares the kernel
// the faulting-in of fresh memory for every byte read. A pipe or a FIFO, which
// cannot be read at an offset, is read whole first, a large axis file in
// pieces by several threads at once (input.cpp).
// Turning the values into text costs far more than writing it, so a large
// spectrum's lines are formatted in batches of consecutive rows (and long rows
// in parts of records) on every usable CPU, and whichever thread finishes the
// batch next in order writes it while the others format the ones after it
// (batches.cpp); a few batches per thread are held at most. A small spectrum,
// where starting threads would cost more than they save, is written by this
// thread alone and starts none. The text is the same byte for byte either way.
#include "output/convert.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "formats/input.h"
#include "messages/printable.h"
#include "messages/texts.h"
#include "output/rows.h"
#include "output/titles.h"
#include "platform/file_reading.h"

namespace {

void report_no_memory(std::string& messages, std::size_t bytes)
{
    append_format(messages, "... no memory (%zu bytes)\n", bytes);
    print_exit_text(messages);
}

void report_read_error(std::string& messages, int error)
{
    messages += "... read error, incomplete conversion (?).\n";
    append_format(messages, "FILE ERROR %s\n", std::strerror(error));
}

void report_read_error(std::string& messages) { report_read_error(messages, errno); }

// The records were counted from the file's size before the first row was
// written; a file cut shorter since cannot give the values of its columns.
void report_data_shrank(std::string& messages)
{
    messages += "... read error, incomplete conversion (?).\n";
    messages += "FILE ERROR the data file became shorter while it was read\n";
}

// Reads a file whole (up to `limit` bytes); false after its report.
bool read_reported(std::FILE* in, file_bytes& bytes, std::size_t limit, unsigned threads,
                   std::string& messages)
{
    switch (read_up_to(in, bytes, limit, threads)) {
    case read_result::no_memory:
        report_no_memory(messages, bytes.capacity);
        return false;
    case read_result::read_error:
        report_read_error(messages);
        return false;
    case read_result::complete:
        break;
    }
    return true;
}

// Where a file stands when it is first read: its stream's position and the
// size it has then (both 0 for a pipe, a FIFO or a device).
struct file_extent {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

file_extent extent_of(std::FILE* file)
{
    std::uint64_t position = 0;
    const std::uint64_t rest = regular_file_rest(file, position);
    if (rest == 0)
        return {};
    return {position, position + rest};
}

// The digest of a file read from `extent.start` into `held`: what lay before
// and what is left after, up to the size the file had, read for it alone.
digest_parts held_parts(std::FILE* file, const file_extent& extent, const file_bytes& held)
{
    return {.file = file,
            .held_from = extent.start,
            .held = held.block.get(),
            .held_size = held.size,
            .file_end = extent.end};
}

// Puts the stream of a file source at its values' start; false with errno set.
bool to_start(const byte_source& source)
{
    std::uint64_t position = 0;
    return source.from_position || regular_file_rest(source.file, position) == 0 ||
           position == source.start || seek_to(source.file, source.start);
}

// The first `count` values of an axis (`declared`, the count as the description
// gives it, for the report): where they are held, or read from the start of its
// file into `bytes`; null after the report of a failure or of fewer values.
const unsigned char* read_axis(const byte_source& source, file_bytes& bytes, std::size_t count,
                               std::size_t width, int declared, unsigned threads,
                               std::string& messages, input_digest* digest)
{
    std::size_t size = source.size;
    const unsigned char* values = source.bytes;
    if (source.file != nullptr) {
        if (!to_start(source)) {
            report_read_error(messages);
            return nullptr;
        }
        const file_extent extent = extent_of(source.file);
        if (!read_reported(source.file, bytes, count * width, threads, messages))
            return nullptr;
        size = bytes.size;
        values = bytes.block.get();
        if (digest != nullptr)
            *digest = digest_of(held_parts(source.file, extent, bytes));
    }
    if (size / width < count) {
        append_format(messages, "... incomplete axis file (%zu of %d values)\n", size / width,
                      declared);
        print_exit_text(messages);
        return nullptr;
    }
    return values;
}

// The second axis file read for the sidecar alone: nothing it holds is
// reported or ends the conversion.
void read_second_axis_for_sidecar(const byte_source& source, const epr_parameters& params,
                                  unsigned threads, input_digests& digests)
{
    if (source.file == nullptr)
        return;
    input_digest& digest = digests.second_axis;
    if (!to_start(source)) {
        digest = {.taken = true, .error = errno != 0 ? errno : EIO};
        return;
    }
    const file_extent extent = extent_of(source.file);
    value_layout stored;
    if (params.ypts > 0 && choose_format(params.yfmt, params.big_endian, stored)) {
        const std::size_t limit = static_cast<std::size_t>(params.ypts) * stored.value_bytes;
        const read_result read = read_up_to(source.file, digests.second_axis_values, limit, threads);
        if (read != read_result::complete) {
            digest = {.taken = true,
                      .error = read == read_result::no_memory ? ENOMEM : errno != 0 ? errno : EIO};
            digests.second_axis_values = file_bytes();
            return;
        }
    }
    digest = digest_of(held_parts(source.file, extent, digests.second_axis_values));
}

// The title line of the rows, or nullopt after the report that there is no
// memory for it.
std::optional<std::string> title_line(const epr_parameters& params, const spectrum_rows& rows,
                                      const second_axis& axis, const column_style& style,
                                      std::string& messages)
{
    const bool complex = rows.stored.values_per_point == 2;
    const title_style titled{.no_g = style.no_g, .exact = style.exact,
                             .field_unit = style.field_unit};
    const std::size_t size = title_line_size(params, rows.records, complex, axis, titled);
    std::string line;
    try {
        line.reserve(size);
    } catch (const std::bad_alloc&) {
        report_no_memory(messages, size);
        return std::nullopt;
    }
    append_title_line(line, params, rows.records, complex, axis, titled);
    return line;
}

// The description's layout of the data and the axes, or nullopt after the
// report of the first thing that is not converted.
std::optional<spectrum_rows> check_layout(const epr_parameters& params, bool with_axis,
                                          bool with_second_axis, value_layout& second_stored,
                                          std::string& messages)
{
    if (params.xpts < 1) {
        append_format(messages, "... invalid number of points (XPTS %d)\n", params.xpts);
        print_exit_text(messages);
        return std::nullopt;
    }
    const bool big_endian = params.big_endian;
    spectrum_rows rows;
    if (!choose_format(params.irfmt, big_endian, rows.stored)) {
        append_format(messages, "... unsupported value format (IRFMT %s)\n",
                      printable(params.irfmt).c_str());
        print_exit_text(messages);
        return std::nullopt;
    }
    if (!choose_kind(params.ikkf, rows.stored)) {
        append_format(messages, "... unsupported value kind (IKKF %s)\n",
                      printable(params.ikkf).c_str());
        print_exit_text(messages);
        return std::nullopt;
    }
    if (with_axis && !choose_format(params.xfmt, big_endian, rows.axis_stored)) {
        append_format(messages, "... unsupported axis format (XFMT %s)\n",
                      printable(params.xfmt).c_str());
        print_exit_text(messages);
        return std::nullopt;
    }
    if (with_second_axis && !choose_format(params.yfmt, big_endian, second_stored)) {
        append_format(messages, "... unsupported axis format (YFMT %s)\n",
                      printable(params.yfmt).c_str());
        print_exit_text(messages);
        return std::nullopt;
    }
    rows.points = static_cast<std::size_t>(params.xpts);
    rows.with_g = has_g_column(params);
    rows.mwfq = params.mwfq;
    rows.field_gauss = params.field_gauss;
    rows.xmin = params.xmin;
    rows.step = even_axis_step(params.xwid, params.xpts);
    return rows;
}

}  // namespace

bool prepare_rows(const spectrum_values& input, const epr_parameters& params, bool header,
                  const column_style& style, unsigned threads, bool whole,
                  prepared_rows& prepared, std::string& messages, input_digests* digests)
{
    const bool with_second_axis = header && has_bytes(input.second_axis);
    const bool with_axis = input.abscissa == nullptr && has_bytes(input.axis);
    second_axis& second = prepared.second;
    std::optional<spectrum_rows> checked =
        check_layout(params, with_axis, with_second_axis, second.stored, messages);
    if (!checked)
        return false;
    spectrum_rows& rows = prepared.rows;
    rows = *checked;
    rows.with_g = rows.with_g && !style.no_g;
    rows.exact = style.exact;
    rows.field_multiply = style.field_multiply;
    rows.field_divide = style.field_divide;

    if (input.abscissa != nullptr) {
        // The host's own binary64 values, in its byte order.
        choose_format("D", std::endian::native == std::endian::big, rows.axis_stored);
        rows.axis = reinterpret_cast<const unsigned char*>(input.abscissa);
    } else if (with_axis) {
        rows.axis = read_axis(input.axis, prepared.axis_bytes, rows.points,
                              rows.axis_stored.value_bytes, params.xpts, threads, messages,
                              digests != nullptr ? &digests->axis : nullptr);
        if (rows.axis == nullptr)
            return false;
    }
    // A YPTS below 1 titles no record with a value, so none is read.
    if (with_second_axis) {
        const std::size_t count = params.ypts > 0 ? static_cast<std::size_t>(params.ypts) : 0;
        input_digest* digest = digests != nullptr ? &digests->second_axis : nullptr;
        if (count > 0) {
            second.values = read_axis(input.second_axis, prepared.second_bytes, count,
                                      second.stored.value_bytes, params.ypts, threads, messages,
                                      digest);
            if (second.values == nullptr)
                return false;
        } else if (digest != nullptr && input.second_axis.file != nullptr) {
            *digest = digest_of({.file = input.second_axis.file, .file_end = UINT64_MAX});
        }
    } else if (digests != nullptr) {
        read_second_axis_for_sidecar(input.second_axis, params, threads, *digests);
    }

    // Past the records a pair declares, its data file is not read.
    const std::size_t one_record = record_bytes(rows);
    const std::size_t declared =
        params.records > 0 && static_cast<std::size_t>(params.records) <= SIZE_MAX / one_record
            ? static_cast<std::size_t>(params.records) * one_record
            : SIZE_MAX;
    // A regular file is read as its lines need it; any other stream whole.
    file_bytes& bytes = prepared.data_bytes;
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    const byte_source& data = input.data;
    if (data.file == nullptr) {
        size = std::min<std::uint64_t>(data.held ? data.size : 0, declared);
        rows.data = data.bytes;
    } else if (const std::uint64_t rest = regular_file_rest(data.file, position); rest > 0) {
        // The size the digest begun before was taken at is the one the records
        // are counted from.
        const std::uint64_t end = digests != nullptr && digests->data_started
                                      ? digests->data_end
                                      : position + rest;
        prepared.data_end = end;
        size = end > position ? end - position : 0;
        if (!data.from_position) {
            size = end > data.start ? end - data.start : 0;
            position = data.start;
        }
        size = std::min<std::uint64_t>(size, declared);
        if (!whole) {
            rows.file = data.file;
            rows.file_offset = position;
        } else {
            // The records were counted from the size: a file that became
            // shorter meanwhile is reported as the rows would report it.
            switch (read_region(data.file, position, static_cast<std::size_t>(size), threads,
                                bytes)) {
            case read_result::no_memory:
                report_no_memory(messages, bytes.capacity);
                return false;
            case read_result::read_error:
                report_read_error(messages);
                return false;
            case read_result::complete:
                break;
            }
            if (bytes.size < size) {
                report_data_shrank(messages);
                return false;
            }
            rows.data = bytes.block.get();
        }
    } else {
        if (!read_reported(data.file, bytes, declared, threads, messages))
            return false;
        size = bytes.size;
        rows.data = bytes.block.get();
    }
    const std::size_t width = rows.stored.value_bytes;
    // A partial value is never converted.
    const std::size_t values = static_cast<std::size_t>(std::min<std::uint64_t>(size / width, SIZE_MAX));
    const std::size_t record_values = rows.points * rows.stored.values_per_point;
    rows.records = values / record_values;
    const std::size_t remaining = values % record_values;
    if (remaining != 0) {
        // A short read at the end of the file sets no error number: the text is
        // whatever the process last recorded.
        const int error = errno;
        append_format(messages, "... %zu bytes remaining, incomplete conversion (?).\n",
                      remaining * width);
        append_format(messages, "FILE ERROR %s\n", std::strerror(error));
    }
    return rows.records != 0;
}

long long convert(const spectrum_values& input, const epr_parameters& params, std::FILE* out,
                  std::string& messages, int* write_error, const batch_plan& plan, bool header,
                  const column_style& style, input_digests* digests)
{
    if (write_error != nullptr)
        *write_error = 0;
    const unsigned cpus = plan.workers == 0 ? usable_cpus() : plan.workers;
    prepared_rows prepared;
    if (!prepare_rows(input, params, header, style, cpus, false, prepared, messages, digests))
        return 0;
    spectrum_rows& rows = prepared.rows;

    std::optional<std::string> head;
    if (header && !(head = title_line(params, rows, prepared.second, style, messages)))
        return 0;

    // The digest of the data is taken while the rows are written.
    background_digest data_digest;
    std::FILE* const data_file = input.data.file;
    if (digests != nullptr && data_file != nullptr && !digests->data_started) {
        if (rows.file == nullptr) {
            data_digest.start(held_parts(nullptr, {}, prepared.data_bytes));
        } else if (held_in_one_block(rows, plan)) {
            // What the rows would hold in their one block, read once, in order.
            const std::size_t size = rows.records * record_bytes(rows);
            file_bytes& bytes = prepared.data_bytes;
            switch (read_region(data_file, rows.file_offset, size, cpus, bytes)) {
            case read_result::no_memory:
                report_no_memory(messages, bytes.capacity);
                return 0;
            case read_result::read_error:
                report_read_error(messages);
                return 0;
            case read_result::complete:
                break;
            }
            if (bytes.size < size) {
                report_data_shrank(messages);
                return 0;
            }
            rows.data = bytes.block.get();
            rows.file = nullptr;
            data_digest.start(
                held_parts(data_file, {rows.file_offset, prepared.data_end}, bytes));
        } else {
            data_digest.start({.file = data_file, .file_end = prepared.data_end});
        }
    }

    batch_plan chosen = plan.workers == 0 ? choose_plan(rows, cpus) : plan;
    chosen.progress = plan.progress;
    chosen.block_bytes = plan.block_bytes;
    const write_result written =
        write_rows(rows, out, chosen, head ? std::string_view(*head) : std::string_view());
    if (digests != nullptr) {
        if (data_file != nullptr)
            digests->data = digests->data_started ? digests->data_job.wait() : data_digest.wait();
        if (has_bytes(input.second_axis) && header)
            digests->second_axis_values = std::move(prepared.second_bytes);
    }
    if (written.no_memory != 0) {
        report_no_memory(messages, written.no_memory);
        return 0;
    }
    if (written.data_shrank || written.read_error != 0) {
        if (written.data_shrank)
            report_data_shrank(messages);
        else
            report_read_error(messages, written.read_error);
        return 0;
    }
    if (write_error != nullptr)
        *write_error = written.error;
    return static_cast<long long>(rows.records);
}

void start_data_digest(const spectrum_values& values, const epr_parameters& params,
                       const batch_plan& plan, input_digests& digests)
{
    const byte_source& data = values.data;
    const file_extent extent = data.file != nullptr ? extent_of(data.file) : file_extent{};
    if (extent.end == 0)
        return;
    // The layout as convert finds it: the values it reports are no concern here.
    std::string unreported;
    value_layout unused;
    std::optional<spectrum_rows> rows = check_layout(params, false, false, unused, unreported);
    if (!rows)
        return;
    const std::uint64_t end = extent.end;
    const std::uint64_t start = data.from_position ? extent.start : data.start;
    const std::size_t one_record = record_bytes(*rows);
    std::uint64_t size = end > start ? end - start : 0;
    if (params.records > 0)
        size = std::min<std::uint64_t>(size, std::uint64_t{static_cast<unsigned>(params.records)} *
                                                 one_record);
    rows->records = static_cast<std::size_t>(size / one_record);
    if (rows->records == 0 || held_in_one_block(*rows, plan))
        return;
    digests.data_end = end;
    digests.data_started = true;
    digests.data_job.start({.file = data.file, .file_end = end});
}

long long convert(std::FILE* data, const epr_parameters& params, std::FILE* out,
                  std::string& messages, std::FILE* axis, int* write_error,
                  const batch_plan& plan, const title_request& titles, const column_style& style)
{
    spectrum_values values;
    values.data = file_source(data);
    if (axis != nullptr)
        values.axis = file_source(axis);
    if (titles.second_axis != nullptr)
        values.second_axis = file_source(titles.second_axis);
    return convert(values, params, out, messages, write_error, plan, titles.wanted, style);
}
