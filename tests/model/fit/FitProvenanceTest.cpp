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

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

std::vector<PredictorTerm> AwkwardTerms()
{
    return {{"mass", "mass", "", 1.0 / 3.0, 2.5e-300},
            {"colour=blue, \"dark\"", "colour", "blue, \"dark\"", kNone, kNone},
            {"size (mm)", "size (mm)", "", -1e21, 0.1 + 0.2}};
}

FitProvenance AwkwardRecord()
{
    FitProvenance record;
    record.contests = "data/contests \"2024\".csv";
    record.link = LinkFunction::Probit;
    record.priorSd = 0.1 + 0.2;
    record.chains = 3;
    record.samples = 1234;
    record.warmup = 0;
    record.seed = std::numeric_limits<std::uint64_t>::max();
    record.predictors = FitProvenance::Predictors{"traits\\ä.csv", AwkwardTerms()};
    return record;
}

void ExpectSameTerms(const std::vector<PredictorTerm>& read,
                     const std::vector<PredictorTerm>& written)
{
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t k = 0; k < read.size(); ++k) {
        SCOPED_TRACE(written[k].name);
        EXPECT_EQ(read[k].name, written[k].name);
        EXPECT_EQ(read[k].column, written[k].column);
        EXPECT_EQ(read[k].level, written[k].level);
        EXPECT_EQ(read[k].IsLevel(), std::isnan(read[k].centre));
        if (!written[k].IsLevel()) {
            EXPECT_EQ(read[k].centre, written[k].centre);
            EXPECT_EQ(read[k].scale, written[k].scale);
        }
    }
}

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
    plain.focal = "Ash";
    const FitProvenance readPlain = ParseFitProvenance(FitProvenanceJson(plain));
    EXPECT_EQ(readPlain.focal, std::optional<std::string>("Ash"));
    EXPECT_FALSE(readPlain.predictors);
    EXPECT_EQ(readPlain.link, LinkFunction::Logit);
}

TEST(FitProvenance, TermsCsvReadsBackToTheSameTerms)
{
    const std::vector<PredictorTerm> terms = AwkwardTerms();
    const std::string csv = TermsCsv(terms);
    EXPECT_EQ(csv, "number,term,column,level,centre,scale\n"
                   "1,mass,mass,,0.3333333333333333,2.5e-300\n"
                   "2,\"colour=blue, \"\"dark\"\"\",colour,\"blue, \"\"dark\"\"\",,\n"
                   "3,size (mm),size (mm),,-1e+21,0.30000000000000004\n");
    ExpectSameTerms(ParseTermsCsv(csv), terms);
}

TEST(FitProvenance, DamagedFilesAreRefusedSayingWhat)
{
    const std::string good = FitProvenanceJson(AwkwardRecord());
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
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

TEST(FitProvenance, AFolderWithoutARecordHasNone)
{
    const test::TempFolder folder;
    EXPECT_FALSE(ReadFitProvenance(folder / ""));
    folder.Write("fit.json", "{}");
    try {
        ReadFitProvenance(folder / "");
        ADD_FAILURE() << "accepted";
    } catch (const Refusal& refusal) {
        EXPECT_EQ(refusal.what(), (folder / "fit.json").string() + ": \"contests\" is missing");
    }
}

} // namespace
} // namespace tallymere
