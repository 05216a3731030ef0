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
using test::LoadCase;

const std::string kIndex = "d[1] 1 2\nd[2] 3 4\ndeviance 5 6\n";
const std::string kChain1 = CodaLines({"0.1", "0.2", "1.1", "1.2", "90", "91"});
const std::string kChain2 = CodaLines({"0.3", "0.4", "1.3", "1.4", "92", "93"});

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
         "There is no chain file \"CODAchain1.txt\" beside \"CODAindex.txt\"."},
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

class IndexSetCasesTest : public testing::TestWithParam<LoadCase>
{
};

TEST_P(IndexSetCasesTest, LoadsOrRefusesWithItsMessage)
{
    test::ExpectLoad(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexSetCasesTest, testing::ValuesIn(IndexSetCases()),
                         [](const testing::TestParamInfo<LoadCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace tallymere
