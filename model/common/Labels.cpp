#include "common/Labels.h"

#include "common/Capacity.h"
#include "common/Utf8.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace tallymere
{
namespace
{

// The characters of `text`, each a view of its bytes.
std::vector<std::string_view> Characters(std::string_view text)
{
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(text, at));
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

std::string Joined(const std::vector<std::string_view>& pieces, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t k = from; k < to; ++k)
        text += pieces[k];
    return text;
}

using Group = std::vector<std::size_t>; // indices of names whose heads clash

std::vector<Group> ClashingGroups(const std::vector<std::string>& heads)
{
    std::map<std::string, Group> byHead;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        Group& group = byHead[heads[i]];
        if (group.empty())
            order.push_back(heads[i]);
        group.push_back(i);
    }
    std::vector<Group> groups;
    for (const std::string& head : order)
        if (byHead[head].size() > 1)
            groups.push_back(byHead[head]);
    return groups;
}

bool TellsApart(const std::vector<std::string>& names, const Group& group, int k)
{
    std::set<std::string> forms;
    for (std::size_t i : group)
        if (!forms.insert(HeadAndTail(names[i], k)).second)
            return false;
    return true;
}

bool AnyK(const std::vector<std::string>& names, const Group& group)
{
    for (int k = 1; k < kLabelLength; ++k)
        if (TellsApart(names, group, k))
            return true;
    return false;
}

// Whether labelling every name of `groups` by its form with `k` gives
// labels distinct from each other and from `taken`, none of them the head
// of another name.
bool ServesAll(const std::vector<std::string>& names, const std::vector<std::string>& heads,
               const std::vector<Group>& groups, const std::set<std::string>& taken, int k)
{
    std::set<std::string> used = taken;
    for (const Group& group : groups)
        for (std::size_t i : group) {
            const std::string form = HeadAndTail(names[i], k);
            if (!used.insert(form).second)
                return false;
            // A name of the same group may keep its whole name as its form.
            for (std::size_t other = 0; other < heads.size(); ++other)
                if (heads[other] != heads[i] && heads[other] == form)
                    return false;
        }
    return true;
}

std::optional<int> CommonK(const std::vector<std::string>& names,
                           const std::vector<std::string>& heads, const std::vector<Group>& groups,
                           const std::set<std::string>& taken)
{
    for (int k = 1; k < kLabelLength; ++k)
        if (ServesAll(names, heads, groups, taken, k))
            return k;
    return std::nullopt;
}

// "~n" after as much of the name's head as leaves room for it, n the first
// number from `next` whose label is not yet used.
std::string Numbered(std::string_view name, int& next, std::set<std::string>& used,
                     const std::set<std::string>& heads)
{
    while (true) {
        const std::string suffix = "~" + std::to_string(next++);
        const int room = std::max(0, kLabelLength - static_cast<int>(suffix.size()));
        std::string label = FirstCharacters(name, room) + suffix;
        if (!used.contains(label) && !heads.contains(label)) {
            used.insert(label);
            return label;
        }
    }
}

} // namespace

std::string HeadAndTail(std::string_view name, int k)
{
    const std::vector<std::string_view> characters = Characters(name);
    const std::size_t n = characters.size();
    const auto length = static_cast<std::size_t>(kLabelLength);
    if (n <= length)
        return std::string(name);
    const auto tail = static_cast<std::size_t>(std::clamp(k, 0, kLabelLength));
    return Joined(characters, 0, length - tail) + Joined(characters, n - tail, n);
}

std::vector<std::string> UniqueLabels(const std::vector<std::string>& names)
{
    std::vector<std::string> heads;
    for (const std::string& name : names)
        heads.push_back(FirstCharacters(name, kLabelLength));
    std::vector<std::string> labels = heads;
    const std::vector<Group> groups = ClashingGroups(heads);
    if (groups.empty())
        return labels;

    std::set<std::string> taken; // the labels of names whose heads are unique
    std::vector<bool> clashing(names.size(), false);
    for (const Group& group : groups)
        for (std::size_t i : group)
            clashing[i] = true;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!clashing[i])
            taken.insert(heads[i]);

    std::vector<Group> separable;
    std::vector<Group> numbered;
    for (const Group& group : groups)
        (AnyK(names, group) ? separable : numbered).push_back(group);
    if (const std::optional<int> k = CommonK(names, heads, separable, taken)) {
        for (const Group& group : separable)
            for (std::size_t i : group) {
                labels[i] = HeadAndTail(names[i], *k);
                taken.insert(labels[i]);
            }
    } else {
        numbered.insert(numbered.end(), separable.begin(), separable.end());
    }
    const std::set<std::string> allHeads(heads.begin(), heads.end());
    for (const Group& group : numbered) {
        int next = 1;
        for (std::size_t i : group)
            labels[i] = Numbered(names[i], next, taken, allHeads);
    }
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
