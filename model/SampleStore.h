#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere {

// The sample values of the loaded CODA output file, one column per monitored
// variable in file order. columns[k - 1] holds column k; every value is a
// double that was converted from its decimal text in extended precision.
struct SampleStore {
    std::vector<std::vector<double>> columns;
    std::int32_t LastIteration = -1;   // highest iteration number of column 1
    std::int32_t SamplesPerColumn = 0; // samples in column 1
    std::int32_t ColumnsRead = 0;
    bool DataLoaded = false; // at least one sample is stored

    // Samples of column k (1-based); empty for a column that was not read.
    const std::vector<double>& Column(int k) const;
};

// What a read reports back to the front ends.
struct LoadResult {
    bool succeeded = false;
    // The messages to show, in order, one box (or stderr line) each. A format
    // fault shows kFormatMessage once, or twice when a bad token sits inside
    // a column. Empty for a success.
    std::vector<std::string> messages;
};

inline constexpr std::string_view kFormatMessage = "The file is not of the right format.";

// Reads CODA text into `store`. The load is all-or-nothing: the text is read
// into a fresh store, which replaces `store` only when the read succeeds; a
// failed read leaves `store` exactly as it was. Never throws for bad input.
LoadResult ReadCodaText(std::string_view text, SampleStore& store);

// Reads the file at `path` like ReadCodaText, streaming it in blocks so that
// the file is never held in memory whole. A file that cannot be opened or
// read gives one message naming the file and leaves `store` as it was.
LoadResult ReadCodaFile(const std::filesystem::path& path, SampleStore& store);

} // namespace tallymere
