#include "input/CodaIndexSet.h"

#include "common/DecimalToDouble.h"
#include "common/Errors.h"
#include "input/TextInput.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tallymere
{

namespace fs = std::filesystem;

namespace
{

constexpr std::string_view kIndexSuffix = "CODAindex.txt";
constexpr std::string_view kChainInfix = "CODAchain";
constexpr std::string_view kChainSuffix = ".txt";
constexpr std::string_view kIndexWord = "index";

struct IndexEntry {
    std::string name;
    int first = 0;
    int last = 0;
    std::size_t line = 0;
    std::size_t Length() const { return static_cast<std::size_t>(last - first) + 1; }
};

int LineNumberToken(std::string_view token, std::size_t line, const fs::path& index)
{
    const std::optional<int> number = ParseIterationNumber(token);
    if (!number || *number < 1)
        throw Refusal(LineOf(line, index) + Quoted(token) + " is not a line number.");
    return *number;
}

void CheckOverlaps(std::vector<IndexEntry> entries, const fs::path& index)
{
    std::sort(entries.begin(), entries.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return a.first < b.first; });
    for (std::size_t k = 1; k < entries.size(); ++k) {
        const IndexEntry& before = entries[k - 1];
        const IndexEntry& after = entries[k];
        if (after.first <= before.last) {
            const IndexEntry& later = after.line > before.line ? after : before;
            const IndexEntry& earlier = after.line > before.line ? before : after;
            throw Refusal(LineOf(later.line, index) + "lines " + std::to_string(later.first) +
                          " to " + std::to_string(later.last) + " of " + Quoted(later.name) +
                          " overlap lines " + std::to_string(earlier.first) + " to " +
                          std::to_string(earlier.last) + " of " + Quoted(earlier.name) + ".");
        }
    }
}

void CheckFamilyLengths(const std::vector<IndexEntry>& entries, const fs::path& index)
{
    std::map<std::string, const IndexEntry*> firstOfFamily;
    for (const IndexEntry& entry : entries) {
        const std::string family = ParseVariableName(entry.name).family;
        const auto [known, added] = firstOfFamily.emplace(family, &entry);
        if (!added && known->second->Length() != entry.Length())
            throw Refusal(LineOf(entry.line, index) + Quoted(entry.name) + " has " +
                          std::to_string(entry.Length()) + " values; " +
                          Quoted(known->second->name) + " has " +
                          std::to_string(known->second->Length()) + ".");
    }
}

std::vector<IndexEntry> ReadIndex(const fs::path& index)
{
    const std::string text = ReadFileText(index);
    std::vector<IndexEntry> entries;
    std::set<std::string> names;
    Lines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        if (IsBlank(line))
            continue;
        const std::vector<std::string_view> tokens = Tokens(line);
        const std::size_t number = lines.Number();
        if (tokens.size() != 3)
            throw Refusal(LineOf(number, index) + "expected a name and two line numbers.");
        IndexEntry entry{std::string(tokens[0]), LineNumberToken(tokens[1], number, index),
                         LineNumberToken(tokens[2], number, index), number};
        if (entry.last < entry.first)
            throw Refusal(LineOf(number, index) + "the last line, " + std::to_string(entry.last) +
                          ", comes before the first, " + std::to_string(entry.first) + ".");
        if (!names.insert(entry.name).second)
            throw Refusal(LineOf(number, index) + Quoted(entry.name) + " is listed twice.");
        entries.push_back(std::move(entry));
    }
    if (entries.empty())
        throw Refusal(NameOf(index) + " lists no variables.");
    CheckOverlaps(entries, index);
    CheckFamilyLengths(entries, index);
    return entries;
}

// One way of naming the chain files of an index: chain k is
// prefix + k + suffix, k written without leading zeros.
struct ChainPattern {
    std::string prefix;
    std::string suffix;

    std::string Name(int k) const { return prefix + std::to_string(k) + suffix; }
    bool operator==(const ChainPattern&) const = default;

    std::optional<int> NumberOf(std::string_view name) const
    {
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            return std::nullopt;
        const std::string_view digits =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return ParseIterationNumber(digits);
    }
};

bool EndsWithIgnoringCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// The names the samplers give the chain files of an index, in the order they
// are tried (see ChainFilesBeside). JAGS writes <stem>CODAindex.txt beside
// <stem>CODAchain1.txt; other tools and users name a run otherwise, such as
// jags30.index beside jags30-chain1.coda.
std::vector<ChainPattern> ChainPatterns(const fs::path& index)
{
    const std::string extension = index.filename().extension().string();
    std::string stem = index.filename().stem().string();
    if (EndsWithIgnoringCase(stem, kIndexWord))
        stem.resize(stem.size() - kIndexWord.size());
    std::vector<ChainPattern> patterns;
    for (ChainPattern pattern :
         {ChainPattern{stem + "chain", extension}, ChainPattern{stem + "-chain", ".coda"},
          ChainPattern{stem + "chain", ".txt"}, ChainPattern{"CODAchain", ".txt"}}) {
        if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
            patterns.push_back(std::move(pattern));
    }
    return patterns;
}

// "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<std::string>& items)
{
    std::string list;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0)
            list += k + 1 == items.size() ? " and " : ", ";
        list += items[k];
    }
    return list;
}

std::string NoChainFileMessage(const fs::path& index, const std::vector<ChainPattern>& patterns)
{
    std::vector<std::string> names;
    for (const ChainPattern& pattern : patterns)
        names.push_back(Quoted(pattern.Name(1)));
    return "There is no chain file beside " + NameOf(index) + "; looked for " + ListOf(names) + ".";
}

// The names of the files in the index's folder.
std::vector<std::string> NamesBeside(const fs::path& index)
{
    const fs::path folder = index.parent_path().empty() ? fs::path(".") : index.parent_path();
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

// The chain files of `names` that `pattern` names, by chain number.
std::map<int, std::string> ChainsNamedBy(const ChainPattern& pattern,
                                         const std::vector<std::string>& names)
{
    std::map<int, std::string> chains;
    for (const std::string& name : names) {
        if (const std::optional<int> number = pattern.NumberOf(name); number && *number >= 1)
            chains.emplace(*number, name);
    }
    return chains;
}

// Chain 1 first; refuses a gap in the numbers.
std::vector<fs::path> NumberedChains(const fs::path& index, const ChainPattern& pattern,
                                     const std::map<int, std::string>& chains)
{
    std::vector<fs::path> files;
    int expected = 1;
    for (const auto& [number, name] : chains) {
        if (number != expected)
            throw Refusal("Chain file " + Quoted(pattern.Name(expected)) + " is missing; " +
                          Quoted(pattern.Name(number)) + " is there.");
        files.push_back(index.parent_path() / name);
        ++expected;
    }
    return files;
}

// The last run of digits in a file's name without its extension.
std::optional<int> NumberInName(const fs::path& path)
{
    const std::string stem = path.filename().stem().string();
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto last = std::find_if(stem.rbegin(), stem.rend(), isDigit);
    if (last == stem.rend())
        return std::nullopt;
    const auto first = std::find_if_not(last, stem.rend(), isDigit);
    return ParseIterationNumber(std::string(first.base(), last.base()));
}

// The value of one chain-file line "iteration value"; a value that is not a
// number gives NaN and notes the fault for its variable.
double ChainLineValue(std::string_view line, std::size_t number, const fs::path& chain,
                      std::string& fault)
{
    const std::vector<std::string_view> tokens = Tokens(line);
    if (tokens.empty())
        throw Refusal(LineOf(number, chain) + "the line is empty.");
    if (!ParseIterationNumber(tokens[0]))
        throw Refusal(LineOf(number, chain) + Quoted(tokens[0]) + " is not an iteration number.");
    if (tokens.size() < 2)
        throw Refusal(LineOf(number, chain) + "there is no value after the iteration number.");
    double value = 0;
    if (TryDecimalToDouble(tokens[1], value))
        return value;
    if (fault.empty())
        fault = LineOf(number, chain) + Quoted(tokens[1]) + " is not a number.";
    return std::numeric_limits<double>::quiet_NaN();
}

void ReadChainFile(const fs::path& chain, const fs::path& index,
                   const std::vector<IndexEntry>& entries, Draws& draws, const WorkControl* control)
{
    const std::string text = ReadFileText(chain, control);
    std::vector<std::string_view> lines;
    Lines cursor(text);
    std::string_view line;
    while (cursor.Next(line))
        lines.push_back(line);
    auto& values = draws.AddChain();
    for (std::size_t v = 0; v < entries.size(); ++v) {
        const IndexEntry& entry = entries[v];
        if (static_cast<std::size_t>(entry.last) > lines.size())
            throw Refusal(NameOf(chain) + " ends at line " + std::to_string(lines.size()) +
                          "; line " + std::to_string(entry.line) + " of " + NameOf(index) +
                          " needs lines " + std::to_string(entry.first) + " to " +
                          std::to_string(entry.last) + " for " + Quoted(entry.name) + ".");
        values[v].reserve(entry.Length());
        for (int k = entry.first; k <= entry.last; ++k) {
            const auto at = static_cast<std::size_t>(k);
            values[v].push_back(ChainLineValue(lines[at - 1], at, chain, draws.faults[v]));
        }
    }
}

} // namespace

bool IsIndexLine(std::string_view line)
{
    const std::vector<std::string_view> tokens = Tokens(line);
    return tokens.size() == 3 && !DecimalToDouble(tokens[0]) && ParseIterationNumber(tokens[1]) &&
           ParseIterationNumber(tokens[2]);
}

// The index beside a chain file named <stem>CODAchain<k>.txt, if there is one.
std::optional<fs::path> IndexBesideChainFile(const fs::path& path)
{
    const std::string name = path.filename().string();
    const std::size_t infix = name.rfind(kChainInfix);
    if (infix == std::string::npos || !name.ends_with(kChainSuffix))
        return std::nullopt;
    const std::string number = name.substr(
        infix + kChainInfix.size(), name.size() - infix - kChainInfix.size() - kChainSuffix.size());
    if (number.empty() ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    fs::path index = path.parent_path() / (name.substr(0, infix) + std::string(kIndexSuffix));
    std::error_code error;
    if (!fs::is_regular_file(index, error))
        return std::nullopt;
    return index;
}

std::vector<fs::path> ChainFilesBeside(const fs::path& index)
{
    const std::vector<std::string> names = NamesBeside(index);
    const std::vector<ChainPattern> patterns = ChainPatterns(index);
    for (const ChainPattern& pattern : patterns) {
        const std::map<int, std::string> chains = ChainsNamedBy(pattern, names);
        if (!chains.empty())
            return NumberedChains(index, pattern, chains);
    }
    throw Refusal(NoChainFileMessage(index, patterns));
}

std::vector<fs::path> InChainOrder(std::vector<fs::path> chains)
{
    std::vector<std::pair<int, fs::path>> numbered;
    std::set<int> numbers;
    for (const fs::path& chain : chains) {
        const std::optional<int> number = NumberInName(chain);
        if (!number || !numbers.insert(*number).second)
            return chains;
        numbered.emplace_back(*number, chain);
    }
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < numbered.size(); ++k)
        chains[k] = numbered[k].second;
    return chains;
}

Draws ReadCodaSet(const fs::path& index, const WorkControl* control)
{
    return ReadCodaSet(index, std::nullopt, control);
}

Draws ReadCodaSet(const fs::path& index, const std::optional<std::vector<fs::path>>& chainFiles,
                  const WorkControl* control)
{
    const std::vector<IndexEntry> entries = ReadIndex(index);
    Draws draws;
    for (const IndexEntry& entry : entries)
        draws.AddVariable(entry.name);
    const std::vector<fs::path> chains = chainFiles ? *chainFiles : ChainFilesBeside(index);
    for (std::size_t k = 0; k < chains.size(); ++k) {
        const std::optional<WorkControl> part = PartOf(control, k, chains.size());
        ReadChainFile(chains[k], index, entries, draws, part ? &*part : nullptr);
    }
    return draws;
}

} // namespace tallymere
