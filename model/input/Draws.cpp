#include "input/Draws.h"

#include "common/Capacity.h"
#include "common/Errors.h"
#include "common/LargePages.h"
#include "input/CodaReader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <optional>

namespace tallymere
{
namespace
{

// A positive element number such as the "3" of "d[3]"; nullopt otherwise.
std::optional<int> ElementNumber(std::string_view text)
{
    int value = 0;
    if (text.empty() || text.front() == '0' || text.front() == '+')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

// Element numbers separated by `separator`; empty when any part is not one.
std::vector<int> ElementNumbers(std::string_view text, char separator)
{
    std::vector<int> index;
    for (;;) {
        const std::size_t cut = text.find(separator);
        const std::optional<int> number = ElementNumber(text.substr(0, cut));
        if (!number)
            return {};
        index.push_back(*number);
        if (cut == std::string_view::npos)
            return index;
        text.remove_prefix(cut + 1);
    }
}

// Index order of one family: column-major, the first index running fastest,
// as JAGS, Stan and R list the elements of an array; for one index simply
// numeric, so element 10 follows element 9.
bool IndexBefore(const std::vector<int>& a, const std::vector<int>& b)
{
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
}

std::string FamilyList(const Draws& draws)
{
    std::string list;
    for (const DrawFamily& family : Families(draws)) {
        if (!list.empty())
            list += ", ";
        list += family.name + " (" + std::to_string(family.size) + ")";
    }
    return list;
}

std::vector<std::size_t> FamilyMembers(const Draws& draws, std::string_view family)
{
    std::vector<std::size_t> members;
    for (std::size_t v = 0; v < draws.variables.size(); ++v) {
        if (draws.variables[v].family == family)
            members.push_back(v);
    }
    std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
        return IndexBefore(draws.variables[a].index, draws.variables[b].index);
    });
    return members;
}

// The members among `members` (in index order) whose index is {i, k}, k =
// `second`: the slice of a two-index family at one value of its second index.
std::vector<std::size_t> MembersWithSecondIndex(const Draws& draws,
                                                const std::vector<std::size_t>& members,
                                                const std::string& family, int second)
{
    std::vector<std::size_t> slice;
    for (const std::size_t v : members) {
        const std::vector<int>& index = draws.variables[v].index;
        if (index.size() == 2 && index[1] == second)
            slice.push_back(v);
    }
    if (slice.empty())
        throw Refusal("The variable family \"" + family + "\" has no member " + family + "[i," +
                      std::to_string(second) + "].");
    return slice;
}

// The chosen chain numbers.
std::vector<int> ChosenChains(const Draws& draws, const std::vector<int>& requested)
{
    const int count = static_cast<int>(draws.ChainCount());
    std::vector<int> chains;
    if (requested.empty()) {
        chains.resize(static_cast<std::size_t>(count));
        std::iota(chains.begin(), chains.end(), 1);
        return chains;
    }
    for (const int chain : requested) {
        if (chain < 1 || chain > count)
            throw Refusal("There is no chain " + std::to_string(chain) + "; the files hold " +
                          std::to_string(count) + (count == 1 ? " chain." : " chains."));
        if (std::find(chains.begin(), chains.end(), chain) != chains.end())
            throw Refusal("Chain " + std::to_string(chain) + " is chosen twice.");
        chains.push_back(chain);
    }
    return chains;
}

// Members of one family must have equal lengths within each chain.
void CheckSameLengths(const ChosenDraws& chosen)
{
    for (const auto& chain : chosen.chains) {
        for (std::size_t i = 1; i < chain.size(); ++i) {
            if (chain[i].size() != chain[0].size())
                throw Refusal("Column \"" + chosen.names[i] + "\" has " +
                              std::to_string(chain[i].size()) + " values; \"" + chosen.names[0] +
                              "\" has " + std::to_string(chain[0].size()) + ".");
        }
    }
}

std::size_t PooledCount(const ChosenDraws& chosen)
{
    std::size_t count = 0;
    for (const auto& chain : chosen.chains)
        count += chain.empty() ? 0 : chain[0].size();
    return count;
}

} // namespace

DrawVariable ParseVariableName(std::string_view name)
{
    DrawVariable variable{std::string(name), std::string(name), {}};
    const std::size_t open = name.find('[');
    if (open != std::string_view::npos && open > 0 && name.back() == ']') {
        std::vector<int> index = ElementNumbers(name.substr(open + 1, name.size() - open - 2), ',');
        if (!index.empty()) {
            variable.family = std::string(name.substr(0, open));
            variable.index = std::move(index);
        }
        return variable;
    }
    // "a.1.2": the longest run of numeric parts at the end.
    std::size_t cut = name.size();
    while (cut > 0) {
        const std::size_t dot = name.rfind('.', cut - 1);
        if (dot == std::string_view::npos || dot == 0 ||
            !ElementNumber(name.substr(dot + 1, cut - dot - 1)))
            break;
        cut = dot;
    }
    if (cut < name.size()) {
        variable.family = std::string(name.substr(0, cut));
        variable.index = ElementNumbers(name.substr(cut + 1), '.');
    }
    return variable;
}

std::size_t Draws::AddVariable(std::string_view name)
{
    variables.push_back(ParseVariableName(name));
    faults.emplace_back();
    for (auto& chain : values)
        chain.emplace_back();
    return variables.size() - 1;
}

std::vector<std::vector<double>>& Draws::AddChain()
{
    return values.emplace_back(variables.size());
}

std::vector<DrawFamily> Families(const Draws& draws)
{
    std::vector<DrawFamily> families;
    for (const DrawVariable& variable : draws.variables) {
        auto known = std::find_if(families.begin(), families.end(),
                                  [&](const DrawFamily& f) { return f.name == variable.family; });
        if (known == families.end())
            families.push_back({variable.family, 1});
        else
            ++known->size;
    }
    return families;
}

bool IsBookkeepingFamily(std::string_view family)
{
    return family == "deviance" || family == "lp__" || family.ends_with("__");
}

std::string DefaultFamily(const Draws& draws)
{
    const std::vector<DrawFamily> families = Families(draws);
    const DrawFamily* best = nullptr;
    for (const DrawFamily& family : families) {
        if (family.name == "d")
            return family.name;
        if (!IsBookkeepingFamily(family.name) && (best == nullptr || family.size > best->size))
            best = &family;
    }
    return best == nullptr ? std::string() : best->name;
}

ChosenDraws ChooseDraws(const Draws& draws, const DrawSelection& selection)
{
    const std::string family = selection.family.empty() ? DefaultFamily(draws) : selection.family;
    if (family.empty())
        throw Refusal("There are no variables to analyse; the families are " + FamilyList(draws) +
                      ".");
    std::vector<std::size_t> members = FamilyMembers(draws, family);
    if (members.empty())
        throw Refusal("There is no variable family \"" + family + "\"; the families are " +
                      FamilyList(draws) + ".");
    if (selection.secondIndex > 0)
        members = MembersWithSecondIndex(draws, members, family, selection.secondIndex);
    if (members.size() > static_cast<std::size_t>(kMaxColumns))
        throw Refusal(std::string(kTooManyColumnsMessage));
    for (const std::size_t v : members) {
        if (!draws.faults[v].empty())
            throw Refusal(draws.faults[v]);
    }
    ChosenDraws chosen;
    chosen.chainNumbers = ChosenChains(draws, selection.chains);
    for (const std::size_t v : members)
        chosen.names.push_back(draws.variables[v].name);
    for (const int chain : chosen.chainNumbers) {
        auto& views = chosen.chains.emplace_back();
        for (const std::size_t v : members)
            views.emplace_back(draws.values[static_cast<std::size_t>(chain - 1)][v]);
    }
    CheckSameLengths(chosen);
    const std::size_t pooled = PooledCount(chosen);
    if (pooled == 0)
        throw Refusal("There are no draws to analyse.");
    if (pooled > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw Refusal("There are more draws than can be held.");
    return chosen;
}

SampleStore PoolDraws(const ChosenDraws& chosen)
{
    const std::size_t count = PooledCount(chosen);
    const std::size_t members = chosen.names.size();
    SampleBuffer values(count * members);
    // Written from end to end: see LargePages.h.
    PrepareForWriting(values.data(), values.capacity() * sizeof(double));
    double* next = values.data();
    for (std::size_t i = 0; i < members; ++i) {
        for (const auto& chain : chosen.chains)
            next = std::copy(chain[i].begin(), chain[i].end(), next);
    }
    SampleStore pooled;
    pooled.columns = SampleColumns(std::move(values), members, count);
    for (const auto& chain : chosen.chains)
        pooled.ChainLengths.push_back(static_cast<std::int32_t>(chain[0].size()));
    pooled.SamplesPerColumn = static_cast<std::int32_t>(count);
    pooled.LastIteration = pooled.SamplesPerColumn;
    pooled.ColumnsRead = static_cast<std::int32_t>(members);
    pooled.DataLoaded = count > 0;
    return pooled;
}

ChosenDraws SingleChainOf(const SampleStore& store)
{
    ChosenDraws chosen;
    chosen.chainNumbers = {1};
    auto& views = chosen.chains.emplace_back();
    for (int k = 1; k <= store.ColumnsRead; ++k) {
        chosen.names.push_back("column[" + std::to_string(k) + "]");
        views.emplace_back(store.Column(k));
    }
    return chosen;
}

} // namespace tallymere
