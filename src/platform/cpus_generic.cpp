#include "platform/cpus.h"

#include <thread>

// Without an affinity call every CPU of the machine counts.
unsigned affinity_cpus()
{
    return std::thread::hardware_concurrency();
}
