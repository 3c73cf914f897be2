// Interrupts and failed writes while CSVs are written. A CSV cut short by
// Ctrl-C, a hang-up, a termination, a closed console, a closed pipe or the
// file-size limit must not stay behind looking complete.
#ifndef SPECROW_PLATFORM_INTERRUPTS_H
#define SPECROW_PLATFORM_INTERRUPTS_H

#include <cstdio>

// Called once, first thing in main, before any other thread exists. A write to
// a closed pipe or past the file-size limit then fails with EPIPE or EFBIG and
// is reported like any failed write, instead of killing the process.
//
// SIGINT, SIGTERM and SIGHUP (those not ignored when the process started; on
// Windows Ctrl-C, Ctrl-Break and the closing of the console) are taken in one
// place only: on POSIX they are blocked here, so that every thread started
// later inherits the block, and a thread of their own waits for them. It stops
// every writer, waits for the writes in flight and only then empties every
// output not yet released, then ends the process by that same signal (on
// Windows with STATUS_CONTROL_C_EXIT), so that the shell sees the status of
// the signal. A write that landed after the emptying would leave the file as
// long as before, with zeros in front.
void catch_interrupts();

// Called once every output is finished, last thing in main: an interrupt from
// then on no longer ends the run, which ends as it would have.
void stop_taking_interrupts();

// An output being written, to be emptied on an interrupt until it is
// released, through the stream's own descriptor. Returns the slot to release,
// or -1 when every slot is in use (more outputs at once than the run ever
// writes).
int watch_output(std::FILE* output);
void release_output(int slot);

// Empties an output that could not be written completely. A device such as
// /dev/full cannot be truncated; it stays as it is.
void empty_output(std::FILE* output);

// Held around every write to `output` (and around watching and releasing
// one): once an interrupt is taken, no new write starts, and the emptying
// waits for the writes in flight to regular files (a write to a pipe whose
// reader stalls may never end, and there is nothing to empty).
class output_write {
public:
    explicit output_write(std::FILE* output = nullptr);
    ~output_write();
    output_write(const output_write&) = delete;
    output_write& operator=(const output_write&) = delete;

private:
    bool counted_ = false;
};

#endif
