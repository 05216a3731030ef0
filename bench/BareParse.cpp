/*
 * Sums the first two numbers of every line of a file, either in one stream of fread blocks or over
 * byte ranges read by several threads. Both ways fill a buffer, cut it after its last line feed,
 * hand the complete lines to ParseLines and move the unfinished rest to the front for the next
 * read. The threads share one file descriptor but write to separate results, which are added up
 * once all of them have joined.
 */
#include "BareParse.h"

#include <cstdio>
#include <cstring>
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tallymere::bench
{
namespace
{

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

const char* SkipBlanks(const char* p, const char* end)
{
    // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass for a
    // blank. Line feeds count as blanks too, so empty lines before a number are passed over.
    while (p < end && static_cast<unsigned char>(*p) <= ' ') {
        ++p;
    }
    return p;
}

// Parses the complete lines in [p, end), which ends just after a line feed,
// up to the first that starts at or after `stop`. Returns where it stopped.
const char* ParseLines(const char* p, const char* end, BareParseResult& result,
                       const char* stop = nullptr)
{
    if (stop == nullptr)
        stop = end;
    while (p < end && p < stop) {
        // Zero to start with, because from_chars leaves the value alone when it finds no number;
        // the sum then grows by 0.
        double iteration = 0.0;
        double value = 0.0;
        p = SkipBlanks(p, end);
        p = fast_float::from_chars(p, end, iteration).ptr;
        p = SkipBlanks(p, end);
        p = fast_float::from_chars(p, end, value).ptr;
        result.sum += iteration + value;
        ++result.lines;
        const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        // A line that begins before stop is finished even if it ends beyond it, so the returned
        // pointer can lie past stop.
        p = lineEnd == nullptr ? end : static_cast<const char*>(lineEnd) + 1;
    }
    return p;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A file opened for pread, closed with the object.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY))
    {
        // Throwing from the constructor means the destructor does not run, so close never gets a
        // negative descriptor.
        if (fd_ < 0)
            throw std::runtime_error("Cannot open \"" + path.string() + "\".");
    }
    ~ReadOnlyFile() { ::close(fd_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return fd_; }
    std::uint64_t Size() const
    {
        struct stat info {
        };
        return ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    }

private:
    int fd_;
};

// The lines that start in [begin, end) of the file: the range is read from
// one byte before `begin` (to see whether a line starts at it) in blocks,
// and past `end` until the line that crosses it ends.
BareParseResult ParseRange(int fd, std::uint64_t fileSize, std::uint64_t begin, std::uint64_t end)
{
    BareParseResult result;
    std::vector<char> buffer(kBlockSize);
    // Two lines of 4 bytes each, split at 4: the second range reads from byte 3, drops just that
    // line feed and keeps the line at 4. Split at 5, it reads from 4 and drops that whole line,
    // which the first range parses.
    std::uint64_t position = begin > 0 ? begin - 1 : 0; // file offset of the next read
    std::uint64_t bufferStart = position;               // file offset of buffer[0]
    bool skipping = begin > 0; // dropping the line that starts before `begin`
    std::size_t carried = 0;
    // Here position equals bufferStart + carried. An unfinished line keeps the loop going even
    // past end.
    while (bufferStart + carried < end || carried > 0) {
        if (carried == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::pread(fd, buffer.data() + carried, buffer.size() - carried,
                                    static_cast<off_t>(position));
        if (got < 0)
            throw std::runtime_error("Cannot read the file.");
        position += static_cast<std::uint64_t>(got);
        std::size_t filled = carried + static_cast<std::size_t>(got);
        const char* data = buffer.data();
        if (skipping) {
            const void* feed = std::memchr(data, '\n', filled);
            if (feed == nullptr && got > 0) {
                bufferStart += filled;
                carried = 0;
                continue;
            }
            const std::size_t dropped =
                feed == nullptr
                    ? filled
                    : static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
            std::memmove(buffer.data(), data + dropped, filled - dropped);
            filled -= dropped;
            bufferStart += dropped;
            skipping = false;
        }
        const char* stop = bufferStart >= end ? data : data + (end - bufferStart);
        // Once the file has ended, a last line without a line feed counts as complete.
        const bool atEnd = got == 0 || position >= fileSize;
        const char* lastFeed = static_cast<const char*>(memrchr(data, '\n', filled));
        const char* complete = atEnd ? data + filled : lastFeed == nullptr ? data : lastFeed + 1;
        const char* reached = ParseLines(data, complete, result, stop);
        // When reached is before complete, a line that starts at or after end is already in the
        // buffer.
        if (atEnd || reached < complete)
            break; // the range's last line is done
        carried = static_cast<std::size_t>(data + filled - complete);
        std::memmove(buffer.data(), complete, carried);
        bufferStart += static_cast<std::uint64_t>(complete - data);
    }
    return result;
}

} // namespace

BareParseResult BareParseOnThreads(const std::filesystem::path& path, unsigned threads)
{
    const ReadOnlyFile file(path);
    const std::uint64_t size = file.Size();
    threads = std::max(1U, threads);
    std::vector<BareParseResult> parts(threads);
    {
        // The jthreads join at the end of this block, before parts is read. Each holds its own
        // copy of parse, whose references name variables outside the block.
        std::vector<std::jthread> others;
        const auto parse = [&](unsigned part) {
            // Neighbouring ranges share a border: 10 bytes on 3 threads give 0 to 3, 3 to 6 and 6
            // to 10.
            parts[part] =
                ParseRange(file.fd(), size, size * part / threads, size * (part + 1) / threads);
        };
        for (unsigned part = 1; part < threads; ++part)
            others.emplace_back(parse, part);
        parse(0);
    }
    BareParseResult total;
    for (const BareParseResult& part : parts) {
        total.lines += part.lines;
        total.sum += part.sum;
    }
    return total;
}

BareParseResult BareParse(const std::filesystem::path& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw std::runtime_error("Cannot open \"" + path.string() + "\".");
    }
    BareParseResult result;
    std::vector<char> buffer(kBlockSize);
    std::size_t carried = 0; // an unfinished line kept from the previous block
    while (true) {
        // One line fills the whole buffer. Without more room fread would be asked for 0 bytes and
        // return 0, which the loop takes for the end of the file.
        if (carried == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        const std::size_t got =
            std::fread(buffer.data() + carried, 1, buffer.size() - carried, file.get());
        const std::size_t filled = carried + got;
        // fread returns 0 at the end of the file and on an error alike; ferror tells them apart
        // after the loop.
        if (got == 0) {
            ParseLines(buffer.data(), buffer.data() + filled, result); // a last line without '\n'
            break;
        }
        const char* lastFeed = static_cast<const char*>(memrchr(buffer.data(), '\n', filled));
        const std::size_t complete =
            lastFeed == nullptr ? 0 : static_cast<std::size_t>(lastFeed - buffer.data()) + 1;
        ParseLines(buffer.data(), buffer.data() + complete, result);
        carried = filled - complete;
        std::memmove(buffer.data(), buffer.data() + complete, carried);
    }
    if (std::ferror(file.get())) {
        throw std::runtime_error("Cannot read \"" + path.string() + "\".");
    }
    return result;
}

} // namespace tallymere::bench
