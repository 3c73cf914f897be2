// Windows has no address-space limit to fit.
#include "thread_stacks.h"

void use_small_thread_stacks() {}
