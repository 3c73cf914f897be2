#include "formats/input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#include "platform/file_reading.h"
#include "platform/huge_pages.h"
#include "platform/interrupts.h"

namespace {

constexpr std::size_t first_capacity = std::size_t{1} << 16;
// Below this, one thread copies the file faster than others can be started.
constexpr std::size_t parallel_min_bytes = std::size_t{8} << 20;
constexpr std::size_t parallel_piece_bytes = std::size_t{4} << 20;
constexpr unsigned max_threads = 16;

bool resize(file_bytes& bytes, std::size_t capacity)
{
    void* grown = std::realloc(bytes.block.get(), capacity);
    if (grown == nullptr) {
        bytes.capacity = capacity;
        return false;
    }
    bytes.block.release();
    bytes.block.reset(static_cast<unsigned char*>(grown));
    bytes.capacity = capacity;
    return true;
}

// One piece of a file read at its offset: its bytes land at `out`.
struct piece {
    std::uint64_t offset = 0;
    unsigned char* out = nullptr;
    std::size_t wanted = 0;
    std::size_t got = 0;
    int error = 0;
};

void read_piece(std::FILE* in, piece& p)
{
    while (p.got < p.wanted) {
        const long long n = read_at(in, p.out + p.got, p.wanted - p.got, p.offset + p.got);
        if (n < 0) {
            p.error = errno;
            return;
        }
        if (n == 0)
            return;  // the file became shorter than it was
        p.got += static_cast<std::size_t>(n);
    }
}

// Reads `size` bytes from `offset` on as `threads` pieces at once: copying
// out of the page cache and faulting in the new memory take long enough for a
// file of this size to be worth sharing. False after a read error (errno set);
// a file that shrank meanwhile ends at its first missing byte.
bool read_in_pieces(std::FILE* in, std::uint64_t offset, std::size_t size, unsigned threads,
                    file_bytes& bytes)
{
    // Fixed room: running out of memory here must not end the run.
    std::array<piece, max_threads> pieces;
    std::size_t count = 0;
    const std::size_t each = (size + threads - 1) / threads;
    for (std::size_t start = 0; start < size && count < max_threads; start += each)
        pieces[count++] = {offset + start, bytes.block.get() + start, std::min(each, size - start)};
    std::array<std::thread, max_threads> started;
    std::size_t next = 1;
    for (; next < count; ++next) {
        try {
            started[next] = std::thread(read_piece, in, std::ref(pieces[next]));
        } catch (const std::exception&) {  // no thread could be started
            break;  // this thread reads the pieces no thread was started for
        }
    }
    read_piece(in, pieces[0]);
    for (std::size_t i = next; i < count; ++i)
        read_piece(in, pieces[i]);
    for (std::thread& thread : started)
        if (thread.joinable())
            thread.join();

    for (std::size_t i = 0; i < count; ++i) {
        const piece& p = pieces[i];
        bytes.size += p.got;
        if (p.error != 0) {
            errno = p.error;
            return false;
        }
        if (p.got < p.wanted)
            break;
    }
    return true;
}

// Reads up to `size` bytes into `out` through the stream, asking the system
// for at most max_read_bytes at a time; returns the bytes read. A pipe or a
// FIFO may make it wait for its writer as long as that one likes.
std::size_t read_stream(std::FILE* in, unsigned char* out, std::size_t size)
{
    const blocking_wait wait;
    std::size_t got = 0;
    while (got < size) {
        const std::size_t wanted = std::min(size - got, max_read_bytes);
        const std::size_t n = std::fread(out + got, 1, wanted, in);
        got += n;
        if (n < wanted)
            break;
    }
    return got;
}

}  // namespace

read_result read_up_to(std::FILE* in, file_bytes& bytes, std::size_t limit, unsigned threads)
{
    // A regular file is taken at its size at once; whatever it has grown by
    // meanwhile is read by the loop below.
    std::uint64_t offset = 0;
    const std::size_t known =
        static_cast<std::size_t>(std::min<std::uint64_t>(regular_file_rest(in, offset), limit));
    if (known > 0 && bytes.capacity == 0) {
        if (!resize(bytes, known))
            return read_result::no_memory;
        if (known >= parallel_min_bytes && threads > 1) {
            // A line of a two-dimensional spectrum takes a value from every
            // record, so its values lie a record apart and, on small pages,
            // each one misses the TLB; on large pages the block is also
            // faulted in and freed in a few hundred steps instead of tens of
            // thousands.
            prefer_huge_pages(bytes.block.get(), known);
            const unsigned pieces = static_cast<unsigned>(
                std::min<std::size_t>({threads, max_threads, known / parallel_piece_bytes}));
            if (!read_in_pieces(in, offset, known, pieces, bytes))
                return read_result::read_error;
            if (bytes.size < known || known == limit)
                return read_result::complete;
            if (!seek_to(in, offset + known))
                return read_result::read_error;
        } else {
            bytes.size = read_stream(in, bytes.block.get(), known);
            if (bytes.size < known)
                return std::ferror(in) ? read_result::read_error : read_result::complete;
            if (known == limit)
                return read_result::complete;
        }
        // Only a file that grew meanwhile needs a larger block.
        const int c = [&] {
            const blocking_wait wait;
            return std::getc(in);
        }();
        if (c == EOF)
            return std::ferror(in) ? read_result::read_error : read_result::complete;
        std::ungetc(c, in);
    }

    while (bytes.size < limit) {
        if (bytes.size == bytes.capacity) {
            std::size_t capacity = bytes.capacity == 0 ? first_capacity : 2 * bytes.capacity;
            if (!resize(bytes, std::min(capacity, limit)))
                return read_result::no_memory;
        }
        const std::size_t wanted = bytes.capacity - bytes.size;
        const std::size_t got = read_stream(in, bytes.block.get() + bytes.size, wanted);
        bytes.size += got;
        if (got < wanted)
            return std::ferror(in) ? read_result::read_error : read_result::complete;
    }
    return read_result::complete;
}

read_result read_region(std::FILE* in, std::uint64_t offset, std::size_t size, unsigned threads,
                        file_bytes& bytes)
{
    if (size == 0)
        return read_result::complete;
    if (!resize(bytes, size))
        return read_result::no_memory;
    if (size >= parallel_min_bytes && threads > 1) {
        prefer_huge_pages(bytes.block.get(), size);
        const unsigned pieces = static_cast<unsigned>(
            std::min<std::size_t>({threads, max_threads, size / parallel_piece_bytes}));
        return read_in_pieces(in, offset, size, pieces, bytes) ? read_result::complete
                                                               : read_result::read_error;
    }
    piece whole{offset, bytes.block.get(), size};
    read_piece(in, whole);
    bytes.size = whole.got;
    if (whole.error != 0) {
        errno = whole.error;
        return read_result::read_error;
    }
    return read_result::complete;
}

namespace {

// Pieces of a file read for its digest alone: large enough that a read costs
// nothing beside the hashing, small enough for the cache.
constexpr std::size_t digest_piece_bytes = std::size_t{1} << 20;
// Copying a file out of the page cache takes a quarter of the time its
// hashing takes: a large part is read ahead by a thread of its own, this many
// pieces at most, while the pieces before are hashed.
constexpr std::size_t read_ahead_pieces = 4;
constexpr std::uint64_t read_ahead_min_bytes = std::uint64_t{8} << 20;
// The pieces lie in whole large pages, given their memory on the caller's
// thread before the digest's threads start: faulted in piece by piece on the
// reading thread, 4 KiB at a time, while the conversion maps its buffers and
// starts its workers, they kept that thread queued for the process's memory
// map, 7 to 63 ms in all of 4096 x 4096 (the hashing waiting as long for the
// pieces), where two large pages take 0.2 ms.
constexpr std::size_t ring_bytes = read_ahead_pieces * digest_piece_bytes;
constexpr std::size_t huge_page_bytes = std::size_t{1} << 21;

// Reads up to `size` bytes from `at` on; the bytes read, short only at the
// end of the file, or -1 with errno set.
long long read_piece_at(std::FILE* file, unsigned char* out, std::size_t size, std::uint64_t at)
{
    std::size_t got = 0;
    while (got < size) {
        const long long n = read_at(file, out + got, size - got, at + got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

// Adds the `got` bytes read of a piece of `wanted`; false where it ends the
// part (short, unread, or the system's hashing failed).
bool add_piece(const unsigned char* bytes, long long got, std::size_t wanted, int read_error,
               sha256& hash, input_digest& digest)
{
    if (got < 0) {
        digest.error = read_error != 0 ? read_error : EIO;
        return false;
    }
    if (!hash.add(bytes, static_cast<std::size_t>(got))) {
        digest.error = EIO;
        return false;
    }
    digest.bytes += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got) == wanted;
}

std::size_t piece_size(std::uint64_t at, std::uint64_t to)
{
    return static_cast<std::size_t>(std::min<std::uint64_t>(digest_piece_bytes, to - at));
}

// Adds bytes [from, to) of `file`, read into `piece`; false where they end
// early or cannot be read.
bool add_file_part(std::FILE* file, std::uint64_t from, std::uint64_t to, sha256& hash,
                   unsigned char* piece, input_digest& digest)
{
    for (std::uint64_t at = from; at < to; at += digest_piece_bytes) {
        const std::size_t wanted = piece_size(at, to);
        const long long got = read_piece_at(file, piece, wanted, at);
        if (!add_piece(piece, got, wanted, errno, hash, digest))
            return false;
    }
    return true;
}

// Adds the parts up to the last file part, which `last` adds.
template <typename Last>
void add_parts(const digest_parts& parts, sha256& hash, unsigned char* piece,
               input_digest& digest, Last last)
{
    if (!add_file_part(parts.file, 0, parts.held_from, hash, piece, digest))
        return;
    if (!hash.add(parts.held, parts.held_size)) {
        digest.error = EIO;
        return;
    }
    digest.bytes += parts.held_size;
    last();
}

void finish(sha256& hash, input_digest& digest)
{
    if (digest.error == 0 && !hash.finish(digest.digest))
        digest.error = EIO;
}

}  // namespace

// The pieces of a file part read ahead; everything below `lock` is guarded
// by it.
struct read_ahead {
    std::FILE* file = nullptr;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::unique_ptr<unsigned char[]> bytes;  // the ring, and room to align it
    unsigned char* ring = nullptr;           // read_ahead_pieces pieces, in large pages

    std::mutex lock;
    std::condition_variable changed;
    std::size_t read = 0;  // the pieces read
    std::size_t hashed = 0;
    long long got[read_ahead_pieces] = {};
    int errors[read_ahead_pieces] = {};
    bool stop = false;

    unsigned char* piece(std::size_t i)
    {
        return ring + i % read_ahead_pieces * digest_piece_bytes;
    }
};

namespace {

void read_pieces_ahead(read_ahead& ahead)
{
    for (std::size_t i = 0;; ++i) {
        {
            std::unique_lock<std::mutex> guard(ahead.lock);
            ahead.changed.wait(guard, [&] {
                return ahead.stop || i - ahead.hashed < read_ahead_pieces;
            });
            if (ahead.stop)
                return;
        }
        const std::uint64_t at = ahead.from + std::uint64_t{i} * digest_piece_bytes;
        const std::size_t wanted = piece_size(at, ahead.to);
        const long long got = read_piece_at(ahead.file, ahead.piece(i), wanted, at);
        const int error = errno;
        std::lock_guard<std::mutex> guard(ahead.lock);
        ahead.got[i % read_ahead_pieces] = got;
        ahead.errors[i % read_ahead_pieces] = error;
        ahead.read = i + 1;
        ahead.changed.notify_all();
        if (got != static_cast<long long>(wanted) || at + wanted == ahead.to)
            return;
    }
}

// Adds the part the reader reads ahead, as its pieces come.
void add_read_ahead(read_ahead& ahead, sha256& hash, input_digest& digest)
{
    bool whole = true;
    for (std::uint64_t at = ahead.from; at < ahead.to && whole; at += digest_piece_bytes) {
        const std::size_t i = static_cast<std::size_t>((at - ahead.from) / digest_piece_bytes);
        std::unique_lock<std::mutex> guard(ahead.lock);
        ahead.changed.wait(guard, [&] { return ahead.stop || ahead.read > i; });
        if (ahead.read <= i)
            return;  // given up: the digest is not wanted
        const long long got = ahead.got[i % read_ahead_pieces];
        const int error = ahead.errors[i % read_ahead_pieces];
        guard.unlock();
        whole = add_piece(ahead.piece(i), got, piece_size(at, ahead.to), error, hash, digest);
        guard.lock();
        ahead.hashed = i + 1;
        ahead.changed.notify_all();
    }
}

}  // namespace

input_digest digest_of(const digest_parts& parts)
{
    input_digest digest;
    digest.taken = true;
    std::unique_ptr<sha256> hash;
    std::unique_ptr<unsigned char[]> piece;
    try {
        hash = std::make_unique<sha256>();
        piece.reset(new unsigned char[digest_piece_bytes]);
    } catch (const std::bad_alloc&) {
        digest.error = ENOMEM;
        return digest;
    }
    if (!hash->valid()) {
        digest.error = EIO;
        return digest;
    }
    add_parts(parts, *hash, piece.get(), digest, [&] {
        add_file_part(parts.file, parts.held_from + parts.held_size, parts.file_end, *hash,
                      piece.get(), digest);
    });
    finish(*hash, digest);
    return digest;
}

background_digest::background_digest() = default;

background_digest::~background_digest() { stop(); }

void background_digest::stop()
{
    if (ahead_) {
        std::lock_guard<std::mutex> guard(ahead_->lock);
        ahead_->stop = true;
        ahead_->changed.notify_all();
    }
    if (hasher_.joinable())
        hasher_.join();
    if (reader_.joinable())
        reader_.join();
}

void background_digest::take()
{
    add_parts(parts_, *hash_, ahead_->piece(0), result_, [&] {
        if (reading_ahead_)
            add_read_ahead(*ahead_, *hash_, result_);
        else
            add_file_part(parts_.file, ahead_->from, ahead_->to, *hash_, ahead_->piece(0),
                          result_);
    });
    finish(*hash_, result_);
}

void background_digest::start(const digest_parts& parts)
{
    parts_ = parts;
    result_ = input_digest();
    result_.taken = true;
    try {
        hash_ = std::make_unique<sha256>();
        ahead_ = std::make_unique<read_ahead>();
        ahead_->file = parts.file;
        ahead_->to = parts.file_end;
        ahead_->from = std::min(parts.held_from + parts.held_size, parts.file_end);
        ahead_->bytes.reset(new unsigned char[ring_bytes + huge_page_bytes]);
    } catch (const std::bad_alloc&) {
        result_.error = ENOMEM;
        return;
    }
    if (!hash_->valid()) {
        result_.error = EIO;
        return;
    }
    const bool reads_ahead = ahead_->to - ahead_->from >= read_ahead_min_bytes;
    const auto at = reinterpret_cast<std::uintptr_t>(ahead_->bytes.get());
    ahead_->ring = ahead_->bytes.get() + (huge_page_bytes - at % huge_page_bytes) % huge_page_bytes;
    prefer_huge_pages(ahead_->ring, ring_bytes);
    // Without the reader, only the first piece is read into.
    const std::uint64_t file_bytes = parts.held_from + (ahead_->to - ahead_->from);
    populate_pages(ahead_->ring, reads_ahead ? ring_bytes
                                            : static_cast<std::size_t>(std::min<std::uint64_t>(
                                                  digest_piece_bytes, file_bytes)));
    pending_ = true;
    try {
        if (reads_ahead) {
            reader_ = std::thread(read_pieces_ahead, std::ref(*ahead_));
            reading_ahead_ = true;
        }
        hasher_ = std::thread([this] { take(); });
    } catch (const std::exception&) {  // no thread could be started: wait does the work
    }
}

input_digest background_digest::wait()
{
    if (!pending_)
        return result_;
    pending_ = false;
    if (hasher_.joinable())
        hasher_.join();
    else
        take();
    stop();
    return result_;
}

void keep_line(read_copy* copy, std::string_view line, int end)
{
    if (copy == nullptr || copy->lost)
        return;
    try {
        copy->bytes.append(line);
        if (end != EOF)
            copy->bytes.push_back(static_cast<char>(end));
    } catch (const std::bad_alloc&) {
        copy->bytes = std::string();
        copy->lost = true;
    }
}

void keep_whole(read_copy* copy, std::string_view bytes)
{
    if (copy == nullptr)
        return;
    copy->whole = true;
    try {
        copy->bytes.assign(bytes);
    } catch (const std::bad_alloc&) {
        copy->bytes = std::string();
        copy->lost = true;
    }
}

int keep_rest(std::FILE* in, read_copy& copy)
{
    const int saved_errno = errno;
    errno = 0;
    char piece[4096];
    for (;;) {
        const std::size_t got = std::fread(piece, 1, sizeof piece, in);
        if (!copy.lost) {
            try {
                copy.bytes.append(piece, got);
            } catch (const std::bad_alloc&) {
                copy.bytes = std::string();
                copy.lost = true;
            }
        }
        if (got < sizeof piece)
            break;
    }
    const int error = std::ferror(in) ? (errno != 0 ? errno : EIO) : 0;
    errno = saved_errno;
    return error;
}
