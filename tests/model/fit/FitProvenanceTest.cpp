// A fit's record of itself, fit.json and terms.csv: what is written reads
// back to the same settings and terms, and a damaged file is refused
// saying what is wrong.
#include "fit/FitProvenance.h"

#include "MiniJson.h"
#include "TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// Marks the centre and scale of a level term as absent. NaN is unequal even to itself, so such
// values have to be tested with IsLevel or std::isnan, not with ==.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Terms that strain both formats: a level with a comma and quotes, a name with a space and
// brackets, and doubles that need up to 17 digits, such as 0.1 + 0.2, which is
// 0.30000000000000004.
std::vector<PredictorTerm> AwkwardTerms()
{
    return {{"mass", "mass", "", 1.0 / 3.0, 2.5e-300},
            {"colour=blue, \"dark\"", "colour", "blue, \"dark\"", kNone, kNone},
            {"size (mm)", "size (mm)", "", -1e21, 0.1 + 0.2}};
}

// The tests of damaged files replace pieces of this record's JSON by their exact text, so a value
// changed here must be changed in those cases as well. The focal name is left unset and comes out
// as null.
FitProvenance AwkwardRecord()
{
    FitProvenance record;
    record.contests = "data/contests \"2024\".csv";
    record.link = LinkFunction::Probit;
    record.priorSd = 0.1 + 0.2;
    record.chains = 3;
    record.samples = 1234;
    record.warmup = 0;
    // 2^64 - 1 is far beyond the 2^53 up to which a double holds every whole number, so it
    // survives only if the seed never passes through a double.
    record.seed = std::numeric_limits<std::uint64_t>::max();
    record.predictors = FitProvenance::Predictors{"traits\\ä.csv", AwkwardTerms()};
    return record;
}

// Compares exactly, without a tolerance, since the written digits must give back the same doubles.
// A failed size check leaves only this helper; the calling test goes on.
void ExpectSameTerms(const std::vector<PredictorTerm>& read,
                     const std::vector<PredictorTerm>& written)
{
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t k = 0; k < read.size(); ++k) {
        SCOPED_TRACE(written[k].name);
        EXPECT_EQ(read[k].name, written[k].name);
        EXPECT_EQ(read[k].column, written[k].column);
        EXPECT_EQ(read[k].level, written[k].level);
        // A level term must come back with NaN as its centre and any other term with a number, so
        // a null cannot turn into 0 unnoticed.
        EXPECT_EQ(read[k].IsLevel(), std::isnan(read[k].centre));
        // Skipped for level terms, whose NaN would fail any equality check.
        if (!written[k].IsLevel()) {
            EXPECT_EQ(read[k].centre, written[k].centre);
            EXPECT_EQ(read[k].scale, written[k].scale);
        }
    }
}

// The text is first read by the tests' own JSON reader and only then by ParseFitProvenance. A
// mistake shared by the writer and its parser would cancel out in a round trip alone.
TEST(FitProvenance, JsonReadsBackToTheSameRecord)
{
    const FitProvenance written = AwkwardRecord();
    const std::string json = FitProvenanceJson(written);
    // Well-formed JSON with the documented names, the seed as text.
    const test::Json parsed = test::JsonReader::Parse(json);
    EXPECT_EQ(parsed["seed"].text, "18446744073709551615");
    EXPECT_EQ(parsed["link"].text, "probit");
    EXPECT_TRUE(parsed["focal"].IsNull());
    EXPECT_TRUE(parsed["predictors"]["terms"][1]["centre"].IsNull());
    // Terms are numbered from 1 in the file, so the one at index 2 carries 3.
    EXPECT_EQ(parsed["predictors"]["terms"][2]["number"].number, 3.0);

    const FitProvenance read = ParseFitProvenance(json);
    EXPECT_EQ(read.contests, written.contests);
    EXPECT_EQ(read.link, LinkFunction::Probit);
    EXPECT_EQ(read.priorSd, written.priorSd);
    EXPECT_EQ(read.chains, 3);
    EXPECT_EQ(read.samples, 1234);
    EXPECT_EQ(read.warmup, 0);
    EXPECT_EQ(read.seed, written.seed);
    EXPECT_FALSE(read.focal);
    ASSERT_TRUE(read.predictors);
    EXPECT_EQ(read.predictors->file, written.predictors->file);
    ExpectSameTerms(read.predictors->terms, written.predictors->terms);

    // The plain model: a focal name, no predictors.
    FitProvenance plain;
    // Everything else keeps its default, which is why the link is expected to read back as logit.
    plain.focal = "Ash";
    const FitProvenance readPlain = ParseFitProvenance(FitProvenanceJson(plain));
    EXPECT_EQ(readPlain.focal, std::optional<std::string>("Ash"));
    EXPECT_FALSE(readPlain.predictors);
    EXPECT_EQ(readPlain.link, LinkFunction::Logit);
}

// The whole text is compared, so this also pins the member order, the line breaks and the defaults
// of FitProvenance: changing any of them fails here.
TEST(FitProvenance, AStaticFitsRecordHasNoDynamicMember)
{
    FitProvenance record;
    record.contests = "contests.csv";
    record.seed = 12345;
    EXPECT_EQ(FitProvenanceJson(record),
              "{\"contests\": \"contests.csv\",\n \"link\": \"logit\", \"prior_sd\": 1.5,\n"
              " \"chains\": 4, \"samples\": 5000, \"warmup\": 1000, \"seed\": \"12345\",\n"
              " \"focal\": null,\n \"predictors\": null}\n");
    EXPECT_FALSE(ParseFitProvenance(FitProvenanceJson(record)).dynamic);
}

TEST(FitProvenance, ADynamicFitsMemberReadsBack)
{
    // Named units are written as words, and a period of plain days as a bare number: {Days, 10}
    // gives 10, while {Week, 7} gives "week" and not 7.
    const struct {
        PeriodLength period;
        std::optional<std::string> presence;
        const char* json; // the member as written
    } cases[] = {
        {{PeriodUnit::Month, 1},
         "stays \"2024\".csv",
         "{\"period\": \"month\", \"tau_sd\": 0.25, \"presence\": \"stays \\\"2024\\\".csv\", "
         "\"periods\": 7}"},
        {{PeriodUnit::Week, 7},
         std::nullopt,
         "{\"period\": \"week\", \"tau_sd\": 0.25, \"presence\": null, \"periods\": 7}"},
        {{PeriodUnit::Days, 10},
         std::nullopt,
         "{\"period\": 10, \"tau_sd\": 0.25, \"presence\": null, \"periods\": 7}"},
    };
    for (const auto& c : cases) {
        FitProvenance record = AwkwardRecord();
        record.dynamic = FitProvenance::Dynamic{c.period, 0.25, c.presence, 7};
        const std::string json = FitProvenanceJson(record);
        // The static record's text, then the member last.
        const std::string plain = FitProvenanceJson(AwkwardRecord());
        // The static text ends in a closing brace and a newline. Those two characters are cut off,
        // the member is appended, and both are put back.
        EXPECT_EQ(json, plain.substr(0, plain.size() - 2) + ",\n \"dynamic\": " + c.json + "}\n");
        const std::optional<FitProvenance::Dynamic> read = ParseFitProvenance(json).dynamic;
        ASSERT_TRUE(read) << c.json;
        EXPECT_EQ(read->period.unit, c.period.unit) << c.json;
        // Comparing the texts covers the count as well as the unit, so 10 days read back as 11
        // would fail.
        EXPECT_EQ(PeriodLengthText(read->period), PeriodLengthText(c.period));
        EXPECT_EQ(read->tauSd, 0.25);
        EXPECT_EQ(read->presence, c.presence);
        EXPECT_EQ(read->periods, 7);
    }
}

TEST(FitProvenance, ADamagedDynamicMemberIsRefusedNamingWhat)
{
    FitProvenance record;
    record.dynamic = FitProvenance::Dynamic{{PeriodUnit::Month, 1}, 1.0, std::nullopt, 3};
    const std::string good = FitProvenanceJson(record);
    // Changes the first match only. The piece sought must occur in the good text: otherwise find
    // gives npos and replace throws std::out_of_range, which ends the test before any case runs.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Shared by the five cases with a bad period. A quoted "14" is refused although a bare number
    // of days is valid, and so is 1e300, which is whole but far too large for a count of days.
    const char* const kPeriodWhy =
        "\"period\" is neither day, week, month, year nor a whole number of days";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {replaced("\"month\"", "\"fortnight\""), kPeriodWhy},
        {replaced("\"month\"", "\"14\""), kPeriodWhy},
        {replaced("\"month\"", "0"), kPeriodWhy},
        {replaced("\"month\"", "2.5"), kPeriodWhy},
        {replaced("\"month\"", "1e300"), kPeriodWhy},
        {replaced("\"period\": \"month\", ", ""), "\"period\" is missing"},
        {replaced("\"tau_sd\": 1", "\"tau_sd\": 0"), "\"tau_sd\" is not positive"},
        {replaced("\"presence\": null", "\"presence\": 3"), "\"presence\" is not text"},
        {replaced("\"periods\": 3", "\"periods\": 0"),
         "\"periods\" is not a whole number of at least 1"},
        {replaced("{\"period\": \"month\", \"tau_sd\": 1, \"presence\": null, \"periods\": 3}",
                  "[]"),
         "\"dynamic\" is neither an object nor null"},
    };
    // ADD_FAILURE does not leave the loop, so one text wrongly accepted does not hide the cases
    // after it.
    for (const auto& c : cases) {
        try {
            ParseFitProvenance(c.text);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.what(), c.message);
        }
    }
}

TEST(FitProvenance, TermsCsvReadsBackToTheSameTerms)
{
    const std::vector<PredictorTerm> terms = AwkwardTerms();
    const std::string csv = TermsCsv(terms);
    // The second row ends in two empty cells, the missing centre and scale of a level term. In the
    // other rows the level is the empty cell.
    EXPECT_EQ(csv, "number,term,column,level,centre,scale\n"
                   "1,mass,mass,,0.3333333333333333,2.5e-300\n"
                   "2,\"colour=blue, \"\"dark\"\"\",colour,\"blue, \"\"dark\"\"\",,\n"
                   "3,size (mm),size (mm),,-1e+21,0.30000000000000004\n");
    ExpectSameTerms(ParseTermsCsv(csv), terms);
}

// Each case spoils one thing in an otherwise good text and expects the full message, so rewording
// a message means changing it here too.
TEST(FitProvenance, DamagedFilesAreRefusedSayingWhat)
{
    const std::string good = FitProvenanceJson(AwkwardRecord());
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Several cases sit right at a limit: the seed 18446744073709551616 is one more than the
    // largest allowed, and a warm-up of -1 is one below the 0 that the good record itself uses.
    const struct {
        std::string text;
        std::string message;
    } jsonCases[] = {
        {"[]", "the record is not a JSON object"},
        {"{", "byte 1: the text ends where a value or a mark should follow"},
        {replaced("\"link\"", "\"lnk\""), "\"link\" is missing"},
        {replaced("\"probit\"", "\"cauchit\""), "\"link\" is neither \"logit\" nor \"probit\""},
        {replaced("\"chains\": 3", "\"chains\": 2.5"),
         "\"chains\" is not a whole number of at least 1"},
        {replaced("\"warmup\": 0", "\"warmup\": -1"),
         "\"warmup\" is not a whole number of at least 0"},
        {replaced("\"18446744073709551615\"", "\"18446744073709551616\""),
         "\"seed\" is not a whole number below 2^64"},
        {replaced("\"seed\": \"18446744073709551615\"", "\"seed\": 5"), "\"seed\" is not text"},
        {replaced("\"prior_sd\": 0.30000000000000004", "\"prior_sd\": 0"),
         "\"prior_sd\" is not positive"},
        {replaced("\"number\": 2", "\"number\": 3"), "\"number\" of term 2 is out of order"},
        {replaced("\"scale\": 2.5e-300", "\"scale\": -1"), "\"scale\" of term 1 is not positive"},
        {replaced("\"terms\": [", "\"terms\": [7, "),
         "\"terms\" holds an item that is not an object"},
    };
    for (const auto& c : jsonCases) {
        try {
            ParseFitProvenance(c.text);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.what(), c.message);
        }
    }
    const struct {
        std::string text;
        std::string message;
    } csvCases[] = {
        {"", "line 1: the file is empty"},
        {"number,term,column,level,centre\n",
         "line 1: the header is not number,term,column,level,centre,scale"},
        {"number,term,column,level,centre,scale\n1,a,a,,0\n", "line 2: 5 cells where there are 6"},
        {"number,term,column,level,centre,scale\n2,a,a,,0,1\n",
         "line 2: the number \"2\" where 1 comes next"},
        {"number,term,column,level,centre,scale\n1,a,a,,x,1\n",
         "line 2: the centre \"x\" is not a finite number"},
        {"number,term,column,level,centre,scale\n1,a,a,,0,0\n",
         "line 2: the scale is not positive"},
        {"number,term,column,level,centre,scale\n1,a=b,a,b,0,\n",
         "line 2: a level term with a centre or a scale"},
    };
    for (const auto& c : csvCases) {
        try {
            ParseTermsCsv(c.text);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.what(), c.message);
        }
    }
}

// A missing fit.json is a normal answer, an empty optional, while one that is there but incomplete
// is refused.
TEST(FitProvenance, AFolderWithoutARecordHasNone)
{
    // Joining an empty name gives the path of the folder itself.
    const test::TempFolder folder;
    EXPECT_FALSE(ReadFitProvenance(folder / ""));
    // An object without members passes the check for a JSON object and fails at the first member
    // looked for, contests.
    folder.Write("fit.json", "{}");
    try {
        ReadFitProvenance(folder / "");
        ADD_FAILURE() << "accepted";
    } catch (const Refusal& refusal) {
        // The reader puts the file's path before the parser's own message, which by itself does
        // not say which file is meant.
        EXPECT_EQ(refusal.what(), (folder / "fit.json").string() + ": \"contests\" is missing");
    }
}

} // namespace
} // namespace tallymere
