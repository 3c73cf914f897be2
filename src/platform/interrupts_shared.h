// What the interrupt handling of every system shares: the outputs being
// written and the gate every write passes. Each system's file says how an
// interrupt arrives and how the process ends, and gives the calls below.
#ifndef SPECROW_PLATFORM_INTERRUPTS_SHARED_H
#define SPECROW_PLATFORM_INTERRUPTS_SHARED_H

#include <cstdio>

// Lets no new write start, waits for the writes in flight to regular files,
// then empties every output not yet released. Never lets a writer go on: the
// caller ends the process.
void empty_outputs_for_good();

// Given by each system's file.
int descriptor_of(std::FILE* output);
bool is_regular_descriptor(int descriptor);
void truncate_descriptor(int descriptor);
// Called at every pass through the gate, before it is entered: where no
// thread waits for the signals, the writer itself takes one that is pending.
void take_pending_interrupt();

#endif
