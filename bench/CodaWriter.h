#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace tallymere::bench
{

// Writes a CODA output file as WinBUGS lays it out: one block per variable,
// each line "iteration<TAB>value" with the value in 6 significant digits
// (printf's %.6g). Buffered, so that writing hundreds of megabytes is quick.
class CodaWriter
{
public:
    // Creates (or truncates) the file. Throws std::runtime_error naming the
    // file when it cannot be opened.
    explicit CodaWriter(const std::filesystem::path& path);

    // Appends one line. Throws std::runtime_error when the write fails.
    void WriteLine(std::int64_t iteration, double value);

    // Writes out the buffer and closes the file; called by the destructor too,
    // but only Close reports a failure (std::runtime_error).
    void Close();
    ~CodaWriter();

    CodaWriter(const CodaWriter&) = delete;
    CodaWriter& operator=(const CodaWriter&) = delete;

private:
    void Flush();

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// Writes a CODA file of `individuals` blocks of `samples` independent
// standard normal values (iterations 1..samples), from `seed`. The content
// is the same for the same arguments on every platform. Throws
// std::runtime_error when the file cannot be written.
void WriteNormalCodaFile(const std::filesystem::path& path, std::int64_t samples, int individuals,
                         std::uint64_t seed);

} // namespace tallymere::bench
