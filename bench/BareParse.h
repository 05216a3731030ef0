#pragma once

#include <cstdint>
#include <filesystem>

namespace tallymere::bench
{

struct BareParseResult {
    std::int64_t lines = 0;
    double sum = 0.0; // of every number, so that no parse can be left out
};

// The yardstick for the reader: streams the file in blocks and converts both
// numbers of every line with fast_float, doing nothing else with them. Lines
// are "number blanks number ..."; anything after the second number is
// skipped. Throws std::runtime_error when the file cannot be read.
BareParseResult BareParse(const std::filesystem::path& path);

// The limit of a reader on `threads` threads: the file cut into one range of
// bytes per thread, each thread streaming its range with pread and
// converting the numbers of the lines that start in it, as BareParse does,
// and nothing more (no values kept, no columns, no checks). The lines and
// the sum of every number (added in another order than BareParse's).
// Throws std::runtime_error when the file cannot be read.
BareParseResult BareParseOnThreads(const std::filesystem::path& path, unsigned threads);

} // namespace tallymere::bench
