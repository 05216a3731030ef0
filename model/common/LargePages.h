#pragma once

#include <cstddef>

namespace tallymere
{

// Hints for large buffers that are filled once: the first write to a fresh
// page is one of the dearest steps of a load on some machines (a fault per
// 4 KiB page, each costing as much as parsing a few hundred lines), while
// 2 MiB pages and pages mapped in one system call cost a fraction of that.
// Both are hints only: a system without them ignores them and the buffer
// behaves as before. Neither changes a byte of the buffer; the caller owns
// it and it must stay allocated for the call.

// Lets the system back the whole 2 MiB pages inside [data, data + bytes)
// with large pages.
void AdviseLargePages(void* data, std::size_t bytes);

// AdviseLargePages for a whole mapping of its own (page-aligned, from mmap):
// all of it is advised, also the parts outside whole 2 MiB pages, so that it
// stays one mapping that the system can grow, shrink or move in one piece
// (advising only a part of a mapping splits it in two).
void AdviseLargePagesForMapping(void* mapping, std::size_t bytes);

// AdviseLargePages, then maps every page of [data, data + bytes) at once, for
// a buffer that is about to be written from end to end; pages that hold data
// already keep it.
void PrepareForWriting(void* data, std::size_t bytes);

// PrepareForWriting split among the threads ThreadCount(0) gives, for a
// buffer that one thread will write next: mapping a page costs zeroing it,
// which on one thread is a serial step of its own (16 MB take some 10 ms).
// Where no thread can be started, the calling thread maps it all.
void PrepareForWritingOnThreads(void* data, std::size_t bytes);

} // namespace tallymere
