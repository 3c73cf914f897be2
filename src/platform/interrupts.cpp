#include "interrupts.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "interrupts_shared.h"

namespace {

constexpr int watched_slots = 256;

// A slot holds -1, or an output being written: its descriptor times two,
// plus one where it is a regular file. One word, so that it is claimed whole.
std::atomic<int> watched[watched_slots];
// The writes in flight to each slot's output, and the holds of no output
// (watching, releasing), which the emptying waits for as well.
std::atomic<int> writes_to[watched_slots];
std::atomic<int> holds_of_no_output{0};
std::atomic<bool> stopping{false};
std::atomic<void (*)()> farewell{nullptr};
// The output_writes this thread holds, one inside another.
thread_local int holds_here = 0;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the emptying runs in a signal handler where no thread takes the signals");

struct slots_cleared {
    slots_cleared()
    {
        for (std::atomic<int>& slot : watched)
            slot.store(-1);
    }
} clear_at_start;

// The slot of `output` where it is a regular file being watched, else -1.
int regular_slot(std::FILE* output)
{
    const int descriptor = descriptor_of(output);
    for (int i = 0; i < watched_slots; ++i)
        if (const int value = watched[i].load(); value >= 0 && value / 2 == descriptor)
            return value % 2 == 1 ? i : -1;
    return -1;
}

bool writes_in_flight()
{
    if (holds_of_no_output.load() != 0)
        return true;
    for (const std::atomic<int>& count : writes_to)
        if (count.load() != 0)
            return true;
    return false;
}

[[noreturn]] void wait_for_the_end()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void empty_outputs_for_good()
{
    stopping.store(true);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(interrupt_wait_seconds);
    while (writes_in_flight() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    for (int i = 0; i < watched_slots; ++i) {
        const int value = watched[i].load();
        if (value < 0)
            continue;
        // A writer that came after `stopping` counts itself for a moment before
        // it sees it and parks: its count is waited for, not taken for a write
        // that hangs, or the CSV would be left as it was, partial.
        while (writes_to[i].load() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (writes_to[i].load() == 0)
            truncate_descriptor(value / 2);
    }
    if (void (*last)() = farewell.load())
        last();
}

void set_interrupt_farewell(void (*last)()) { farewell.store(last); }

output_write::output_write(std::FILE* output)
{
    // Inside a hold of this thread the emptying waits already: a nested one
    // must not wait for the end that the outer one keeps from coming.
    if (holds_here++ != 0)
        return;
    take_pending_interrupt();
    // Watching and releasing are counted too: a slot must not change, nor its
    // descriptor be closed and reused by an input, while the outputs are emptied.
    std::atomic<int>* count = &holds_of_no_output;
    if (output != nullptr) {
        slot_ = regular_slot(output);
        count = slot_ >= 0 ? &writes_to[slot_] : nullptr;
    }
    counted_ = count != nullptr;
    if (counted_)
        count->fetch_add(1);
    if (stopping.load()) {
        // An interrupt is emptying the outputs and ends the process.
        if (counted_)
            count->fetch_sub(1);
        wait_for_the_end();
    }
    // A pipe, a FIFO or a terminal may take the write only when its reader
    // wants it.
    if (!counted_)
        waits_ = open_interrupt_window();
}

output_write::~output_write()
{
    if (--holds_here != 0)
        return;
    if (waits_)
        close_interrupt_window();
    if (counted_)
        (slot_ >= 0 ? writes_to[slot_] : holds_of_no_output).fetch_sub(1);
}

blocking_wait::blocking_wait() : opened_(open_interrupt_window()) {}

blocking_wait::~blocking_wait()
{
    if (opened_)
        close_interrupt_window();
}

int watch_output(std::FILE* output)
{
    const int descriptor = descriptor_of(output);
    const int value = descriptor * 2 + (is_regular_descriptor(descriptor) ? 1 : 0);
    output_write hold;
    for (int i = 0; i < watched_slots; ++i) {
        int free_slot = -1;
        if (watched[i].compare_exchange_strong(free_slot, value))
            return i;
    }
    return -1;
}

void release_output(int slot)
{
    if (slot < 0)
        return;
    output_write hold;
    watched[slot].store(-1);
}

int close_output(std::FILE* output, int slot)
{
    // The slot is moved to a second descriptor of the file, which outlives
    // the stream's: the file can still be emptied once the close has failed,
    // and an interrupt meanwhile empties it through that one.
    const int original = descriptor_of(output);
    const int spare = duplicate_descriptor(original);
    if (spare < 0) {
        // No descriptor to spare (the limit reached): the data is sent to the
        // disk first, where the close would find the failure, and the slot
        // given up before its descriptor is closed and reused by another file.
        if (!sync_descriptor(original)) {
            const int error = errno != 0 ? errno : EIO;
            truncate_descriptor(original);
            release_output(slot);
            std::fclose(output);
            return error;
        }
        release_output(slot);
        return std::fclose(output) == 0 ? 0 : errno != 0 ? errno : EIO;
    }
    if (slot >= 0) {
        output_write hold;
        const int value = watched[slot].load();
        watched[slot].store(spare * 2 + value % 2);
    }
    int error = 0;
    if (std::fclose(output) != 0)
        error = errno != 0 ? errno : EIO;
    if (error != 0)
        truncate_descriptor(spare);
    release_output(slot);
    close_descriptor(spare);
    return error;
}

void empty_output(std::FILE* output) { truncate_descriptor(descriptor_of(output)); }
