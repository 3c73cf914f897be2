#include "interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>

#include "interrupts_shared.h"

namespace {

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t caught;  // the interrupt signals not ignored at start, blocked in every thread
std::atomic<bool> finishing{false};
pthread_t watcher;
std::atomic<bool> watcher_running{false};

// The watcher only waits, truncates and raises: a small stack is plenty. The
// default one (8 MiB where the stack limit is so) would take its share of an
// address-space limit from the conversion, so that a run that converts under
// some limit without the watcher could fail under a larger one with it.
constexpr std::size_t watcher_stack_bytes = std::size_t{256} << 10;

[[noreturn]] void end_by(int signal_number)
{
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // not reached: the default action ends the process
}

void* wait_for_interrupt(void*)
{
    int signal_number = 0;
    while (sigwait(&caught, &signal_number) != 0) {
    }
    if (finishing.load())
        return nullptr;  // woken by the end of the run, or an interrupt after it: every output is whole
    empty_outputs_for_good();
    end_by(signal_number);
}

bool start_watcher()
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes,
                              std::max<std::size_t>(watcher_stack_bytes, PTHREAD_STACK_MIN));
    const bool started = pthread_create(&watcher, &attributes, wait_for_interrupt, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    return started;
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
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    sigemptyset(&caught);
    for (int signal_number : interrupt_signals) {
        struct sigaction previous;
        // A shell starts background jobs with SIGINT ignored; so it stays.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaddset(&caught, signal_number);
    }
    if (!any_caught())
        return;
    // Blocked before any other thread exists, so that no thread the run starts
    // (the progress line's, the workers') can take one: a handler running on a
    // writer's neighbour would empty the CSVs while that writer goes on.
    pthread_sigmask(SIG_BLOCK, &caught, nullptr);
    // Without a thread for the signals they stay blocked, and every writer
    // looks for a pending one before each write (take_pending_interrupt).
    watcher_running.store(start_watcher());
}

void take_pending_interrupt()
{
    if (watcher_running.load() || finishing.load())
        return;
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return;
    for (int signal_number : interrupt_signals) {
        if (sigismember(&caught, signal_number) == 1 && sigismember(&pending, signal_number) == 1) {
            empty_outputs_for_good();
            end_by(signal_number);
        }
    }
}

void stop_taking_interrupts()
{
    finishing.store(true);
    if (!watcher_running.load())
        return;
    // One of the signals it waits for wakes it; it sees the run is over.
    for (int signal_number : interrupt_signals) {
        if (sigismember(&caught, signal_number) == 1) {
            pthread_kill(watcher, signal_number);
            break;
        }
    }
    pthread_join(watcher, nullptr);
}

int descriptor_of(std::FILE* output) { return fileno(output); }

bool is_regular_descriptor(int descriptor)
{
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

void truncate_descriptor(int descriptor)
{
    [[maybe_unused]] const int refused = ftruncate(descriptor, 0);
}
