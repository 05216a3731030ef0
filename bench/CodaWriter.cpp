/*
 * Collects formatted lines in a memory buffer and hands them to the C stream in large blocks.
 * WriteLine flushes when room runs short, and Close flushes the rest before closing the stream.
 * WriteNormalCodaFile drives the writer with seeded random draws.
 */
#include "CodaWriter.h"

#include "Random.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace tallymere::bench
{
namespace
{

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// An int64 iteration, a tab, a %.6g double and a line feed fit in this.
constexpr std::size_t kLongestLine = 64;

std::runtime_error WriteFailure(const std::filesystem::path& path)
{
    return std::runtime_error("Cannot write \"" + path.string() + "\".");
}

} // namespace

CodaWriter::CodaWriter(const std::filesystem::path& path)
    : path_(path), file_(std::fopen(path.c_str(), "wb")), buffer_(kBufferSize)
{
    if (file_ == nullptr) {
        throw std::runtime_error("Cannot create \"" + path.string() + "\".");
    }
}

void CodaWriter::WriteLine(std::int64_t iteration, double value)
{
    // Guarantees room before formatting, so the to_chars results and the unchecked tab and line
    // feed fit: at most 20 + 1 + 13 + 1 = 35 characters.
    if (buffer_.size() - used_ < kLongestLine) {
        Flush();
    }
    char* next = buffer_.data() + used_;
    char* const end = buffer_.data() + buffer_.size();
    next = std::to_chars(next, end, iteration).ptr;
    *next++ = '\t';
    // As if by printf("%.6g"): the form WinBUGS writes its samples in.
    next = std::to_chars(next, end, value, std::chars_format::general, 6).ptr;
    *next++ = '\n';
    used_ = static_cast<std::size_t>(next - buffer_.data());
}

void CodaWriter::Flush()
{
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
        throw WriteFailure(path_);
    }
    used_ = 0;
}

void CodaWriter::Close()
{
    // Makes a repeated Close harmless, as when the destructor follows an explicit one.
    if (file_ == nullptr) {
        return;
    }
    Flush();
    // fclose can still fail while writing out stdio's own buffer. The pointer is cleared before
    // throwing because the stream is gone either way.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        throw WriteFailure(path_);
    }
}

CodaWriter::~CodaWriter()
{
    try {
        Close();
    } catch (const std::runtime_error&) {
        // A destructor cannot report; callers that care call Close.
    }
}

void WriteNormalCodaFile(const std::filesystem::path& path, std::int64_t samples, int individuals,
                         std::uint64_t seed)
{
    // One stream feeds all blocks in turn, so changing the loop order would change the content for
    // a given seed.
    Random random(seed);
    CodaWriter writer(path);
    for (int variable = 0; variable < individuals; ++variable) {
        for (std::int64_t iteration = 1; iteration <= samples; ++iteration) {
            writer.WriteLine(iteration, random.Normal());
        }
    }
    writer.Close();
}

} // namespace tallymere::bench
