#pragma once

#include "common/Errors.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tallymere
{

// A text file a fit writes, piece by piece (a long fit's chains do not fit
// in memory as one text). Refuses (Refusal) naming the file when it cannot
// be created, written or closed; a file left unclosed by a refusal is closed
// without a check.
class OutputFile
{
public:
    explicit OutputFile(std::filesystem::path path)
        : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wb"))
    {
        if (!file_)
            throw Refusal("Cannot create \"" + path_.string() + "\".");
    }

    void Write(std::string_view text)
    {
        if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size())
            Fail();
    }

    void Close()
    {
        if (std::fclose(file_.release()) != 0)
            Fail();
    }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    [[noreturn]] void Fail() const { throw Refusal("Cannot write \"" + path_.string() + "\"."); }

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Closer> file_;
};

// Writes a chain file of the index-and-chains layout: `columns` blocks of
// `samples` lines "iteration value", iterations warmup+1..warmup+samples,
// values in the shortest text that reads back to the same double;
// `drawOf(column, sample)` gives the values. Written in pieces of about a
// megabyte. Refuses as OutputFile does.
template <typename DrawOf>
void WriteChainFile(const std::filesystem::path& path, int columns, int samples, int warmup,
                    DrawOf drawOf)
{
    OutputFile file(path);
    std::string buffer;
    constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    char line[64];
    for (int c = 0; c < columns; ++c) {
        for (int s = 0; s < samples; ++s) {
            char* next = std::to_chars(line, line + sizeof line, std::int64_t{warmup} + s + 1).ptr;
            *next++ = ' ';
            next = std::to_chars(next, line + sizeof line, drawOf(c, s)).ptr;
            *next++ = '\n';
            buffer.append(line, next);
            if (buffer.size() >= kFlushAt) {
                file.Write(buffer);
                buffer.clear();
            }
        }
    }
    file.Write(buffer);
    file.Close();
}

} // namespace tallymere
