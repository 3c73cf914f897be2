// The choice among the list paths of the shortest-digit formatter: which
// this processor can run, and the call that sends a block to the one asked
// for. The build defines SPECROW_X86_PATHS where it compiles the x86-64
// paths (avx2.cpp, avx512.cpp); elsewhere the portable code formats every
// block.
#include <initializer_list>

#include "output/exact_format.h"
#include "output/exact_format/kernels.h"
#include "output/processor_features.h"
#include "output/shortest_powers.h"

bool exact_path_supported(exact_path path)
{
    switch (path) {
    case exact_path::portable:
        return true;
#ifdef SPECROW_X86_PATHS
    case exact_path::avx2:
        return has_avx2();
    case exact_path::avx512: {
        static const bool supported =
            has_avx512() && __builtin_cpu_supports("avx512ifma") && __builtin_cpu_supports("avx512vbmi");
        return supported;
    }
#endif
    default:
        return false;
    }
}

exact_path best_exact_path()
{
    static const exact_path best = [] {
        for (exact_path path : {exact_path::avx512, exact_path::avx2})
            if (exact_path_supported(path))
                return path;
        return exact_path::portable;
    }();
    return best;
}

bool exact_decimals_on(exact_path path, const double* values, exact_digits& digits)
{
#ifdef SPECROW_X86_PATHS
    if (path == exact_path::avx512) {
        exact_decimals_avx512(values, shortest_powers, exact_exponent_words(), digits);
        return true;
    }
    if (path == exact_path::avx2) {
        exact_decimals_avx2(values, shortest_powers, digits);
        return true;
    }
#endif
    (void)path;
    (void)values;
    (void)digits;
    return false;
}
