// The CPUs this process may run on, as the operating system tells it.
#ifndef SPECROW_PLATFORM_CPUS_H
#define SPECROW_PLATFORM_CPUS_H

// The CPUs in this process's affinity: on Linux its affinity mask (so that
// taskset and the CPU sets of cgroups and containers are respected; a CPU
// quota is not), on Windows the process affinity mask of its processor group,
// elsewhere the CPUs the C++ library reports. 0 when the system does not say.
unsigned affinity_cpus();

#endif
