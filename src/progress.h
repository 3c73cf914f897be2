// A progress line on a terminal, for runs that take a while.
#ifndef SPECROW_PROGRESS_H
#define SPECROW_PROGRESS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// How far the writing of a spectrum's rows has come, in steps of the writer's
// own choosing (batches or groups of rows).
struct write_progress {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};  // 0 until the writing starts
    std::mutex lock;
    std::string what;  // the file being written, as it may be shown; guarded by `lock`
};

// "specrow: N% of FILE written" while `progress` has a total, else empty.
std::string progress_text(write_progress& progress);

// Draws `text()` on `terminal` as "\r" TEXT "\033[K", at most ten times a
// second, once the run has lasted half a second; erases it with "\r\033[K"
// before anything else is written and when it ends. Without a terminal
// (`terminal` null) it starts no thread and writes nothing, so what the run
// writes is the same byte for byte with or without a terminal, but for these
// drawings and erasures.
class progress_line {
public:
    progress_line(std::FILE* terminal, std::function<std::string()> text);
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    // The line is erased while the lock is held: take it around every other
    // write to the terminal's streams.
    std::unique_lock<std::mutex> hold();

private:
    void draw_until_stopped();
    void erase();

    std::FILE* terminal_;
    std::function<std::string()> text_;
    std::mutex lock_;
    std::condition_variable stopped_;
    bool stop_ = false;
    bool drawn_ = false;
    std::thread thread_;
};

#endif
