// Interrupts and failed writes while CSVs are written. A CSV cut short by
// Ctrl-C, a hang-up, a termination, another deadly signal, a closed console,
// a closed pipe or the file-size limit must not stay behind looking complete.
#ifndef SPECROW_PLATFORM_INTERRUPTS_H
#define SPECROW_PLATFORM_INTERRUPTS_H

#include <cstdio>

// Called once, first thing in main, before any other thread exists. A write to
// a closed pipe or past the file-size limit then fails with EPIPE or EFBIG and
// is reported like any failed write, instead of killing the process.
//
// The signals whose default action ends the process and that a user, another
// process or a limit sends (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM,
// SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF; those not ignored when the process
// started; on Windows Ctrl-C, Ctrl-Break and the closing of the console) are
// taken in one place only: on POSIX they are blocked here, so that every
// thread started later inherits the block, and a thread of their own waits
// for them. It stops every writer, waits for the writes in flight (at most
// `interrupt_wait_seconds`) and only then empties every output not yet
// released, then ends the process by that same signal (on Windows with
// STATUS_CONTROL_C_EXIT), so that the shell sees the status of the signal. A
// write that landed after the emptying would leave the file as long as
// before, with zeros in front. An output whose write is still in flight when
// the wait ends (a file system that stopped answering) is left as it is: its
// emptying would wait as long. Where that thread cannot be started (the
// process limit), the signals are taken by the thread that writes, before
// each write, and during every blocking_wait.
void catch_interrupts();

// How long an interrupt waits for the writes in flight.
inline constexpr int interrupt_wait_seconds = 5;

// Called once every output is finished, last thing in main: an interrupt from
// then on no longer ends the run, which ends as it would have.
void stop_taking_interrupts();

// `farewell` is called on the thread that takes an interrupt, once the outputs
// are emptied and before the process ends (null: nothing). It may run inside a
// signal handler, and must return soon whatever the other threads hold.
void set_interrupt_farewell(void (*farewell)());

// An output being written, to be emptied on an interrupt until it is
// released, through the stream's own descriptor. Returns the slot to release,
// or -1 when every slot is in use (more outputs at once than the run ever
// writes).
int watch_output(std::FILE* output);
void release_output(int slot);

// Closes a watched output and releases its slot. Returns 0, or the error
// number of a close that failed, after which the output is emptied as after
// a failed write (a network file system reports a lost or over-quota write
// only there). An interrupt during the close still empties it.
int close_output(std::FILE* output, int slot);

// Empties an output that could not be written completely. A device such as
// /dev/full cannot be truncated; it stays as it is.
void empty_output(std::FILE* output);

// Held around every write to `output` (and around watching and releasing
// one): once an interrupt is taken, no new write starts, and the emptying
// waits for the writes in flight to regular files (a write to a pipe whose
// reader stalls may never end, and there is nothing to empty). A write to
// anything else is a blocking_wait too. One held inside another of the same
// thread does nothing: the outer one makes the steps within it one write to
// the emptying (it must not be of an output that may block without end).
class output_write {
public:
    explicit output_write(std::FILE* output = nullptr);
    ~output_write();
    output_write(const output_write&) = delete;
    output_write& operator=(const output_write&) = delete;

private:
    int slot_ = -1;  // the slot counted, or -1
    bool counted_ = false;
    bool waits_ = false;
};

// Held around a call that may wait without end for another process: an open,
// a read or a write of a pipe, a FIFO or a terminal. Where no thread of their
// own takes the interrupt signals, they end the run during the call (they are
// let through only there, and their handler empties the outputs itself).
// Never held around a write to a regular file, nor inside an output_write of
// one. Elsewhere it does nothing.
class blocking_wait {
public:
    blocking_wait();
    ~blocking_wait();
    blocking_wait(const blocking_wait&) = delete;
    blocking_wait& operator=(const blocking_wait&) = delete;

private:
    bool opened_ = false;
};

#endif
