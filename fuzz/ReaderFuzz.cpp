// Fuzzes the CODA reader with arbitrary bytes and checks what a read
// promises, not only that it survives:
//  - a success stores equally long columns, as many as it reports, of finite
//    values, and shows no message;
//  - a failure leaves the caller's store exactly as it was and shows the
//    format message once or twice, or nothing when the text holds nothing
//    before its end (Ctrl-Z ends a file);
//  - the outcome does not depend on what the store held before;
//  - streaming the same bytes from a file in small blocks, so that numbers,
//    line ends and Ctrl-Z fall across block edges, gives the same outcome.
#include "Capacity.h"
#include "SampleStore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

using tallymere::LoadResult;
using tallymere::SampleStore;

void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "reader_fuzz: %s\n", what);
        std::abort();
    }
}

// A store as an earlier load could have left it, with values that no
// fuzzed text is likely to give.
SampleStore PrefilledStore()
{
    SampleStore store;
    store.columns = {{0.125, -2.5, 1e300}, {-0.0, 7.75, 5e-324}};
    store.LastIteration = 4096;
    store.SamplesPerColumn = 3;
    store.ColumnsRead = 2;
    store.DataLoaded = true;
    return store;
}

bool SameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SameStore(const SampleStore& a, const SampleStore& b)
{
    if (a.LastIteration != b.LastIteration || a.SamplesPerColumn != b.SamplesPerColumn ||
        a.ColumnsRead != b.ColumnsRead || a.DataLoaded != b.DataLoaded ||
        a.columns.size() != b.columns.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.columns.size(); ++k) {
        if (!std::equal(a.columns[k].begin(), a.columns[k].end(), b.columns[k].begin(),
                        b.columns[k].end(), SameBits)) {
            return false;
        }
    }
    return true;
}

// Every line, the last one too, yields at most one sample.
std::size_t MostSamples(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

void CheckSuccess(std::string_view text, const SampleStore& store, const LoadResult& result)
{
    Require(result.messages.empty(), "a successful read showed a message");
    Require(store.DataLoaded, "a successful read left DataLoaded false");
    Require(store.ColumnsRead >= 2, "a successful read found fewer than two columns");
    Require(store.ColumnsRead <= tallymere::kMaxColumns,
            "a successful read kept more columns than the program can analyse");
    Require(store.columns.size() == static_cast<std::size_t>(store.ColumnsRead),
            "the stored columns differ from ColumnsRead");
    Require(store.SamplesPerColumn > 0, "a successful read has no samples per column");
    for (const auto& column : store.columns) {
        Require(column.size() == static_cast<std::size_t>(store.SamplesPerColumn),
                "a column's length differs from SamplesPerColumn");
        Require(
            std::all_of(column.begin(), column.end(), [](double v) { return std::isfinite(v); }),
            "a stored value is not finite");
    }
    Require(static_cast<std::size_t>(store.ColumnsRead) *
                    static_cast<std::size_t>(store.SamplesPerColumn) <=
                MostSamples(text),
            "more samples were stored than the text has lines");
}

void CheckFailure(std::string_view text, const LoadResult& result)
{
    const bool nothingToRead = text.substr(0, text.find('\x1a')).empty();
    if (nothingToRead) {
        Require(result.messages.empty(), "a read of nothing showed a message");
        return;
    }
    Require(!result.messages.empty() && result.messages.size() <= 2,
            "a failed read showed neither one nor two messages");
    if (result.messages.front() == tallymere::kTooManyColumnsMessage) {
        Require(result.messages.size() == 1, "the column limit came with another message");
        return;
    }
    for (const auto& message : result.messages) {
        Require(message == tallymere::kFormatMessage,
                "a failed read showed another message than the format message");
    }
}

// An in-memory file that the reader opens by name, as it opens a real one.
class MemoryFile
{
public:
    MemoryFile() : fd_(memfd_create("coda", 0))
    {
        Require(fd_ >= 0, "memfd_create failed");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(fd_); }

    const std::string& Hold(std::string_view text)
    {
        // Writing before truncating keeps the file's pages, which is faster.
        Require(::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()),
                "pwrite failed");
        Require(::ftruncate(fd_, static_cast<off_t>(text.size())) == 0, "ftruncate failed");
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

void CheckStreamedRead(std::string_view text, const SampleStore& loaded, const LoadResult& result)
{
    static MemoryFile file;
    // Mostly small blocks, so that edges fall everywhere, but not only the
    // smallest: every block costs a read call.
    constexpr std::size_t kBlockSizes[] = {1, 2, 3, 5, 8, 13, 21, 64};
    const std::size_t blockSize = kBlockSizes[text.size() % std::size(kBlockSizes)];
    SampleStore streamed = PrefilledStore();
    const LoadResult fromFile = tallymere::ReadCodaFile(file.Hold(text), streamed, blockSize);
    Require(fromFile.succeeded == result.succeeded && fromFile.messages == result.messages,
            "reading the text as a file in small blocks gave another outcome");
    Require(SameStore(streamed, result.succeeded ? loaded : PrefilledStore()),
            "reading the text as a file in small blocks stored other samples");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    SampleStore fresh;
    const LoadResult first = tallymere::ReadCodaText(text, fresh);

    SampleStore earlier = PrefilledStore();
    const LoadResult second = tallymere::ReadCodaText(text, earlier);
    Require(first.succeeded == second.succeeded && first.messages == second.messages,
            "the outcome of a read depends on what the store held before");

    if (first.succeeded) {
        CheckSuccess(text, fresh, first);
        Require(SameStore(fresh, earlier), "the same text loaded differently into a used store");
    } else {
        CheckFailure(text, first);
        Require(SameStore(fresh, SampleStore{}), "a failed read changed an empty store");
        Require(SameStore(earlier, PrefilledStore()), "a failed read changed the earlier load");
    }
    CheckStreamedRead(text, fresh, first);
    return 0;
}
