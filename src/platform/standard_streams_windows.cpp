#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void binary_standard_streams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
