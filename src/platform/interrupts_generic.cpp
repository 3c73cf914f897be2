// Where there are no POSIX signals: an interrupt ends the process as the
// system decides, and the outputs are not emptied by it.
#include "interrupts.h"

void catch_interrupts() {}
void take_interrupts_on_their_own_thread() {}
void stop_taking_interrupts() {}
int watch_output(std::FILE*) { return -1; }
void release_output(int) {}
output_write::output_write() {}
output_write::~output_write() {}

// Reopening the name would truncate it, but it may lead elsewhere by now; the
// output is left as it is.
void empty_output(std::FILE*) {}
