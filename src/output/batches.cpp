// The rows of a large spectrum are formatted in batches of consecutive rows on
// every usable CPU, since formatting numbers costs far more than writing them;
// the batches must still reach the file in row order. No thread is dedicated to
// writing: the thread that finishes the batch next in order writes it, and any
// finished batches after it, while the others go on formatting. A batch may run
// at most `window` batches ahead of the writing, so the text held in memory
// stays bounded; a batch whose text outgrows its buffer writes what it has as
// soon as its turn comes (rows can be megabytes long).
//
// Data that are not held in memory are read block by block (data_blocks.h)
// into a ring of two blocks: the workers read the parts of the block that the
// next batch needs, and of the one after it as soon as its slot is no longer
// read from, so that reading one block overlaps formatting the one before.
#include "output/batches.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "output/data_blocks.h"
#include "platform/cpus.h"
#include "platform/file_reading.h"
#include "platform/huge_pages.h"
#include "platform/interrupts.h"

namespace {

constexpr std::size_t single_buffer_bytes = std::size_t{1} << 18;
// Rows formatted by one call on one thread: a step of the progress shown.
constexpr std::size_t single_step_rows = 1024;
// Every batch costs the workers a few waits and wakings, which where a wait
// is slow to end (wine's server runs them all) leave them idle: 512 KiB of
// text a batch halve those of 256 KiB and cost a few MiB more.
constexpr std::size_t batch_buffer_bytes = std::size_t{1} << 20;
constexpr std::size_t batch_target_bytes = std::size_t{1} << 19;
constexpr unsigned max_workers = 16;
// Below this much text, starting threads costs more than it saves.
constexpr std::size_t threaded_min_bytes = std::size_t{1} << 20;
// A guess of one field's length with its comma, for sizing batches.
constexpr std::size_t typical_field_bytes = 12;
// The most bytes of values one block of data read from a file holds
// (data_blocks.h). Every record's stretch is one read, so the larger the block
// the fewer the reads: at 16 MiB a spectrum of 4096 records is read a page of
// each record at a time, and two blocks, the text buffers and the threads stay
// well under 64 MiB in all.
constexpr std::size_t block_budget = std::size_t{16} << 20;
// With many records, the shortest stretch of each that a block holds (64
// values of binary64): spectra of very many short records are held whole.
constexpr std::size_t block_min_stretch = 512;
// On one thread nothing overlaps the reads with the formatting, and a read of
// a stretch costs about as much as bringing a page: there a block holds at
// least a page of every record where memory allows, up to 128 MiB (on 4096 x
// 32768 that much, and an eighth of the reads), and two pages where that takes
// at most 32 MiB (32768 x 4096: 32 MiB, and half the reads of a page, which
// took 0.42 s of its 1.7).
struct single_stretch {
    std::size_t min_stretch;
    std::size_t block_limit;
};
constexpr single_stretch single_stretches[] = {{8192, std::size_t{32} << 20},
                                               {4096, std::size_t{128} << 20}};
constexpr std::size_t block_slots = 2;
constexpr std::size_t no_block = SIZE_MAX;

// Writes the whole text or returns the error number of the failure at once,
// before anything else can change errno.
int write_text(std::FILE* out, const char* begin, const char* end)
{
    const std::size_t size = static_cast<std::size_t>(end - begin);
    output_write hold(out);
    if (std::fwrite(begin, 1, size, out) == size)
        return 0;
    return errno != 0 ? errno : EIO;
}

int write_head(std::FILE* out, std::string_view head)
{
    return head.empty() ? 0 : write_text(out, head.data(), head.data() + head.size());
}

std::size_t typical_row_bytes(const spectrum_rows& rows)
{
    const std::size_t fields = 1 + rows.with_g + rows.records * rows.stored.values_per_point;
    return typical_field_bytes * fields;
}

struct single_writer {
    std::FILE* out;
    int error = 0;
};

bool flush_single(row_text& text, void* context)
{
    single_writer& writer = *static_cast<single_writer*>(context);
    writer.error = write_text(writer.out, text.begin, text.end);
    text.end = text.begin;
    return writer.error == 0;
}

// The layout of data held whole in memory: one block, nothing to read.
block_layout held_layout(const spectrum_rows& rows) { return {.points = rows.points, .blocks = 1}; }

write_result read_failure(block_read read)
{
    if (read == block_read::data_shrank)
        return {.data_shrank = true};
    return {.read_error = errno != 0 ? errno : EIO};
}

// A block of `bytes` bytes, or null.
std::unique_ptr<unsigned char[]> new_block(std::size_t bytes)
{
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[bytes]);
    if (block) {
        prefer_huge_pages(block.get(), bytes);
        prepare_read_buffer(block.get(), bytes);
    }
    return block;
}

write_result write_single(const spectrum_rows& rows, std::FILE* out, write_progress* progress,
                          std::size_t budget, std::size_t min_stretch, std::string_view head)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[single_buffer_bytes]);
    if (!buffer)
        return {.no_memory = single_buffer_bytes};
    const bool held = rows.data != nullptr;
    const block_layout narrow = held ? held_layout(rows) : plan_blocks(rows, budget, min_stretch, single_step_rows);
    block_layout layout = narrow;
    if (!held && min_stretch != 0) {
        for (const single_stretch& wider : single_stretches) {
            const block_layout wide =
                plan_blocks(rows, budget, std::max(min_stretch, wider.min_stretch), single_step_rows);
            if (wide.bytes <= std::max(wider.block_limit, narrow.bytes)) {
                layout = wide;
                break;
            }
        }
    }
    std::unique_ptr<unsigned char[]> block;
    if (!held && !(block = new_block(layout.bytes))) {
        if (narrow.bytes < layout.bytes) {
            layout = narrow;
            block = new_block(layout.bytes);
        }
        if (!block)
            return {.no_memory = layout.bytes};
    }
    if (const int error = write_head(out, head); error != 0)
        return {.error = error};
    single_writer writer{out};
    row_text text{buffer.get(), buffer.get(), buffer.get() + single_buffer_bytes - row_margin,
                  flush_single, &writer};
    std::vector<double> scratch;
    if (progress != nullptr) {
        std::size_t steps = 0;
        for (std::size_t b = 0; b < layout.blocks; ++b)
            steps += (points_of(rows, layout, b) + single_step_rows - 1) / single_step_rows;
        progress->total = steps;
    }
    std::size_t steps_done = 0;
    for (std::size_t b = 0; b < layout.blocks; ++b) {
        data_block data = whole_data(rows);
        if (!held) {
            if (const block_read read = read_block(rows, layout, b, 0, block_bytes(rows, layout, b), block.get());
                read != block_read::complete)
                return read_failure(read);
            data = block_at(rows, layout, b, block.get());
        }
        const std::size_t end = first_point_of(layout, b) + points_of(rows, layout, b);
        for (std::size_t first = first_point_of(layout, b); first < end;
             first += single_step_rows) {
            if (!format_rows(rows, data, first, std::min(first + single_step_rows, end), 0,
                             rows.records, text, scratch, true))
                return {.error = writer.error};
            if (progress != nullptr)
                progress->done = ++steps_done;
        }
    }
    flush_single(text, &writer);
    return {.error = writer.error};
}

struct batch_slot {
    std::unique_ptr<char[]> text;
    char* end = nullptr;
    bool ready = false;  // formatted, waiting for its turn to be written
};

// A block of the ring and how far the work on the one it holds has come.
struct block_slot {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t block = no_block;
    std::size_t chunks_claimed = 0;
    std::size_t chunks_read = 0;
    std::size_t batches_done = 0;  // formatted: the block is no longer read for them
};

// Shared by the workers; everything below `lock` is guarded by it.
struct batch_run {
    batch_run(const spectrum_rows& rows, std::FILE* out, std::size_t rows_per_batch,
              std::size_t records_per_part, std::size_t parts_per_row, std::size_t batches,
              std::size_t window, const block_layout& layout, std::size_t chunks)
        : rows(rows), out(out), rows_per_batch(rows_per_batch),
          records_per_part(records_per_part), parts_per_row(parts_per_row), batches(batches),
          window(window), slots(window), layout(layout), chunks(chunks),
          blocks(rows.data != nullptr ? 1 : std::min(block_slots, layout.blocks))
    {
        if (rows.data != nullptr)
            blocks[0].block = 0;  // held whole: nothing to read
    }

    std::size_t first_point(std::size_t batch) const
    {
        return parts_per_row > 1 ? batch / parts_per_row : batch * rows_per_batch;
    }
    std::size_t block_of(std::size_t batch) const { return first_point(batch) / layout.points; }
    std::size_t batches_in(std::size_t block) const
    {
        const std::size_t points = points_of(rows, layout, block);
        return parts_per_row > 1 ? points * parts_per_row
                                 : (points + rows_per_batch - 1) / rows_per_batch;
    }
    block_slot& slot_of(std::size_t block) { return blocks[block % blocks.size()]; }

    const spectrum_rows& rows;
    std::FILE* const out;
    const std::size_t rows_per_batch;
    const std::size_t records_per_part;  // all records when rows are not cut
    const std::size_t parts_per_row;
    const std::size_t batches;
    const std::size_t window;
    std::vector<batch_slot> slots;
    const block_layout layout;
    const std::size_t chunks;  // the parts a block is read in, by several threads; 0 when held
    std::vector<block_slot> blocks;
    write_progress* progress = nullptr;

    std::mutex lock;
    // Waking every worker at every batch written costs more than the writing
    // of a small batch: each waits on its own condition, and is only woken
    // when someone waits on it.
    std::condition_variable window_opened;
    std::condition_variable turn_passed;
    unsigned waiting_for_window = 0;
    unsigned waiting_for_turn = 0;
    std::size_t next_claim = 0;
    std::size_t next_write = 0;  // the batch whose turn it is
    bool stop = false;
    int error = 0;
    int read_error = 0;
    bool data_shrank = false;
};

struct batch_turn {
    batch_run* run;
    std::size_t batch;
};

// Only the first failure is kept: the later ones follow from it.
void fail(batch_run& run, int error)
{
    if (!run.stop)
        run.error = error;
    run.stop = true;
    run.window_opened.notify_all();
    run.turn_passed.notify_all();
}

void fail_read(batch_run& run, block_read read, int error)
{
    if (!run.stop) {
        run.data_shrank = read == block_read::data_shrank;
        run.read_error = run.data_shrank ? 0 : error != 0 ? error : EIO;
    }
    run.stop = true;
    run.window_opened.notify_all();
    run.turn_passed.notify_all();
}

// A part of a block to read, claimed under the lock.
struct chunk_claim {
    std::size_t block = no_block;
    std::size_t chunk = 0;
};

// The part of a block that the next batch needs, or else of the block after
// it whose slot the batches before no longer read from, if any is left to read.
chunk_claim claim_chunk(batch_run& run)
{
    if (run.chunks == 0 || run.next_claim == run.batches)
        return {};
    const std::size_t needed = run.block_of(run.next_claim);
    const std::size_t end = std::min(needed + run.blocks.size(), run.layout.blocks);
    for (std::size_t b = needed; b < end; ++b) {
        block_slot& slot = run.slot_of(b);
        if (slot.block != b) {
            // The slot holds an earlier block, all of whose batches are claimed.
            if (slot.block != no_block && slot.batches_done < run.batches_in(slot.block))
                continue;
            slot.block = b;
            slot.chunks_claimed = slot.chunks_read = slot.batches_done = 0;
        }
        if (slot.chunks_claimed < run.chunks)
            return {b, slot.chunks_claimed++};
    }
    return {};
}

bool block_ready(batch_run& run, std::size_t block)
{
    const block_slot& slot = run.slot_of(block);
    return slot.block == block && slot.chunks_read == run.chunks;
}

// A batch's buffer is full: wait until every earlier batch is written, then
// write what it holds. Nothing else writes meanwhile, since the batch whose
// turn it is has not been marked ready.
bool flush_in_turn(row_text& text, void* context)
{
    batch_turn& turn = *static_cast<batch_turn*>(context);
    batch_run& run = *turn.run;
    std::unique_lock<std::mutex> guard(run.lock);
    ++run.waiting_for_turn;
    run.turn_passed.wait(guard, [&] { return run.stop || run.next_write == turn.batch; });
    --run.waiting_for_turn;
    if (run.stop)
        return false;
    guard.unlock();
    const int error = write_text(run.out, text.begin, text.end);
    text.end = text.begin;
    if (error == 0)
        return true;
    guard.lock();
    fail(run, error);
    return false;
}

void work(batch_run& run)
{
    std::vector<double> scratch;
    std::unique_lock<std::mutex> guard(run.lock);
    for (;;) {
        if (run.stop)
            return;
        if (const chunk_claim claim = claim_chunk(run); claim.block != no_block) {
            block_slot& slot = run.slot_of(claim.block);
            const std::size_t size = block_bytes(run.rows, run.layout, claim.block);
            const auto share = [&](std::size_t chunk) {
                return static_cast<std::size_t>(std::uint64_t{chunk} * size / run.chunks);
            };
            const std::size_t first = share(claim.chunk);
            const std::size_t last = share(claim.chunk + 1);
            guard.unlock();
            const block_read read =
                read_block(run.rows, run.layout, claim.block, first, last, slot.bytes.get());
            const int error = errno;
            guard.lock();
            if (read != block_read::complete) {
                fail_read(run, read, error);
                return;
            }
            if (++slot.chunks_read == run.chunks)
                run.window_opened.notify_all();  // its batches may be claimed
            continue;
        }
        if (run.next_claim == run.batches)
            return;
        if (run.next_claim >= run.next_write + run.window ||
            !block_ready(run, run.block_of(run.next_claim))) {
            ++run.waiting_for_window;
            run.window_opened.wait(guard);
            --run.waiting_for_window;
            continue;
        }
        const std::size_t batch = run.next_claim++;
        const std::size_t block = run.block_of(batch);
        block_slot& block_held = run.slot_of(block);
        const data_block data = run.rows.data != nullptr
                                    ? whole_data(run.rows)
                                    : block_at(run.rows, run.layout, block, block_held.bytes.get());
        guard.unlock();

        // The slot's previous batch, `window` before this one, has been written.
        batch_slot& slot = run.slots[batch % run.window];
        batch_turn turn{&run, batch};
        char* const begin = slot.text.get();
        row_text text{begin, begin, begin + batch_buffer_bytes - row_margin, flush_in_turn, &turn};
        std::size_t first = batch * run.rows_per_batch;
        std::size_t last = std::min(first + run.rows_per_batch, run.rows.points);
        std::size_t first_record = 0;
        std::size_t last_record = run.rows.records;
        if (run.parts_per_row > 1) {
            first = batch / run.parts_per_row;
            last = first + 1;
            first_record = batch % run.parts_per_row * run.records_per_part;
            last_record = std::min(first_record + run.records_per_part, run.rows.records);
        }
        const bool formatted =
            format_rows(run.rows, data, first, last, first_record, last_record, text, scratch, false);

        guard.lock();
        if (!formatted || run.stop)
            return;
        if (++block_held.batches_done == run.batches_in(block) && run.chunks != 0)
            run.window_opened.notify_all();  // the next block may be read into its slot
        slot.end = text.end;
        if (run.next_write != batch) {
            slot.ready = true;  // whoever writes the batch before it writes this one
            continue;
        }
        // This thread's turn: its batch, then every finished one that follows.
        for (std::size_t w = batch;;) {
            batch_slot& next = run.slots[w % run.window];
            guard.unlock();
            const int error = write_text(run.out, next.text.get(), next.end);
            guard.lock();
            if (error != 0) {
                fail(run, error);
                return;
            }
            next.ready = false;
            run.next_write = ++w;
            if (run.progress != nullptr)
                run.progress->done = w;
            if (w == run.batches)
                run.window_opened.notify_all();  // nothing is left to claim
            else if (run.waiting_for_window != 0)
                run.window_opened.notify_one();  // one slot came free
            if (run.waiting_for_turn != 0)
                run.turn_passed.notify_all();
            if (w == run.batches || !run.slots[w % run.window].ready)
                break;
        }
    }
}

// A budget asked for is kept to, down to one point of every record.
std::size_t block_budget_of(const batch_plan& plan)
{
    return plan.block_bytes != 0 ? plan.block_bytes : block_budget;
}

std::size_t block_min_stretch_of(const batch_plan& plan)
{
    return plan.block_bytes != 0 ? 0 : block_min_stretch;
}

}  // namespace

unsigned usable_cpus()
{
    const unsigned cpus = affinity_cpus();
    return cpus > 0 ? cpus : 1;
}

unsigned worker_count(unsigned cpus) { return std::clamp(cpus, 1u, max_workers); }

batch_plan choose_plan(const spectrum_rows& rows, unsigned cpus)
{
    const std::size_t row_bytes = typical_row_bytes(rows);
    if (cpus < 2 || rows.points * row_bytes < threaded_min_bytes)
        return {.rows_per_batch = rows.points, .workers = 1};
    const std::size_t records_per_part =
        row_bytes > batch_target_bytes
            ? batch_target_bytes / (typical_field_bytes * rows.stored.values_per_point)
            : 0;
    return {.rows_per_batch = std::max<std::size_t>(1, batch_target_bytes / row_bytes),
            .workers = worker_count(cpus),
            .records_per_part = records_per_part};
}

bool held_in_one_block(const spectrum_rows& rows, const batch_plan& plan)
{
    if (rows.points == 0 || rows.records == 0)
        return true;
    return plan_blocks(rows, block_budget_of(plan), block_min_stretch_of(plan), 1).blocks == 1;
}

write_result write_rows(const spectrum_rows& rows, std::FILE* out, const batch_plan& plan,
                        std::string_view head)
{
    if (rows.points == 0 || rows.records == 0)
        return {};
    const std::size_t budget = block_budget_of(plan);
    const std::size_t min_stretch = block_min_stretch_of(plan);
    std::size_t rows_per_batch = std::clamp<std::size_t>(plan.rows_per_batch, 1, rows.points);
    std::size_t records_per_part = rows.records;
    std::size_t parts_per_row = 1;
    if (plan.records_per_part != 0 && plan.records_per_part < rows.records) {
        rows_per_batch = 1;
        records_per_part = plan.records_per_part;
        parts_per_row = (rows.records + records_per_part - 1) / records_per_part;
    }
    std::size_t batches =
        parts_per_row > 1 ? rows.points * parts_per_row
                          : (rows.points + rows_per_batch - 1) / rows_per_batch;
    const std::size_t workers = std::min<std::size_t>(plan.workers, batches);
    if (workers < 2)
        return write_single(rows, out, plan.progress, budget, min_stretch, head);
    // No batch may span two blocks.
    const bool held = rows.data != nullptr;
    const block_layout layout =
        held ? held_layout(rows) : plan_blocks(rows, budget, min_stretch, rows_per_batch);
    if (!held && parts_per_row == 1 && layout.points < rows_per_batch) {
        rows_per_batch = layout.points;
        batches = (rows.points + rows_per_batch - 1) / rows_per_batch;
    }
    const std::size_t chunks = held ? 0 : workers;

    // Without memory for the batches, or for a thread, fewer threads do the
    // work. What was obtained is given back first: one thread needs a buffer
    // of its own, and a run must never succeed with less memory where it
    // failed with more.
    std::unique_ptr<batch_run> run;
    std::vector<std::thread> threads;
    try {
        run = std::make_unique<batch_run>(rows, out, rows_per_batch, records_per_part,
                                          parts_per_row, batches, std::min(2 * workers, batches),
                                          layout, chunks);
        threads.reserve(workers - 1);
        for (batch_slot& slot : run->slots)
            slot.text.reset(new char[batch_buffer_bytes]);
        if (!held) {
            for (block_slot& slot : run->blocks) {
                slot.bytes = new_block(layout.bytes);
                if (!slot.bytes)
                    throw std::bad_alloc();
            }
        }
    } catch (const std::bad_alloc&) {
        run.reset();
        threads = std::vector<std::thread>();
        return write_single(rows, out, plan.progress, budget, min_stretch, head);
    }
    if (const int error = write_head(out, head); error != 0)
        return {.error = error};
    run->progress = plan.progress;
    if (plan.progress != nullptr)
        plan.progress->total = batches;
    for (std::size_t i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(work, std::ref(*run));
        } catch (const std::exception&) {  // no thread could be started
            break;  // the threads started, and this one, do all the work
        }
    }
    work(*run);
    for (std::thread& thread : threads)
        thread.join();
    return {.error = run->error, .read_error = run->read_error, .data_shrank = run->data_shrank};
}
