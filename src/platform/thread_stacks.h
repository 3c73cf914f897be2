// The stacks of the threads the run starts.
#ifndef SPECROW_PLATFORM_THREAD_STACKS_H
#define SPECROW_PLATFORM_THREAD_STACKS_H

// Called once in main, before any thread is started: every thread started
// afterwards reserves a stack of at most 512 KiB (what macOS gives a thread)
// instead of the system's default, which on Linux follows the stack limit
// (8 MiB as a rule). Idle workers then take little of an address-space limit
// (ulimit -v), so that a spectrum that converts alone under a limit also
// converts among others. Where the system has no such setting, nothing
// changes.
void use_small_thread_stacks();

#endif
