// The choice among the list paths: which this processor can run, and the
// calls that send a list to the one asked for. The build defines
// SPECROW_X86_PATHS where it compiles the x86-64 paths (avx2.cpp, avx512.cpp,
// avx512_vbmi2.cpp); elsewhere the portable code writes every list.
#include <cstddef>
#include <initializer_list>

#include "output/fixed_format.h"
#include "output/fixed_format/kernels.h"
#include "output/processor_features.h"

namespace {

#ifdef SPECROW_X86_PATHS

bool avx512_vbmi2_supported()
{
    static const bool supported = has_avx512() && __builtin_cpu_supports("avx512vbmi2");
    return supported;
}

#endif

template <int precision>
char* format_list(char* out, const double* values, std::size_t count, std::size_t fields, fixed_path path)
{
    line_ends ends{fields};
#ifdef SPECROW_X86_PATHS
    if (path == fixed_path::avx512_vbmi2)
        return format_list_avx512_vbmi2<precision>(out, values, count, ends);
    if (path == fixed_path::avx512)
        return format_list_avx512<precision>(out, values, count, ends);
    if (path == fixed_path::avx2)
        return format_list_avx2<precision>(out, values, count, ends);
#endif
    (void)path;
    return format_list_portable<precision>(out, values, count, ends);
}

}  // namespace

bool fixed_path_supported(fixed_path path)
{
    switch (path) {
    case fixed_path::portable:
        return true;
#ifdef SPECROW_X86_PATHS
    case fixed_path::avx2:
        return has_avx2();
    case fixed_path::avx512:
        return has_avx512();
    case fixed_path::avx512_vbmi2:
        return avx512_vbmi2_supported();
#endif
    default:
        return false;
    }
}

fixed_path best_fixed_path()
{
    static const fixed_path best = [] {
        for (fixed_path path : {fixed_path::avx512_vbmi2, fixed_path::avx512, fixed_path::avx2})
            if (fixed_path_supported(path))
                return path;
        return fixed_path::portable;
    }();
    return best;
}

char* format_fixed_9_list(char* out, const double* values, std::size_t count, std::size_t fields, fixed_path path)
{
    return format_list<9>(out, values, count, fields, path);
}

char* format_fixed_5_list(char* out, const double* values, std::size_t count, std::size_t fields, fixed_path path)
{
    return format_list<5>(out, values, count, fields, path);
}
