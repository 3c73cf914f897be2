#include "platform/cpus.h"

#include <sched.h>

#include <cerrno>
#include <cstddef>

unsigned affinity_cpus()
{
    // The fixed cpu_set_t holds 1024 CPUs; larger machines need a larger set.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            return 0;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const int result = sched_getaffinity(0, size, set);
        const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (result == 0)
            return count > 0 ? static_cast<unsigned>(count) : 0;
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}
