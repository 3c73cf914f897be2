#include "platform/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupts.h"

char** command_line_names(int&, char** argv)
{
    return argv;
}

std::FILE* open_file(const std::string& name, const char* mode)
{
    // Opening a FIFO waits for its other end.
    const blocking_wait wait;
    return std::fopen(name.c_str(), mode);
}

std::FILE* open_output_file(const std::string& name)
{
    int descriptor = -1;
    {
        const blocking_wait wait;
        descriptor = open(name.c_str(), O_WRONLY | O_CREAT, 0666);
    }
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return file;
}

int empty_opened_file(std::FILE* file)
{
    struct stat status;
    const int descriptor = fileno(file);
    if (fstat(descriptor, &status) != 0)
        return errno;
    // A file that is empty already (a new CSV) is not truncated: on ext4 a
    // truncation to nothing marks the file to have its data sent to the disk
    // at its close (the guard of programs that replace a file by truncating
    // it), and the close of the CSV would then start writing back all of its
    // rows, a tenth of the time of a large spectrum.
    if (!S_ISREG(status.st_mode) || status.st_size == 0)
        return 0;
    return ftruncate(descriptor, 0) == 0 ? 0 : errno;
}

bool is_system_help_request(const char*) { return false; }

const char* path_separators() { return "/"; }
