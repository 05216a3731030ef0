#include "common/NaturalOrder.h"

#include <algorithm>
#include <numeric>

namespace tallymere
{
namespace
{

bool IsDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

unsigned char FoldedByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// The run of digits, or of other characters, that starts `text`.
std::string_view LeadingRun(std::string_view text)
{
    const bool digits = IsDigitByte(text.front());
    std::size_t end = 1;
    while (end < text.size() && IsDigitByte(text[end]) == digits)
        ++end;
    return text.substr(0, end);
}

// Two runs of digits by the numbers they spell, however long.
int CompareNumbers(std::string_view a, std::string_view b)
{
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return (order > 0) - (order < 0);
}

int CompareWords(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < common; ++k) {
        const unsigned char x = FoldedByte(a[k]);
        const unsigned char y = FoldedByte(b[k]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Negative, zero or positive as `a` comes before, with or after `b`
// run by run; texts that tie here may still differ.
int CompareRuns(std::string_view a, std::string_view b)
{
    while (!a.empty() && !b.empty()) {
        const std::string_view runA = LeadingRun(a);
        const std::string_view runB = LeadingRun(b);
        const bool digitsA = IsDigitByte(runA.front());
        const bool digitsB = IsDigitByte(runB.front());
        if (digitsA != digitsB)
            return digitsA ? -1 : 1;
        const int order = digitsA ? CompareNumbers(runA, runB) : CompareWords(runA, runB);
        if (order != 0)
            return order;
        a.remove_prefix(runA.size());
        b.remove_prefix(runB.size());
    }
    return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
}

} // namespace

bool NaturallyBefore(std::string_view a, std::string_view b)
{
    const int order = CompareRuns(a, b);
    return order != 0 ? order < 0 : a < b;
}

std::vector<std::size_t> NaturalOrder(const std::vector<std::string>& names)
{
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return NaturallyBefore(names[a], names[b]);
    });
    return order;
}

} // namespace tallymere
