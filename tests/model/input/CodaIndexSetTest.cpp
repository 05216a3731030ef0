// A CODA index with its chain files: the choice of family and chains, and every refusal of the set.
#include "LoadCases.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CodaLines;
using test::Columns;
using test::LoadCase;

const std::string kIndex = "d[1] 1 2\nd[2] 3 4\ndeviance 5 6\n";
// Six values, exactly as many as the last range of kIndex reaches. The size of a value tells its
// variable, 0.x for d[1], 1.x for d[2] and the nineties for deviance, so a value taken from a
// wrong line shows in the expected columns.
const std::string kChain1 = CodaLines({"0.1", "0.2", "1.1", "1.2", "90", "91"});
// Shares no value with kChain1, so the order of the chains can be seen: chain 1 before chain 2
// gives d[1] as 0.1, 0.2, 0.3, 0.4, and the reverse gives 0.3, 0.4, 0.1, 0.2.
const std::string kChain2 = CodaLines({"0.3", "0.4", "1.3", "1.4", "92", "93"});

// A row is filled by position: test name, files to write, choice of family and chains, expected
// message, expected columns, and the number of values each chain gives. An empty message marks a
// success; a refusal stops at its message, and its columns stay empty. A column holds one variable
// with the chains joined end to end.
std::vector<LoadCase> IndexSetCases()
{
    return {
        // Successes: choice of family and chains, order.
        {"IndexSetWithPrefixedStem",
         {{"runCODAindex.txt", kIndex},
          {"runCODAchain1.txt", kChain1},
          {"runCODAchain2.txt", kChain2}},
         {},
         "",
         {{0.1, 0.2, 0.3, 0.4}, {1.1, 1.2, 1.3, 1.4}},
         {2, 2}},
        {"ChainsChosenInTheOrderGiven",
         {{"CODAindex.txt", kIndex}, {"CODAchain1.txt", kChain1}, {"CODAchain2.txt", kChain2}},
         {"", {2, 1}},
         "",
         {{0.3, 0.4, 0.1, 0.2}, {1.3, 1.4, 1.1, 1.2}},
         {2, 2}},
        {"FamilyChosenByName",
         {{"CODAindex.txt", kIndex}, {"CODAchain1.txt", kChain1}, {"CODAchain2.txt", kChain2}},
         {"deviance", {1}},
         "",
         {{90, 91}},
         {2}},
        {"BadValueOutsideTheChosenFamilyDoesNoHarm",
         {{"CODAindex.txt", kIndex},
          {"CODAchain1.txt", CodaLines({"0.1", "0.2", "1.1", "1.2", "NA", "91"})}},
         {},
         "",
         {{0.1, 0.2}, {1.1, 1.2}},
         {2}},
        {"IterationNumbersNeedNotBeConsecutive",
         {{"CODAindex.txt", "d[1] 1 2\nd[2] 3 4\n"},
          {"CODAchain1.txt", "1001 0.1\n1011 0.2\n1001 1.1\n1011 1.2\n"}},
         {},
         "",
         {{0.1, 0.2}, {1.1, 1.2}},
         {2}},
        // Refusals of a CODA index set.
        {"GapInChainNumbers",
         {{"CODAindex.txt", kIndex},
          {"CODAchain1.txt", kChain1},
          {"CODAchain2.txt", kChain2},
          {"CODAchain4.txt", kChain2}},
         {},
         "Chain file \"CODAchain3.txt\" is missing; \"CODAchain4.txt\" is there."},
        {"NoChainFile",
         {{"CODAindex.txt", kIndex}},
         {},
         "There is no chain file beside \"CODAindex.txt\"; looked for \"CODAchain1.txt\" and "
         "\"CODA-chain1.coda\"."},
        {"ChainShorterThanTheIndexSays",
         {{"CODAindex.txt", kIndex},
          {"CODAchain1.txt", kChain1},
          {"CODAchain2.txt", CodaLines({"0.3", "0.4", "1.3", "1.4", "92"})}},
         {},
         "\"CODAchain2.txt\" ends at line 5; line 3 of \"CODAindex.txt\" needs lines 5 to 6 for "
         "\"deviance\"."},
        {"LastBeforeFirst",
         {{"CODAindex.txt", "d[1] 1 2\nd[2] 4 3\n"}, {"CODAchain1.txt", kChain1}},
         {},
         "Line 2 of \"CODAindex.txt\": the last line, 3, comes before the first, 4."},
        {"OverlappingRanges",
         {{"CODAindex.txt", "d[1] 1 3\nd[2] 3 5\n"}, {"CODAchain1.txt", kChain1}},
         {},
         "Line 2 of \"CODAindex.txt\": lines 3 to 5 of \"d[2]\" overlap lines 1 to 3 of "
         "\"d[1]\"."},
        {"FamilyMembersOfDifferentLengths",
         {{"CODAindex.txt", "d[1] 1 3\nd[2] 4 5\n"}, {"CODAchain1.txt", kChain1}},
         {},
         "Line 2 of \"CODAindex.txt\": \"d[2]\" has 2 values; \"d[1]\" has 3."},
        {"IndexLineWithoutLineNumbers",
         {{"CODAindex.txt", "d[1] 1 2\nd[2] 3\n"}, {"CODAchain1.txt", kChain1}},
         {},
         "Line 2 of \"CODAindex.txt\": expected a name and two line numbers."},
        {"NotANumberInTheChosenFamily",
         {{"CODAindex.txt", kIndex},
          {"CODAchain1.txt", CodaLines({"0.1", "0.2", "NA", "1.2", "90", "91"})}},
         {},
         "Line 3 of \"CODAchain1.txt\": \"NA\" is not a number."},
        {"ChainLineWithoutAValue",
         {{"CODAindex.txt", kIndex},
          {"CODAchain1.txt", "1 0.1\n2\n" + CodaLines({"1", "2", "3", "4"}, 3)}},
         {},
         "Line 2 of \"CODAchain1.txt\": there is no value after the iteration number."},
    };
}

// Index sets under names of the user's own: chosen together, the index is
// told by its lines and the other files are its chains, in the order of the
// numbers in their names; chosen alone, the index finds its chains by the
// names samplers give them.
const Columns kBothChains = {{0.1, 0.2, 0.3, 0.4}, {1.1, 1.2, 1.3, 1.4}};

// These rows use one more field, the names of the files chosen together, in the order of choosing.
// Rows that leave it out put the index first among their files and load it alone.
std::vector<LoadCase> NamedSetCases()
{
    // Three cases share this folder and differ in what is chosen: all three files, the index with
    // chain 2 only, or the index alone.
    const std::vector<std::pair<std::string, std::string>> jags = {
        {"jags30.index", kIndex}, {"jags30-chain1.coda", kChain1}, {"jags30-chain2.coda", kChain2}};
    // When chains are chosen by hand, the numbers in their names decide the order: run30-10.out is
    // given first, yet run30-2.out supplies the first two values of each column. Files that were
    // not chosen stay out, so the index with chain 2 alone gives two values per column. A refusal
    // that also lists chosen files needs two empty braces before them, for the columns and chain
    // lengths it does not have.
    return {
        {"ChosenTogetherInChainOrder",
         jags,
         {},
         "",
         kBothChains,
         {2, 2},
         {"jags30-chain2.coda", "jags30.index", "jags30-chain1.coda"}},
        // 2 before 10, though "10" sorts first as text; the run's 30 is not a chain number.
        {"ChainNumbersCompareAsNumbers",
         {{"run30.ind", kIndex}, {"run30-10.out", kChain2}, {"run30-2.out", kChain1}},
         {},
         "",
         kBothChains,
         {2, 2},
         {"run30-10.out", "run30.ind", "run30-2.out"}},
        {"ChainsWithoutNumbersInTheOrderGiven",
         {{"run.index", kIndex}, {"second.coda", kChain2}, {"first.coda", kChain1}},
         {},
         "",
         {{0.3, 0.4, 0.1, 0.2}, {1.3, 1.4, 1.1, 1.2}},
         {2, 2},
         {"second.coda", "run.index", "first.coda"}},
        {"ChosenChainsAloneAreRead",
         jags,
         {},
         "",
         {{0.3, 0.4}, {1.3, 1.4}},
         {2},
         {"jags30.index", "jags30-chain2.coda"}},
        {"IndexAloneFindsStemDashChain", jags, {}, "", kBothChains, {2, 2}},
        {"IndexAloneFindsStemChain",
         {{"runindex.txt", kIndex}, {"runchain2.txt", kChain2}, {"runchain1.txt", kChain1}},
         {},
         "",
         kBothChains,
         {2, 2}},
        {"IndexAloneFindsStemChainWithItsExtension",
         {{"run.ind", kIndex}, {"runchain1.ind", kChain1}},
         {},
         "",
         {{0.1, 0.2}, {1.1, 1.2}},
         {2}},
        {"RenamedIndexFindsCODAchainFiles",
         {{"mine.index", kIndex}, {"CODAchain1.txt", kChain1}},
         {},
         "",
         {{0.1, 0.2}, {1.1, 1.2}},
         {2}},
        // Without its index a chain file is one plain CODA file, as it always
        // was: two blocks of two, where the index would take one line of each.
        {"ChainFileAloneIsAPlainCodaFile",
         {{"jags30.index", "d[1] 1 1\nd[2] 3 3\n"},
          {"jags30-chain1.coda", CodaLines({"0.1", "0.2"}) + CodaLines({"1.1", "1.2"})}},
         {},
         "",
         {{0.1, 0.2}, {1.1, 1.2}},
         {2},
         {"jags30-chain1.coda"}},
        {"IndexAloneWithoutChains",
         {{"jags30.index", kIndex}, {"jags30.coda", kChain1}},
         {},
         "There is no chain file beside \"jags30.index\"; looked for \"jags30chain1.index\", "
         "\"jags30-chain1.coda\", \"jags30chain1.txt\" and \"CODAchain1.txt\"."},
        {"GapInChainNumbersUnderTheFoundName",
         {{"jags30.index", kIndex},
          {"jags30-chain1.coda", kChain1},
          {"jags30-chain3.coda", kChain2}},
         {},
         "Chain file \"jags30-chain2.coda\" is missing; \"jags30-chain3.coda\" is there."},
        {"ChosenChainRefusedAsAnyChainFile",
         {{"jags30.index", kIndex},
          {"jags30-chain1.coda", CodaLines({"0.1", "0.2", "NA", "1.2", "90", "91"})}},
         {},
         "Line 3 of \"jags30-chain1.coda\": \"NA\" is not a number.",
         {},
         {},
         {"jags30.index", "jags30-chain1.coda"}},
        {"IndexWithAFileOfAnotherKind",
         {{"jags30.index", kIndex}, {"chain1.csv", "lp__,d.1\n-1,0.5\n"}},
         {},
         "\"jags30.index\" is part of a CODA index set but \"chain1.csv\" is a Stan CSV file; "
         "load files of one kind together.",
         {},
         {},
         {"jags30.index", "chain1.csv"}},
    };
}

// Adds nothing to the base; its own type is what lets one test body be instantiated with both
// tables.
class IndexSetCasesTest : public testing::TestWithParam<LoadCase>
{
};

// Successes and refusals run through the same body, since the row itself says which of the two is
// expected.
TEST_P(IndexSetCasesTest, LoadsOrRefusesWithItsMessage)
{
    test::ExpectLoad(GetParam());
}

// Names each test after its row. GoogleTest accepts only letters, digits and underscores here and
// wants no name twice within one instantiation, so a new row needs a name that keeps to this.
const auto kCaseName = [](const testing::TestParamInfo<LoadCase>& row) {
    return std::string(row.param.name);
};
// The prefix becomes part of the full test name, as in
// Cases/IndexSetCasesTest.LoadsOrRefusesWithItsMessage/NoChainFile, which is what a test filter
// has to match.
INSTANTIATE_TEST_SUITE_P(Cases, IndexSetCasesTest, testing::ValuesIn(IndexSetCases()), kCaseName);
// A prefix of its own keeps these tests apart from the first table's, so a case name has to be
// unique only within its own table.
INSTANTIATE_TEST_SUITE_P(NamedSets, IndexSetCasesTest, testing::ValuesIn(NamedSetCases()),
                         kCaseName);

} // namespace
} // namespace tallymere
