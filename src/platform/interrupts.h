// Interrupts and failed writes while CSVs are written. A CSV cut short by
// Ctrl-C, a hang-up, a termination, a closed pipe or the file-size limit must
// not stay behind looking complete.
#ifndef SPECROW_PLATFORM_INTERRUPTS_H
#define SPECROW_PLATFORM_INTERRUPTS_H

#include <cstdio>

// Called once, first thing in main. A write to a closed pipe or past the
// file-size limit then fails with EPIPE or EFBIG and is reported like any
// failed write, instead of killing the process. SIGINT, SIGTERM and SIGHUP
// (those not ignored when the process started) empty every output being
// written, then end the process by that same signal, so that the shell sees
// the status of the signal.
void catch_interrupts();

// Called before starting any thread that writes an output; the threads
// started afterwards inherit the setting. From then on the signals above are
// taken by a thread of their own, which stops every writer, waits for the
// write in flight and only then empties the outputs: a write that lands after
// the emptying would leave the file as long as before, with zeros in front.
void take_interrupts_on_their_own_thread();

// Called once every output is finished, last thing in main: the thread that
// took the signals ends.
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

// Held around every write to an output (and around releasing one): an
// interrupt waits for the writes in flight and lets no new one start.
class output_write {
public:
    output_write();
    ~output_write();
    output_write(const output_write&) = delete;
    output_write& operator=(const output_write&) = delete;
};

#endif
