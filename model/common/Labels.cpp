#include "common/Labels.h"

#include "common/Capacity.h"
#include "common/Utf8.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <string_view>

namespace tallymere
{
namespace
{

using Characters = std::vector<std::string_view>;
using Members = std::vector<std::size_t>; // indices of names printed alike

// The stem group of a name that prints whole.
constexpr std::size_t kNoStem = static_cast<std::size_t>(-1);

// The longest part a shortened label keeps whole: at least one character of
// the common beginning stays in front of it.
constexpr std::size_t kLongestKeptPart = kLabelLength - 1;

// The characters of `text`, each a view of its bytes.
Characters CharactersOf(std::string_view text)
{
    Characters characters;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(text, at));
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

std::string Joined(const Characters& pieces, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t k = from; k < to; ++k)
        text += pieces[k];
    return text;
}

bool IsDigit(std::string_view character)
{
    return character.size() == 1 && character[0] >= '0' && character[0] <= '9';
}

// Where the digits `name` ends with begin (its size when it ends otherwise).
std::size_t StemLength(const Characters& name)
{
    std::size_t length = name.size();
    while (length > 0 && IsDigit(name[length - 1]))
        --length;
    return length;
}

// The labels of `members`, whose first `common` characters are the same:
// those characters cut alike to leave room for the longest rest, followed
// by each rest whole. False, `labels` untouched, when a rest is too long.
bool PrintAlike(const std::vector<Characters>& names, const Members& members, std::size_t common,
                std::vector<std::string>& labels)
{
    std::size_t longestRest = 0;
    for (std::size_t i : members)
        longestRest = std::max(longestRest, names[i].size() - common);
    if (longestRest > kLongestKeptPart)
        return false;
    const std::size_t kept = std::min(common, static_cast<std::size_t>(kLabelLength) - longestRest);
    for (std::size_t i : members)
        labels[i] = Joined(names[i], 0, kept) + Joined(names[i], common, names[i].size());
    return true;
}

// How many characters all of `members` begin with, less the digits that
// beginning ends with, so that a number is never cut in two.
std::size_t CommonBeginning(const std::vector<Characters>& names, const Members& members)
{
    std::size_t common = names[members.front()].size();
    for (std::size_t i : members) {
        std::size_t same = 0;
        while (same < common && same < names[i].size() &&
               names[i][same] == names[members.front()][same])
            ++same;
        common = same;
    }
    while (common > 0 && IsDigit(names[members.front()][common - 1]))
        --common;
    return common;
}

// Which labels cannot stand: one equal to another's label, or a shortened
// one that begins another individual's name (it would read as that name).
class Clashes
{
public:
    Clashes(const std::vector<std::string>& names, const std::vector<std::string>& labels)
        : names_(names), labels_(labels), byName_(names.size())
    {
        std::iota(byName_.begin(), byName_.end(), std::size_t{0});
        std::sort(byName_.begin(), byName_.end(),
                  [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
        for (std::size_t i = 0; i < labels.size(); ++i)
            byLabel_[labels[i]].push_back(i);
    }

    // The others that individual i's label clashes with.
    Members With(std::size_t i) const
    {
        Members others;
        for (std::size_t j : byLabel_.at(labels_[i]))
            if (j != i)
                others.push_back(j);
        if (labels_[i] != names_[i])
            for (std::size_t j : NamesBeginningWith(labels_[i]))
                if (j != i)
                    others.push_back(j);
        return others;
    }

    bool Any(std::size_t i) const { return !With(i).empty(); }

private:
    Members NamesBeginningWith(const std::string& start) const
    {
        Members found;
        auto at = std::lower_bound(
            byName_.begin(), byName_.end(), start,
            [&](std::size_t k, const std::string& text) { return names_[k] < text; });
        for (; at != byName_.end() && names_[*at].starts_with(start); ++at)
            found.push_back(*at);
        return found;
    }

    const std::vector<std::string>& names_;
    const std::vector<std::string>& labels_;
    Members byName_; // indices in the order of their names
    std::map<std::string, Members> byLabel_;
};

// Step 2 of the rule: the longer names of one stem print it cut alike,
// followed by their numbers whole. Returns the stem group of each name
// (kNoStem for the names that fit).
std::vector<std::size_t> PrintStemsAlike(const std::vector<Characters>& names,
                                         std::vector<std::string>& labels)
{
    std::vector<std::size_t> groupOf(names.size(), kNoStem);
    std::map<std::string, std::size_t> groupOfStem;
    std::vector<Members> groups;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].size() <= static_cast<std::size_t>(kLabelLength))
            continue;
        const std::string stem = Joined(names[i], 0, StemLength(names[i]));
        const auto [at, added] = groupOfStem.try_emplace(stem, groups.size());
        if (added)
            groups.emplace_back();
        groups[at->second].push_back(i);
        groupOf[i] = at->second;
    }
    for (const Members& group : groups) {
        const std::size_t stem = StemLength(names[group.front()]);
        if (!PrintAlike(names, group, stem, labels))
            for (std::size_t i : group)
                labels[i] = Joined(names[i], 0, kLabelLength);
    }
    return groupOf;
}

std::size_t Root(std::vector<std::size_t>& parent, std::size_t k)
{
    while (parent[k] != k)
        k = parent[k] = parent[parent[k]];
    return k;
}

// Step 3: the stems whose labels clash are printed together, by their
// common beginning cut alike and the rest of each name whole.
void PrintClashingStemsTogether(const std::vector<Characters>& characters,
                                const std::vector<std::string>& names,
                                const std::vector<std::size_t>& groupOf,
                                std::vector<std::string>& labels)
{
    const std::size_t n = names.size();
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    // The names of one stem start in one set, so that they stay together.
    std::map<std::size_t, std::size_t> firstOfGroup;
    for (std::size_t i = 0; i < n; ++i)
        if (groupOf[i] != kNoStem) {
            const auto [at, added] = firstOfGroup.try_emplace(groupOf[i], i);
            if (!added)
                parent[Root(parent, i)] = Root(parent, at->second);
        }
    std::vector<bool> clashing(n, false);
    {
        const Clashes clashes(names, labels);
        for (std::size_t i = 0; i < n; ++i) {
            if (groupOf[i] == kNoStem)
                continue;
            for (std::size_t j : clashes.With(i)) {
                clashing[i] = true;
                if (groupOf[j] != kNoStem)
                    parent[Root(parent, i)] = Root(parent, j);
            }
        }
    }
    std::map<std::size_t, Members> sets;
    std::set<std::size_t> clashingSets;
    for (std::size_t i = 0; i < n; ++i)
        if (groupOf[i] != kNoStem) {
            sets[Root(parent, i)].push_back(i);
            if (clashing[i])
                clashingSets.insert(Root(parent, i));
        }
    for (std::size_t root : clashingSets) {
        const Members& members = sets[root];
        if (members.size() > 1)
            PrintAlike(characters, members, CommonBeginning(characters, members), labels);
    }
}

// "~n" after as much of `name` as leaves room for it, n counted up from
// `next` to the first label that clashes with nothing.
std::string Numbered(std::size_t i, const std::vector<std::string>& names, int& next,
                     std::set<std::string>& used)
{
    while (true) {
        const std::string suffix = "~" + std::to_string(next++);
        const int room = std::max(0, kLabelLength - static_cast<int>(suffix.size()));
        const std::string label = FirstCharacters(names[i], room) + suffix;
        bool begins = false;
        for (std::size_t j = 0; j < names.size() && !begins; ++j)
            begins = j != i && names[j].starts_with(label);
        if (!begins && used.insert(label).second)
            return label;
    }
}

// Step 4: what still clashes is numbered, the names that print whole only
// when they are equal.
void NumberTheRest(const std::vector<std::string>& names, std::vector<std::string>& labels)
{
    std::vector<bool> renumber(names.size(), false);
    {
        const Clashes clashes(names, labels);
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t j : clashes.With(i))
                renumber[i] = renumber[i] || labels[i] != names[i] ||
                              (labels[j] == names[j] && labels[j] == labels[i]);
    }
    std::set<std::string> used;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!renumber[i])
            used.insert(labels[i]);
    std::map<std::string, int> next;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (renumber[i]) {
            int& counter =
                next.try_emplace(FirstCharacters(names[i], kLabelLength), 1).first->second;
            labels[i] = Numbered(i, names, counter, used);
        }
}

} // namespace

std::vector<std::string> UniqueLabels(const std::vector<std::string>& names)
{
    std::vector<Characters> characters;
    for (const std::string& name : names)
        characters.push_back(CharactersOf(name));
    std::vector<std::string> labels = names; // step 1: a name that fits
    const std::vector<std::size_t> groupOf = PrintStemsAlike(characters, labels);
    PrintClashingStemsTogether(characters, names, groupOf, labels);
    NumberTheRest(names, labels);
    return labels;
}

std::vector<LabelCheck> CheckLabels(const std::vector<std::string>& names,
                                    const std::vector<std::string>& labels)
{
    std::map<std::string, int> counts;
    for (const std::string& label : labels)
        ++counts[label];
    std::vector<LabelCheck> checks;
    for (std::size_t i = 0; i < labels.size(); ++i)
        checks.push_back({labels[i] != names[i], counts[labels[i]] > 1});
    return checks;
}

std::string LabelOf(const std::vector<std::string>& labels, int individual)
{
    const auto index = static_cast<std::size_t>(individual - 1);
    return individual >= 1 && index < labels.size() ? labels[index] : std::string();
}

} // namespace tallymere
