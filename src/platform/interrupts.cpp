#include "interrupts.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "interrupts_shared.h"

namespace {

constexpr int watched_slots = 256;

// A slot holds -1, or an output being written: its descriptor times two,
// plus one where it is a regular file. One word, so that it is claimed whole.
std::atomic<int> watched[watched_slots];
std::atomic<bool> stopping{false};
std::atomic<int> writes_in_flight{0};

struct slots_cleared {
    slots_cleared()
    {
        for (std::atomic<int>& slot : watched)
            slot.store(-1);
    }
} clear_at_start;

bool to_regular_file(std::FILE* output)
{
    const int descriptor = descriptor_of(output);
    for (std::atomic<int>& slot : watched)
        if (const int value = slot.load(); value >= 0 && value / 2 == descriptor)
            return value % 2 == 1;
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
    while (writes_in_flight.load() != 0)
        std::this_thread::yield();
    for (std::atomic<int>& slot : watched) {
        const int value = slot.load();
        if (value >= 0)
            truncate_descriptor(value / 2);
    }
}

output_write::output_write(std::FILE* output)
{
    take_pending_interrupt();
    // Watching and releasing are counted too: a slot must not change, nor its
    // descriptor be closed and reused by an input, while the outputs are emptied.
    counted_ = output == nullptr || to_regular_file(output);
    if (counted_)
        writes_in_flight.fetch_add(1);
    if (!stopping.load())
        return;
    // An interrupt is emptying the outputs and ends the process.
    if (counted_)
        writes_in_flight.fetch_sub(1);
    wait_for_the_end();
}

output_write::~output_write()
{
    if (counted_)
        writes_in_flight.fetch_sub(1);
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

void empty_output(std::FILE* output) { truncate_descriptor(descriptor_of(output)); }
