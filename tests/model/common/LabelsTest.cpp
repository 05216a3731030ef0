/*
 * Checks the short labels that stand for individuals' names. UniqueLabels is tested in two ways:
 * by exact labels for chosen names, and by ExpectTrustworthy, which tests general rules on any
 * list of names and so also serves the random sets, where no exact answer is written down. The
 * Lizard helpers build the numbered names used in several sets. CheckLabels, which flags cut and
 * duplicate labels in a given pairing, has a test of its own at the end.
 */
#include "common/Labels.h"

#include "common/Utf8.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

int CharacterCount(const std::string& text)
{
    int count = 0;
    // At least one byte is taken per round, so the loop ends even if a length of 0 comes back;
    // such a byte counts as one character.
    for (std::size_t at = 0; at < text.size(); ++count)
        at += std::max<std::size_t>(1, Utf8SequenceLength(text, at));
    return count;
}

std::string TrailingNumber(const std::string& name)
{
    // Walks back over ASCII digits: "lizard091" gives "091" with its zeros, a name of digits only
    // gives itself, and one without a number at its end gives "".
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    return name.substr(start);
}

// What every labelling must give: one label per name, at most 8
// characters, all different; no label is another individual's name, and a
// shortened one does not begin another's name (it would read as that one);
// a name of at most 8 characters that no other shares prints whole; a label
// not numbered ("~n") keeps the whole number its name ends with.
void ExpectTrustworthy(const std::vector<std::string>& names,
                       const std::vector<std::string>& labels)
{
    // The labels are indexed by the names' positions below, so the lengths must match. A failed
    // ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(labels.size(), names.size());
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& label = labels[i];
        EXPECT_LE(CharacterCount(label), 8) << label;
        int sharing = 0;
        for (std::size_t j = 0; j < names.size(); ++j) {
            // Counted before the `continue`, so the name itself is included and 1 means that no
            // other shares it.
            sharing += names[j] == names[i] ? 1 : 0;
            if (j == i)
                continue;
            // For equal names this also forbids the plain name as a label: two Anns must both be
            // numbered.
            EXPECT_NE(label, names[j]) << names[i] << " prints as another's name";
            // Only shortened labels are held to this. "Beatrice" may stand for itself although
            // "BeatriceLong" begins with it.
            if (label != names[i]) {
                EXPECT_FALSE(names[j].starts_with(label))
                    << names[i] << " prints " << label << ", which begins " << names[j];
            }
        }
        if (CharacterCount(names[i]) <= 8 && sharing == 1) {
            EXPECT_EQ(label, names[i]);
        }
        const std::string number = TrailingNumber(names[i]);
        // A number of 8 or more digits would leave no room for a letter of the name, so it is
        // exempt. For a name without a number the check holds trivially, as every label ends with
        // "".
        if (label.find('~') == std::string::npos && number.size() <= 7) {
            EXPECT_TRUE(label.ends_with(number)) << names[i] << " prints " << label;
        }
    }
}

std::string Lizard(int n)
{
    const std::string digits = std::to_string(n);
    // Pads to three digits: 3 gives lizard003, 1000 stays lizard1000. The size test is needed
    // because 3 - 4 in an unsigned type would wrap to a huge count.
    return "lizard" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

std::vector<std::string> Lizards(int from, int to)
{
    // Both ends are included.
    std::vector<std::string> names;
    for (int n = from; n <= to; ++n)
        names.push_back(Lizard(n));
    return names;
}

std::vector<std::string> RandomLizards(unsigned seed)
{
    // Draws 77 of the 160 numbers from 3 to 162 and sorts them again, which leaves irregular gaps.
    // How std::shuffle uses the generator is up to the library, so the sets may differ between
    // platforms; the checks must hold for any draw.
    std::vector<int> numbers;
    for (int n = 3; n <= 162; ++n)
        numbers.push_back(n);
    std::mt19937 random(seed);
    std::shuffle(numbers.begin(), numbers.end(), random);
    numbers.resize(77);
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> names;
    for (int n : numbers)
        names.push_back(Lizard(n));
    return names;
}

TEST(UniqueLabels, LizardsOfOneStemAllKeepTheirWholeNumber)
{
    // Drawn sets leave some lizards alone in their ten (lizard091 among
    // lizard08x): they print as the others do, never as "lizard09".
    std::vector<std::vector<std::string>> sets = {Lizards(1, 99)};
    for (unsigned seed : {1U, 2U, 3U, 4U})
        sets.push_back(RandomLizards(seed));
    for (const std::vector<std::string>& names : sets) {
        const std::vector<std::string> labels = UniqueLabels(names);
        ExpectTrustworthy(names, labels);
        // substr(6) drops "lizard" and leaves the three digits, so lizard091 must print as
        // lizar091: five letters and three digits fill the 8 characters.
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(labels[i], "lizar" + names[i].substr(6)) << names[i];
    }
}

TEST(UniqueLabels, NameSetsKeepEveryPropertyOfTrustworthyLabels)
{
    struct Set {
        const char* what;
        std::vector<std::string> names;
    };
    // The first two sets are completed below by position, so keep them in front when adding
    // others.
    std::vector<Set> sets = {
        {"lizards with odd ones", Lizards(1, 99)},
        {"mixed lengths", {}},
        {"all long, one prefix",
         {"Chameleon_red", "Chameleon_blue", "Chameleon_green", "Chameleon_red2",
          "Chameleon_redder"}},
        {"UTF-8",
         {"Sköldpadda1", "Sköldpadda22", "Лисица-001", "Лисица-002", "Лисица", "Ödlan_röd",
          "Ödlan_blå", "ééééééééé", "éééééééé"}},
    };
    // Chosen to collide with the usual cuts: lizard099 would shorten to lizar099, which is here a
    // name of its own, and "lizard" begins all the numbered names.
    for (const char* odd : {"lizardX001", "lizard", "lizar099", "Blackthroat", "BeatriceLong",
                            "Beatrice", "Beatrice2", "Chameleon_A1", "Chameleon_B1", "lizard1000"})
        sets[0].names.push_back(odd);
    // One stem with numbers of one, two and three digits, not padded.
    for (int n = 1; n <= 120; ++n)
        sets[1].names.push_back("lizard" + std::to_string(n));
    for (const Set& set : sets) {
        SCOPED_TRACE(set.what);
        ExpectTrustworthy(set.names, UniqueLabels(set.names));
    }
}

TEST(UniqueLabels, Cases)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> labels;
    };
    // The number takes its room first and the stem gets the rest: Chameleon35 keeps 2 digits and 6
    // letters, and Chameleon1 is cut to the same 6 although it has room for 7. A numbered label
    // works alike: "~1" leaves 6 characters, so BeatriceLong becomes Beatri~1. Widths are in
    // characters, not bytes: Sköldpa1 is 8 characters but 9 bytes.
    const std::vector<Case> cases = {
        {"short and unique names are their own labels", {"a", "Bea", "C31"}, {"a", "Bea", "C31"}},
        {"a long name without number is cut", {"BeatriceLong", "Annabel"}, {"Beatrice", "Annabel"}},
        {"one stem is cut alike",
         {"chameleon1", "chameleon2", "gecko"},
         {"chamele1", "chamele2", "gecko"}},
        {"the stem leaves room for its longest number",
         {"group-a-10", "group-a-20", "x"},
         {"group-10", "group-20", "x"}},
        {"numbers of different widths stay whole",
         {"Chameleon1", "Chameleon35"},
         {"Chamel1", "Chamel35"}},
        {"a lizard alone in its ten keeps its number",
         {"lizard009", "lizard091"},
         {"lizar009", "lizar091"}},
        {"a name that fits prints whole beside its stem",
         {"lizard00", "lizard001"},
         {"lizard00", "lizar001"}},
        {"a cut that ends in digits of its own stands",
         {"lizard003", "lizard004", "lizard03x"},
         {"lizar003", "lizar004", "lizard03"}},
        {"stems that clash print their common beginning and the rest",
         {"Chameleon_A1", "Chameleon_B1"},
         {"ChamelA1", "ChamelB1"}},
        {"a cut may not begin another name", {"BeatriceLong", "Beatrice2"}, {"BeatLong", "Beat2"}},
        {"a cut equal to a whole name is numbered",
         {"Beatrice", "BeatriceLong"},
         {"Beatrice", "Beatri~1"}},
        {"equal names are numbered", {"Ann", "Ann", "Bob"}, {"Ann~1", "Ann~2", "Bob"}},
        {"names differing in the middle only are numbered",
         {"abcdefghXXabcdefgh", "abcdefghYYabcdefgh"},
         {"abcdef~1", "abcdef~2"}},
        {"numbers too long to keep are numbered",
         {"id20240101", "id20240102"},
         {"id2024~1", "id2024~2"}},
        {"the numbered form skips labels in use",
         {"Ann~1", "Ann", "Ann"},
         {"Ann~1", "Ann~2", "Ann~3"}},
        {"multi-byte characters count as one",
         {"Sköldpadda1", "Sköldpadda2"},
         {"Sköldpa1", "Sköldpa2"}},
        {"a cut never splits a character", {"ééééééééé1", "ééééééééé2"}, {"ééééééé1", "ééééééé2"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> labels = UniqueLabels(c.names);
        EXPECT_EQ(labels, c.labels) << c.what;
        // Run on the exact cases too, so a new row whose expected labels break the general rules
        // fails even when UniqueLabels returns just those labels.
        ExpectTrustworthy(c.names, labels);
    }
}

TEST(UniqueLabels, RandomNamesAlwaysGiveTrustworthyLabels)
{
    std::mt19937 random(7);
    // Four characters and lengths from 1 to 14 make equal names, shared beginnings and trailing
    // numbers frequent. Without '~' in the alphabet, a '~' in a label can only come from
    // numbering.
    const std::string alphabet = "ab01";
    for (int round = 0; round < 500; ++round) {
        std::vector<std::string> names;
        // 2 to 13 names. The plain remainder of mt19937, whose sequence the standard fixes, gives
        // the same names on every platform, so a failing round can be repeated by its number.
        const int count = 2 + static_cast<int>(random() % 12);
        for (int k = 0; k < count; ++k) {
            std::string name;
            const int length = 1 + static_cast<int>(random() % 14);
            for (int c = 0; c < length; ++c)
                name += alphabet[random() % alphabet.size()];
            names.push_back(name);
        }
        SCOPED_TRACE(round);
        ExpectTrustworthy(names, UniqueLabels(names));
    }
}

TEST(CheckLabels, FlagsCutAndDuplicateLabels)
{
    const std::vector<LabelCheck> checks =
        CheckLabels({"BeatriceLong", "Beatrice", "Ann", "Bob", "Bob"},
                    {"Beatrice", "Beatrice", "Ann", "Bob", "Bob"});
    // The pairs are cut, then duplicate. Duplicates are judged by label and flagged on both sides:
    // Beatrice prints whole but shares its label with the cut BeatriceLong. The two Bobs are
    // duplicates without being cut.
    const std::vector<std::pair<bool, bool>> expected = {
        {true, true}, {false, true}, {false, false}, {false, true}, {false, true}};
    ASSERT_EQ(checks.size(), expected.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
        EXPECT_EQ(checks[i].cut, expected[i].first) << i;
        EXPECT_EQ(checks[i].duplicate, expected[i].second) << i;
    }
}

} // namespace
} // namespace tallymere
