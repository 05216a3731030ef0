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
    for (std::size_t at = 0; at < text.size(); ++count)
        at += std::max<std::size_t>(1, Utf8SequenceLength(text, at));
    return count;
}

// What every labelling must give: one label per name, at most 8
// characters, all different; a name whose first 8 characters no other name
// shares keeps them.
void ExpectWellFormed(const std::vector<std::string>& names, const std::vector<std::string>& labels)
{
    ASSERT_EQ(labels.size(), names.size());
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_LE(CharacterCount(labels[i]), 8) << labels[i];
        const std::string head = FirstCharacters(names[i], 8);
        int sharing = 0;
        for (const std::string& other : names)
            sharing += FirstCharacters(other, 8) == head ? 1 : 0;
        if (sharing == 1) {
            EXPECT_EQ(labels[i], head) << names[i];
        }
    }
}

std::vector<std::string> Lizards(unsigned seed)
{
    std::vector<int> numbers;
    for (int n = 3; n <= 162; ++n)
        numbers.push_back(n);
    std::mt19937 random(seed);
    std::shuffle(numbers.begin(), numbers.end(), random);
    numbers.resize(77);
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> names;
    for (int n : numbers) {
        const std::string digits = std::to_string(n);
        names.push_back("lizard" + std::string(3 - digits.size(), '0') + digits);
    }
    return names;
}

TEST(UniqueLabels, SeventySevenLizardsKeepTheirWholeNumber)
{
    for (unsigned seed : {1U, 2U, 3U, 4U}) {
        const std::vector<std::string> names = Lizards(seed);
        const std::vector<std::string> labels = UniqueLabels(names);
        ExpectWellFormed(names, labels);
        // Every clashing name keeps its whole number; one alone in its ten
        // (lizard16x when only one of 160..162 is drawn) keeps its head.
        int clashing = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (labels[i] == names[i].substr(0, 8))
                continue;
            ++clashing;
            EXPECT_EQ(labels[i], "lizar" + names[i].substr(6)) << names[i];
        }
        EXPECT_GT(clashing, 70);
    }
}

TEST(UniqueLabels, Cases)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {"short and unique names are their own labels", {"a", "Bea", "C31"}, {"a", "Bea", "C31"}},
        {"long unique heads are cut", {"BeatriceLong", "Annabel"}, {"Beatrice", "Annabel"}},
        {"a clash takes the tail",
         {"chameleon1", "chameleon2", "gecko"},
         {"chamele1", "chamele2", "gecko"}},
        {"the tail grows until the labels differ",
         {"group-a-10", "group-a-20", "x"},
         {"group-10", "group-20", "x"}},
        {"a form may not be another name's head",
         {"lizard003", "lizard004", "lizard03x"},
         {"lizar003", "lizar004", "lizard03"}},
        {"a name of 8 keeps itself in its group",
         {"lizard00", "lizard001"},
         {"lizard00", "lizard01"}},
        {"equal names are numbered", {"Ann", "Ann", "Bob"}, {"Ann~1", "Ann~2", "Bob"}},
        {"names differing in the middle only are numbered",
         {"abcdefghXXabcdefgh", "abcdefghYYabcdefgh"},
         {"abcdef~1", "abcdef~2"}},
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
        ExpectWellFormed(c.names, labels);
    }
}

TEST(UniqueLabels, RandomNamesAlwaysGiveDistinctLabels)
{
    std::mt19937 random(7);
    const std::string alphabet = "ab";
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> names;
        const int count = 2 + static_cast<int>(random() % 12);
        for (int k = 0; k < count; ++k) {
            std::string name;
            const int length = 1 + static_cast<int>(random() % 14);
            for (int c = 0; c < length; ++c)
                name += alphabet[random() % alphabet.size()];
            names.push_back(name);
        }
        ExpectWellFormed(names, UniqueLabels(names));
    }
}

TEST(CheckLabels, FlagsCutAndDuplicateLabels)
{
    const std::vector<LabelCheck> checks =
        CheckLabels({"BeatriceLong", "Beatrice", "Ann", "Bob", "Bob"},
                    {"Beatrice", "Beatrice", "Ann", "Bob", "Bob"});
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
