#include "SampleStore.h"

#include "Capacity.h"
#include "DecimalToDouble.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace tallymere
{

const std::vector<double>& SampleStore::Column(int k) const
{
    static const std::vector<double> kNoSamples;
    if (k < 1 || static_cast<std::size_t>(k) > columns.size())
        return kNoSamples;
    return columns[static_cast<std::size_t>(k - 1)];
}

namespace
{

constexpr char kEndOfFileMark = 26; // Ctrl-Z
constexpr std::size_t kIterationTokenLimit = 32;
constexpr std::size_t kValueTokenLimit = 64;

static_assert(kMaxColumns == 99, "kTooManyColumnsMessage names the column limit");

constexpr std::string_view kTooManySamplesMessage =
    "The file has more samples in one column than can be held.";
constexpr std::string_view kOutOfMemoryMessage = "There is not enough memory to load the file.";

bool IsTokenByte(char c)
{
    return static_cast<unsigned char>(c) > 32;
}

// The columns are filled once, front to back, and hold up to hundreds of
// megabytes: backing them with 2 MiB pages where the system offers them saves
// most of the page faults of filling them. Only whole large pages inside the
// column's own allocation are advised; the advice is a hint and may be
// ignored.
void AdviseLargePages(std::vector<double>& column)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(column.data());
    const std::uintptr_t end = begin + column.capacity() * sizeof(double);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = end & ~(kLargePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)column;
#endif
}

// The bytes of one input, one block at a time: [next, end) is what is left of
// the current block. The input ends at its first Ctrl-Z, so nothing past that
// byte is ever seen.
class ByteInput
{
public:
    // All of `text` as one block.
    explicit ByteInput(std::string_view text) : next(text.data()), end(text.data() + text.size())
    {
        finished_ = true;
        if (!text.empty())
            CutAtEndOfFileMark();
    }

    // The file open at `fd`, read in blocks of `blockSize` bytes.
    ByteInput(int fd, std::size_t blockSize)
        : fd_(fd), blockSize_(std::max<std::size_t>(blockSize, 1)), block_(new char[blockSize_])
    {
    }

    // Moves to the next block; false when the input has ended (also after a
    // read fault, which readFault then holds).
    bool NextBlock()
    {
        if (finished_)
            return false;
        ssize_t count = 0;
        do {
            count = ::read(fd_, block_.get(), blockSize_);
        } while (count < 0 && errno == EINTR);
        if (count <= 0) {
            readFault = count < 0 ? errno : 0;
            finished_ = true;
            next = end = block_.get();
            return false;
        }
        next = block_.get();
        end = next + count;
        CutAtEndOfFileMark();
        return next != end;
    }

    bool HasByte() { return next != end || NextBlock(); }

    const char* next = nullptr;
    const char* end = nullptr;
    int readFault = 0; // errno of a failed read, 0 when none failed

private:
    void CutAtEndOfFileMark()
    {
        const void* mark = std::memchr(next, kEndOfFileMark, static_cast<std::size_t>(end - next));
        if (mark != nullptr) {
            end = static_cast<const char*>(mark);
            finished_ = true;
        }
    }

    int fd_ = -1;
    std::size_t blockSize_ = 0;
    std::unique_ptr<char[]> block_;
    bool finished_ = false;
};

// The text-file reading primitives: numbers separated by bytes of code 32 or
// less, and skipping to the next line.
class NumberReader
{
public:
    explicit NumberReader(ByteInput& input) : input_(input) {}

    // True while a byte remains before the end of the input.
    bool MoreLines() { return input_.HasByte(); }

    // Reads an iteration number into `iteration`: 0 (not a fault) at the
    // end of the input. False for a bad token.
    bool ReadIteration(int& iteration)
    {
        if (!SkipSeparators()) {
            iteration = 0;
            return true;
        }
        // Converting straight from the block saves a pass over the token;
        // the margin guarantees that the byte after a short form is there.
        if (input_.end - input_.next > detail::kLongestShortInteger) {
            const detail::ShortInteger number = detail::ScanShortInteger(input_.next, input_.end);
            if (number.matched && !IsTokenByte(*number.end)) {
                iteration = number.value;
                input_.next = number.end;
                return true;
            }
        }
        return TryParseIterationNumber(TakeToken(kIterationTokenLimit), iteration);
    }

    // Reads a sample value, like ReadIteration.
    bool ReadValue(double& value)
    {
        if (!SkipSeparators()) {
            value = 0;
            return true;
        }
        if (input_.end - input_.next > detail::kLongestShortDecimal) {
            const detail::ShortDecimal number = detail::ScanShortDecimal(input_.next, input_.end);
            if (number.matched && !IsTokenByte(*number.end)) {
                value = detail::ExactProduct(number);
                input_.next = number.end;
                return true;
            }
        }
        return TryDecimalToDouble(TakeToken(kValueTokenLimit), value);
    }

    // Skips up to and including the next line feed; a carriage return alone
    // does not end the line.
    void SkipRestOfLine()
    {
        // Most lines end right after the value with "\n" or "\r\n".
        if (input_.end - input_.next >= 2) {
            if (input_.next[0] == '\n') {
                input_.next += 1;
                return;
            }
            if (input_.next[0] == '\r' && input_.next[1] == '\n') {
                input_.next += 2;
                return;
            }
        }
        for (;;) {
            const std::size_t left = static_cast<std::size_t>(input_.end - input_.next);
            const void* lineFeed = std::memchr(input_.next, '\n', left);
            if (lineFeed != nullptr) {
                input_.next = static_cast<const char*>(lineFeed) + 1;
                return;
            }
            input_.next = input_.end;
            if (!input_.NextBlock())
                return;
        }
    }

private:
    // Skips bytes of code 32 or less; false when the input ends first.
    bool SkipSeparators()
    {
        for (;;) {
            while (input_.next != input_.end) {
                if (IsTokenByte(*input_.next))
                    return true;
                ++input_.next;
            }
            if (!input_.NextBlock())
                return false;
        }
    }

    // The run of bytes above 32 that starts at the next byte, at most `limit`
    // of them; the rest of a longer run stays in the input. The view points
    // into the current block, or into scratch_ when the run crosses blocks,
    // and is valid until the next read.
    std::string_view TakeToken(std::size_t limit)
    {
        const char* start = input_.next;
        const std::size_t left = static_cast<std::size_t>(input_.end - start);
        const char* stop = start + std::min(limit, left);
        const char* after = start;
        while (after != stop && IsTokenByte(*after))
            ++after;
        input_.next = after;
        const std::size_t length = static_cast<std::size_t>(after - start);
        if (after != input_.end || length == limit)
            return {start, length};
        return TakeTokenAcrossBlocks(start, length, limit);
    }

    std::string_view TakeTokenAcrossBlocks(const char* start, std::size_t length, std::size_t limit)
    {
        std::memcpy(scratch_.data(), start, length);
        while (length < limit && input_.HasByte() && IsTokenByte(*input_.next)) {
            scratch_[length++] = *input_.next;
            ++input_.next;
        }
        return {scratch_.data(), length};
    }

    ByteInput& input_;
    std::array<char, kValueTokenLimit> scratch_{};
};

// Cuts the lines into columns. The first column runs while the iteration
// numbers increase; each later column ends with the line whose iteration
// number reaches the first column's last one, and must hold as many samples
// as the first.
class ColumnBuilder
{
public:
    explicit ColumnBuilder(SampleStore& store) : store_(store) { store_.LastIteration = -1; }

    // Files the sample of one line. Returns false, with the message in
    // `messages`, when the line ends the read.
    bool AddLine(int iteration, double value, std::vector<std::string>& messages)
    {
        int target = column_;
        if (column_ == 1) {
            if (iteration > store_.LastIteration) {
                store_.LastIteration = iteration;
                if (!CountSample(messages))
                    return false;
            } else {
                EndFirstColumn();
                target = 2;
            }
        } else {
            if (column_ > kMaxColumns) {
                messages.assign(1, std::string(kTooManyColumnsMessage));
                abandoned_ = true;
                return false;
            }
            if (!CountSample(messages))
                return false;
            if (iteration >= store_.LastIteration && !EndLaterColumn(messages)) {
                Store(target, value);
                return false;
            }
        }
        Store(target, value);
        return true;
    }

    // Closes the read: a column left open is a format fault.
    void Finish(std::vector<std::string>& messages)
    {
        if (samplesInColumn_ != 0)
            messages.emplace_back(kFormatMessage);
        store_.ColumnsRead = column_ - 1;
    }

    // True when the read stopped for a reason other than the file's format;
    // the closing check is then left out.
    bool Abandoned() const { return abandoned_; }

private:
    bool CountSample(std::vector<std::string>& messages)
    {
        if (samplesInColumn_ == std::numeric_limits<std::int32_t>::max()) {
            messages.assign(1, std::string(kTooManySamplesMessage));
            abandoned_ = true;
            return false;
        }
        ++samplesInColumn_;
        return true;
    }

    // The line that does not increase the iteration number is the first
    // sample of column 2.
    void EndFirstColumn()
    {
        store_.SamplesPerColumn = samplesInColumn_;
        samplesInColumn_ = 1;
        column_ = 2;
    }

    // The current line is the last of a later column; false when its count
    // differs from the first column's.
    bool EndLaterColumn(std::vector<std::string>& messages)
    {
        const bool countsMatch = samplesInColumn_ == store_.SamplesPerColumn;
        if (!countsMatch)
            messages.emplace_back(kFormatMessage);
        ++column_;
        samplesInColumn_ = 0;
        return countsMatch;
    }

    void Store(int target, double value)
    {
        if (target != storedColumn_) {
            current_ = &ColumnFor(target);
            storedColumn_ = target;
        }
        if (current_->size() == current_->capacity())
            Grow(*current_);
        current_->push_back(value);
        store_.DataLoaded = true;
    }

    // Column `target`, created with room for a whole column when new. Column
    // 1 stays empty when the first iteration number is -1 or less.
    std::vector<double>& ColumnFor(int target)
    {
        const auto index = static_cast<std::size_t>(target - 1);
        while (index >= store_.columns.size()) {
            std::vector<double>& column = store_.columns.emplace_back();
            if (store_.SamplesPerColumn > 0) {
                column.reserve(static_cast<std::size_t>(store_.SamplesPerColumn));
                AdviseLargePages(column);
            }
        }
        return store_.columns[index];
    }

    static void Grow(std::vector<double>& column)
    {
        constexpr std::size_t kFirstCapacity = 1024;
        column.reserve(std::max(kFirstCapacity, 2 * column.capacity()));
        AdviseLargePages(column);
    }

    SampleStore& store_;
    int storedColumn_ = 0; // the column current_ points to
    std::vector<double>* current_ = nullptr;
    int column_ = 1;
    std::int32_t samplesInColumn_ = 0;
    bool abandoned_ = false;
};

// Reads every line of `input` into `store`, which starts empty. Returns the
// messages in the order they arise; `store` may hold a partial read when
// there are any.
std::vector<std::string> ReadLines(ByteInput& input, SampleStore& store)
{
    std::vector<std::string> messages;
    NumberReader reader(input);
    ColumnBuilder builder(store);
    while (reader.MoreLines()) {
        int iteration = 0;
        double value = 0;
        const bool lineRead = reader.ReadIteration(iteration) && reader.ReadValue(value);
        if (!lineRead) {
            messages.emplace_back(kFormatMessage);
            break;
        }
        reader.SkipRestOfLine();
        if (!builder.AddLine(iteration, value, messages))
            break;
    }
    if (!builder.Abandoned())
        builder.Finish(messages);
    return messages;
}

std::string FileFault(std::string_view what, std::string_view fileName, int error)
{
    return std::string(what) + " \"" + std::string(fileName) + "\": " + std::strerror(error) + ".";
}

LoadResult Failure(std::string message)
{
    LoadResult result;
    result.messages.push_back(std::move(message));
    return result;
}

// Reads into a fresh store and hands it over only when the whole read
// succeeded, so that a bad file never leaves half a load behind.
LoadResult LoadFrom(ByteInput& input, SampleStore& store, std::string_view sourceName)
{
    LoadResult result;
    try {
        SampleStore fresh;
        result.messages = ReadLines(input, fresh);
        if (input.readFault != 0)
            return Failure(FileFault("Cannot read", sourceName, input.readFault));
        result.succeeded = result.messages.empty() && fresh.DataLoaded;
        if (result.succeeded)
            store = std::move(fresh);
    } catch (const std::bad_alloc&) {
        return Failure(std::string(kOutOfMemoryMessage));
    }
    return result;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

LoadResult ReadCodaText(std::string_view text, SampleStore& store)
{
    ByteInput input(text);
    return LoadFrom(input, store, "text");
}

LoadResult ReadCodaFile(const std::filesystem::path& path, SampleStore& store,
                        std::size_t blockSize)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        return Failure(FileFault("Cannot open", path.string(), error));
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    try {
        ByteInput input(file.get(), blockSize);
        return LoadFrom(input, store, path.string());
    } catch (const std::bad_alloc&) {
        return Failure(std::string(kOutOfMemoryMessage));
    }
}

std::vector<std::string> LoadFailureMessages(const LoadResult& result, std::string_view fileName)
{
    if (!result.messages.empty())
        return result.messages;
    return {"No samples were found in \"" + std::string(fileName) + "\"."};
}

} // namespace tallymere
