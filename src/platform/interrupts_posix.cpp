#include "interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

constexpr int watched_slots = 256;
constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> watched[watched_slots];
std::atomic<bool> stopping{false};
std::atomic<int> writes_in_flight{0};
std::atomic<bool> on_own_thread{false};
std::atomic<bool> finishing{false};
std::thread watcher;
sigset_t caught;  // the interrupt signals not ignored at start

// Async-signal-safe: only atomics, ftruncate, signal and raise.
void empty_outputs()
{
    for (std::atomic<int>& slot : watched) {
        const int descriptor = slot.load();
        if (descriptor >= 0)
            [[maybe_unused]] const int refused = ftruncate(descriptor, 0);
    }
}

void end_by(int signal_number)
{
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // not reached: the default action ends the process
}

// While only one thread writes, the handler runs on it, between two of its
// writes or in the middle of one that then never goes on: no write can land
// after the emptying.
void on_interrupt(int signal_number)
{
    empty_outputs();
    signal(signal_number, SIG_DFL);
    raise(signal_number);  // delivered, by the default action, when the handler returns
}

void wait_for_interrupt()
{
    int signal_number = 0;
    while (sigwait(&caught, &signal_number) != 0) {
    }
    if (finishing.load())
        return;  // woken by the end of the run, or an interrupt after it: every output is whole
    stopping.store(true);
    while (writes_in_flight.load() != 0)
        std::this_thread::yield();
    empty_outputs();
    end_by(signal_number);
}

// sigisemptyset would say it, but only glibc has it.
bool any_caught()
{
    for (int signal_number : interrupt_signals)
        if (sigismember(&caught, signal_number) == 1)
            return true;
    return false;
}

}  // namespace

void catch_interrupts()
{
    for (std::atomic<int>& slot : watched)
        slot.store(-1);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    sigemptyset(&caught);
    for (int signal_number : interrupt_signals) {
        struct sigaction previous;
        // A shell starts background jobs with SIGINT ignored; so it stays.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaddset(&caught, signal_number);
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        for (int other : interrupt_signals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal_number, &action, nullptr);
    }
}

void take_interrupts_on_their_own_thread()
{
    if (!any_caught() || on_own_thread.exchange(true))
        return;
    pthread_sigmask(SIG_BLOCK, &caught, nullptr);
    try {
        watcher = std::thread(wait_for_interrupt);
    } catch (...) {
        // No thread for the signals: the handler takes them as before, so an
        // interrupt still ends the run and empties the outputs, though a write
        // in flight on another thread may land after the emptying.
        pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
        on_own_thread.store(false);
    }
}

int watch_output(std::FILE* output)
{
    const int descriptor = fileno(output);
    output_write hold;
    for (int i = 0; i < watched_slots; ++i) {
        int free_slot = -1;
        if (watched[i].compare_exchange_strong(free_slot, descriptor))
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

output_write::output_write()
{
    writes_in_flight.fetch_add(1);
    while (stopping.load()) {
        // An interrupt is emptying the outputs and ends the process.
        writes_in_flight.fetch_sub(1);
        pause();
    }
}

output_write::~output_write() { writes_in_flight.fetch_sub(1); }

void empty_output(std::FILE* output)
{
    [[maybe_unused]] const int refused = ftruncate(fileno(output), 0);
}

void stop_taking_interrupts()
{
    if (!watcher.joinable())
        return;
    finishing.store(true);
    // One of the signals it waits for wakes it; it sees the run is over.
    for (int signal_number : interrupt_signals) {
        if (sigismember(&caught, signal_number) == 1) {
            pthread_kill(watcher.native_handle(), signal_number);
            break;
        }
    }
    watcher.join();
}
