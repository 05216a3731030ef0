#include "explorer/PartialOrder.h"

#include <algorithm>
#include <array>

namespace tallymere
{
namespace
{

constexpr std::string_view kBlanks = " \t";

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string QuotedName(std::string_view name)
{
    // Appended rather than concatenated: GCC 12 warns falsely (-Wrestrict)
    // about "literal" + string at -O3.
    std::string quoted(1, '"');
    quoted.append(name).push_back('"');
    return quoted;
}

// The individual answering to `name`, or 0 with `error` set.
int FindIndividual(std::string_view name, std::span<const std::string> labels, int individuals,
                   std::string& error)
{
    int found = 0;
    for (int k = 1; k <= individuals; ++k) {
        if (TrimBlanks(labels[k]) != name) {
            continue;
        }
        if (found != 0) {
            error = "The name " + QuotedName(name) + " belongs to more than one individual.";
            return 0;
        }
        found = k;
    }
    if (found == 0) {
        error = "There is no individual named " + QuotedName(name) + ".";
    }
    return found;
}

} // namespace

PartialOrderParse ParsePartialOrder(std::string_view text, std::span<const std::string> labels,
                                    int individuals)
{
    PartialOrderParse result;
    std::array<bool, kTableSize + 1> named{};
    const auto groupTexts = SplitAt(text, '>');
    for (std::size_t g = 0; g < groupTexts.size(); ++g) {
        const std::string groupNumber = std::to_string(g + 1);
        if (TrimBlanks(groupTexts[g]).empty()) {
            return {{}, "Group " + groupNumber + " is empty."};
        }
        std::vector<int> members;
        for (const auto nameText : SplitAt(groupTexts[g], ',')) {
            const auto name = TrimBlanks(nameText);
            if (name.empty()) {
                return {{}, "Group " + groupNumber + " holds an empty name."};
            }
            std::string error;
            const int individual = FindIndividual(name, labels, individuals, error);
            if (individual == 0) {
                return {{}, error};
            }
            if (named[individual]) {
                return {{}, "The individual " + QuotedName(name) + " is named more than once."};
            }
            named[individual] = true;
            members.push_back(individual);
        }
        result.order.groups.push_back(std::move(members));
    }
    for (int individual = 1; individual <= individuals; ++individual) {
        if (!named[individual]) {
            result.order.dropped.push_back(individual);
        }
    }
    return result;
}

} // namespace tallymere
