#include "BareParse.h"

#include <cstdio>
#include <cstring>
#include <fast_float/fast_float.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallymere::bench
{
namespace
{

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && static_cast<unsigned char>(*p) <= ' ') {
        ++p;
    }
    return p;
}

// Parses the complete lines in [p, end), which ends just after a line feed.
void ParseLines(const char* p, const char* end, BareParseResult& result)
{
    while (p < end) {
        double iteration = 0.0;
        double value = 0.0;
        p = SkipBlanks(p, end);
        p = fast_float::from_chars(p, end, iteration).ptr;
        p = SkipBlanks(p, end);
        p = fast_float::from_chars(p, end, value).ptr;
        result.sum += iteration + value;
        ++result.lines;
        const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        p = lineEnd == nullptr ? end : static_cast<const char*>(lineEnd) + 1;
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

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
        if (carried == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        const std::size_t got =
            std::fread(buffer.data() + carried, 1, buffer.size() - carried, file.get());
        const std::size_t filled = carried + got;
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
