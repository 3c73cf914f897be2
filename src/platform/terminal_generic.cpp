// Without a way to tell, no stream is taken for a terminal: no progress line
// is drawn, and every byte written is the run's own text.
#include "terminal.h"

bool is_terminal(std::FILE*) { return false; }
