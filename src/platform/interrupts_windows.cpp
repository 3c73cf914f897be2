// Windows has no SIGPIPE, SIGXFSZ or SIGHUP to catch: a write that fails
// returns its error, and an interrupt (Ctrl-C) ends the process as the system
// decides, without emptying the outputs.
#include "interrupts.h"

#include <io.h>

void catch_interrupts() {}
void take_interrupts_on_their_own_thread() {}
void stop_taking_interrupts() {}
int watch_output(std::FILE*) { return -1; }
void release_output(int) {}
output_write::output_write() {}
output_write::~output_write() {}

void empty_output(std::FILE* output)
{
    [[maybe_unused]] const errno_t refused = _chsize_s(_fileno(output), 0);
}
