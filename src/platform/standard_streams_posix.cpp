#include "platform/standard_streams.h"

// POSIX streams have no text mode.
void binary_standard_streams() {}
