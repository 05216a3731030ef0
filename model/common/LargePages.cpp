#include "common/LargePages.h"

#include "common/Threads.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>

namespace tallymere
{

namespace
{

constexpr std::uintptr_t kSmallPage = 4096;
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// Buffers below this are left alone: a system call costs more than the
// faults it would save.
constexpr std::size_t kWorthAdvising = std::size_t{1} << 20;

// The whole `page`-aligned pages inside [data, data + bytes); empty when
// there is none.
struct PageRange {
    std::uintptr_t first = 0;
    std::uintptr_t last = 0;
    bool empty() const { return last <= first; }
};

PageRange WholePages(void* data, std::size_t bytes, std::uintptr_t page)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    return {(begin + page - 1) & ~(page - 1), (begin + bytes) & ~(page - 1)};
}

} // namespace

void AdviseLargePages(void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const PageRange range = WholePages(data, bytes, kLargePage);
    if (bytes >= kWorthAdvising && !range.empty())
        ::madvise(reinterpret_cast<void*>(range.first), range.last - range.first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void AdviseLargePagesForMapping(void* mapping, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    ::madvise(mapping, bytes, MADV_HUGEPAGE);
#else
    (void)mapping;
    (void)bytes;
#endif
}

void PrepareForWriting(void* data, std::size_t bytes)
{
    AdviseLargePages(data, bytes);
    // Linux 5.14 and later; older kernels refuse the advice and the pages
    // are then mapped one fault at a time as they are written.
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    const PageRange range = WholePages(data, bytes, kSmallPage);
    if (bytes >= kWorthAdvising && !range.empty())
        ::madvise(reinterpret_cast<void*>(range.first), range.last - range.first,
                  MADV_POPULATE_WRITE);
}

void PrepareForWritingOnThreads(void* data, std::size_t bytes)
{
    // Below this, starting threads costs more than the zeroing they share.
    constexpr std::size_t kWorthSharing = std::size_t{4} << 20;
    const unsigned threads = bytes < kWorthSharing ? 1U : ThreadCount(0);
    auto* const first = static_cast<unsigned char*>(data);
    OnThreadsOrAlone(threads, [&](unsigned count) {
        RunWorkers(count, nullptr, [&](unsigned part, const WorkControl&) {
            const std::size_t from = RangeStart(bytes, count, part);
            PrepareForWriting(first + from, RangeStart(bytes, count, part + 1) - from);
        });
    });
}

} // namespace tallymere
