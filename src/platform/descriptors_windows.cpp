#include "descriptors.h"

#include <stdio.h>

unsigned long long descriptor_limit()
{
    const int streams = _getmaxstdio();
    return streams > 0 ? static_cast<unsigned long long>(streams) : 0;
}
