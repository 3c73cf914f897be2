// What the processor offers the formatters' vector paths, asked once each.
// Only for the files that choose a path, which are built for plain x86-64:
// the build defines SPECROW_X86_PATHS where it compiles those paths.
#ifndef SPECROW_OUTPUT_PROCESSOR_FEATURES_H
#define SPECROW_OUTPUT_PROCESSOR_FEATURES_H

#ifdef SPECROW_X86_PATHS

inline bool has_avx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// AVX-512 F, BW and CD, which every AVX-512 path of the formatters asks for.
inline bool has_avx512()
{
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512cd");
    return supported;
}

#endif

#endif
