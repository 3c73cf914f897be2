// Shared by the fuzz targets: a check that stops the run on the first broken
// property, and a way to see what a function printed on standard output.
#ifndef SPECROW_FUZZ_CHECK_H
#define SPECROW_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

// An abort is what libFuzzer and the replay runner both take as a finding.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__,  \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

// Collects what is written to standard output while it lives. glibc's printf
// and puts write through the `stdout` variable, so pointing it at a memory
// stream catches the converter's reports without touching file descriptors.
class captured_stdout {
public:
    captured_stdout()
    {
        std::fflush(stdout);
        saved_ = stdout;
        stream_ = open_memstream(&buffer_, &size_);
        FUZZ_CHECK(stream_ != nullptr);
        stdout = stream_;
    }
    ~captured_stdout()
    {
        if (stream_ != nullptr)
            text();
        std::free(buffer_);
    }
    captured_stdout(const captured_stdout&) = delete;
    captured_stdout& operator=(const captured_stdout&) = delete;

    // Ends the capture and returns everything written during it.
    const std::string& text()
    {
        if (stream_ != nullptr) {
            stdout = saved_;
            FUZZ_CHECK(std::fclose(stream_) == 0);
            stream_ = nullptr;
            text_.assign(buffer_, size_);
        }
        return text_;
    }

private:
    std::FILE* saved_ = nullptr;
    std::FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::string text_;
};

// A read-only stream over a copy of `size` bytes, zero bytes included.
inline std::FILE* memory_input(const unsigned char* data, std::size_t size, std::string& storage)
{
    storage.assign(reinterpret_cast<const char*>(data), size);
    std::FILE* in = fmemopen(storage.data(), storage.size(), "r");
    FUZZ_CHECK(in != nullptr);
    return in;
}

#endif
