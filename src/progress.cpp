#include "progress.h"

#include <algorithm>
#include <exception>

namespace {

constexpr auto first_drawing = std::chrono::milliseconds(500);
constexpr auto between_drawings = std::chrono::milliseconds(100);

}  // namespace

std::string progress_text(write_progress& progress)
{
    const std::size_t total = progress.total;
    if (total == 0)
        return {};
    const std::size_t done = std::min<std::size_t>(progress.done, total);
    std::lock_guard<std::mutex> guard(progress.lock);
    return "specrow: " + std::to_string(done * 100 / total) + "% of " + progress.what + " written";
}

progress_line::progress_line(std::FILE* terminal, std::function<std::string()> text)
    : terminal_(terminal), text_(std::move(text))
{
    if (terminal_ == nullptr)
        return;
    try {
        thread_ = std::thread(&progress_line::draw_until_stopped, this);
    } catch (const std::exception&) {
        terminal_ = nullptr;  // no thread to draw: the run goes on without the line
    }
}

progress_line::~progress_line()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
        erase();
    }
    stopped_.notify_all();
    thread_.join();
}

std::unique_lock<std::mutex> progress_line::hold()
{
    std::unique_lock<std::mutex> guard(lock_);
    erase();
    return guard;
}

void progress_line::erase()
{
    if (!drawn_)
        return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    drawn_ = false;
}

void progress_line::draw_until_stopped()
{
    std::unique_lock<std::mutex> guard(lock_);
    if (stopped_.wait_for(guard, first_drawing, [&] { return stop_; }))
        return;
    while (!stop_) {
        try {
            const std::string text = text_();
            if (!text.empty()) {
                std::fputs(("\r" + text + "\033[K").c_str(), terminal_);
                std::fflush(terminal_);
                drawn_ = true;
            }
        } catch (const std::exception&) {  // no memory for the text: no drawing this time
        }
        stopped_.wait_for(guard, between_drawings, [&] { return stop_; });
    }
}
