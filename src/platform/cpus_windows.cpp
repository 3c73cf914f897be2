#include "platform/cpus.h"

#include <windows.h>

#include <bit>

unsigned affinity_cpus()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 0;
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
}
