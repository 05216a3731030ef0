// Stan CSV files and draws tables: warm-up, chains, the default family, and every refusal.
#include "LoadCases.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CodaLines;
using test::kStanHeader;
using test::LoadCase;

// Each row gives its name, the files with their text, the family and chains asked for, the
// expected message, then the expected columns (one list per variable) and the length of each
// chain. An empty message goes with expected draws. A refusal can stop after its message, but one
// that lists its paths at the end needs two empty lists to hold the places before them.
std::vector<LoadCase> CsvFormatCases()
{
    // The saved warm-up row traces as follows: 3 warm-up iterations thinned by 2 leave 2 saved
    // rows (3 / 2 rounded up), so the two rows of 9s go and 0.5, 1.5 stay. In the unquoted draws
    // table the chains come out in the order of their numbers, so 0.2 of chain 1 stands before 0.1
    // of chain 2. Line numbers in messages count comment lines and the header.
    return {
        // Successes: order, the default family, warm-up, chains.
        {"IndexOrderNotFileOrder",
         {{"draws.csv", "\"d[10]\",\"d[9]\",\"d[1]\"\n10,9,1\n"}},
         {},
         "",
         {{1}, {9}, {10}},
         {1}},
        {"WithoutDTheLargestFamilyThatIsNotBookkeeping",
         {{"fit.csv", "lp__,treedepth__,sigma,s.1,s.2,deviance,x__\n-1,2,0.5,0.1,0.2,30,7\n"}},
         {},
         "",
         {{0.1}, {0.2}},
         {1}},
        {"CmdStanSavedWarmupWithoutAdaptationDropsWarmupOverThin",
         {{"fixed.csv", "# num_warmup = 3\n# save_warmup = true\n# thin = 2\n" + kStanHeader +
                            "0,0,9,9\n0,0,9,9\n0,0,0.5,1.5\n"}},
         {},
         "",
         {{0.5}, {1.5}},
         {1}},
        {"DrawsTableChainColumnSplitsTheRows",
         {{"draws.csv", "\"d[1]\",\".chain\",\".iteration\"\n0.1,2,1\n0.2,1,1\n0.3,2,2\n"}},
         {"", {2}},
         "",
         {{0.1, 0.3}},
         {2}},
        {"UnquotedDrawsTableWithChainColumn",
         {{"draws.csv", "d[1],.chain\n0.1,2\n0.2,1\n"}},
         {},
         "",
         {{0.2, 0.1}},
         {1, 1}},
        // Fields as the one CSV splitter reads them: quotes taken out, so a
        // quoted comma stays inside its field.
        {"QuotedValuesAreUnquoted",
         {{"draws.csv", "\"d[1]\",\"d[2]\"\n\"0.5\",  0.25 \n\"1.5\",\"2\"\n"}},
         {},
         "",
         {{0.5, 1.5}, {0.25, 2}},
         {2}},
        {"QuotedCommaStaysInItsField",
         {{"draws.csv", "\"d[1]\",\"d[2]\"\n\"1,5\",2\n"}},
         {},
         "Line 2 of \"draws.csv\": \"1,5\" is not a number."},
        // Refusals of Stan CSV files and draws tables.
        {"StanRowCutShort",
         {{"chain1.csv", kStanHeader + "-1,0.9,0.1,0.2\n-1,0.9,0.3\n"}},
         {},
         "Line 3 of \"chain1.csv\": 3 values; the header names 4 columns."},
        {"StanNotANumberInTheChosenFamily",
         {{"chain1.csv", "# comment\n" + kStanHeader + "-1,0.9,0.1,nan\n"}},
         {},
         "Line 3 of \"chain1.csv\": \"nan\" is not a number."},
        {"StanFilesWithDifferentColumns",
         {{"chain1.csv", kStanHeader + "-1,0.9,0.1,0.2\n"},
          {"chain2.csv", "lp__,accept_stat__,d.1,d.3\n-1,0.9,0.1,0.2\n"}},
         {},
         "The columns of \"chain2.csv\" differ from those of \"chain1.csv\": column \"d.2\" is "
         "named \"d.3\".",
         {},
         {},
         {"chain1.csv", "chain2.csv"}},
        {"DrawsTableBadChainNumber",
         {{"draws.csv", "\"d[1]\",\".chain\"\n0.1,1\n0.2,x\n"}},
         {},
         "Line 3 of \"draws.csv\": the .chain column holds \"x\", not a chain number."},
        {"DrawsTableNotANumber",
         {{"draws.csv", "\"\",\"d[1]\"\n\"1\",0.1\n\"2\",NA\n"}},
         {},
         "Line 3 of \"draws.csv\": \"NA\" is not a number."},
    };
}

class CsvFormatCasesTest : public testing::TestWithParam<LoadCase>
{
};

// A row passes or fails as a whole in ExpectLoad, so a new case needs only a new row above.
TEST_P(CsvFormatCasesTest, LoadsOrRefusesWithItsMessage)
{
    test::ExpectLoad(GetParam());
}

// GoogleTest evaluates the generator when it is initialised, after main has started, so the
// namespace-scope strings that the rows are built from are already constructed.
INSTANTIATE_TEST_SUITE_P(Cases, CsvFormatCasesTest, testing::ValuesIn(CsvFormatCases()),
                         [](const testing::TestParamInfo<LoadCase>& row) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // wants each name once in the suite, which is why the rows have names
                             // without blanks.
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace tallymere
