#include "thread_stacks.h"

#include <pthread.h>

#include <cstddef>

// glibc and musl let the default be set; macOS gives 512 KiB already.
#if SPECROW_HAVE_DEFAULT_THREAD_ATTRIBUTES
void use_small_thread_stacks()
{
    // The whole test suite passes with stacks of 20 KiB; this leaves a wide margin.
    constexpr std::size_t thread_stack_bytes = std::size_t{512} << 10;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) != 0)
        return;
    std::size_t size = 0;
    if (pthread_attr_getstacksize(&attributes, &size) == 0 && size > thread_stack_bytes &&
        pthread_attr_setstacksize(&attributes, thread_stack_bytes) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}
#else
void use_small_thread_stacks() {}
#endif
