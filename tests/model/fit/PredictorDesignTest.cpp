/*
 * Checks the step that turns a split table of cells into a design for the fit: the order of the
 * individuals, the terms, the matrix of values and the text that describes each column. Tables are
 * built in memory, passed to BuildPredictorDesign with the contests' names, and the result is
 * compared with values worked out by hand or by a small scaling helper. Two orders meet here: rows
 * of the matrix follow the contests' names first, while columns and levels follow the file. The
 * last test takes one accepted table, breaks a copy of it in one way per case and compares the
 * refusal's position and wording.
 */
#include "fit/PredictorDesign.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// A table as the reader splits it: the header on line 1, one record per
// line after it.
PredictorCells Cells(std::vector<std::string> header, std::vector<std::vector<std::string>> rows)
{
    PredictorCells cells;
    cells.header = std::move(header);
    int line = 2;
    for (auto& row : rows)
        cells.records.push_back({line++, std::move(row)});
    return cells;
}

// Mean and sample sd straight from their definitions.
struct Scaling {
    double centre;
    double scale;
};

// Needs two or more values, since the sum of squares is divided by n - 1.
Scaling ScalingOf(const std::vector<double>& values)
{
    double sum = 0.0;
    for (const double v : values)
        sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0.0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    return {mean, std::sqrt(squares / static_cast<double>(values.size() - 1))};
}

TEST(PredictorDesign, CodesNumericAndTextColumnsInTheFilesOrder)
{
    // The contests name Cy, Ada, Bo in that order; Dee has no contests and
    // Eve's row comes last. In the file the colours first appear as grey,
    // then brown, then white, while the contests' order would meet brown
    // first.
    const PredictorCells cells =
        Cells({"id", "mass", "colour", "tag"}, {{"Ada", "12.5", "grey", "7"},
                                                {"Dee", "9", "brown", "x1"},
                                                {"Cy", "1.5e1", "brown", "7"},
                                                {"Bo", "11", "white", "8"},
                                                {"Eve", "10", "grey", "9"}});
    const PredictorDesign design = BuildPredictorDesign(cells, {"Cy", "Ada", "Bo"});

    // Individuals with contests keep the contests' order; the others follow in the order of their
    // rows, so Dee comes before Eve.
    EXPECT_EQ(design.names, (std::vector<std::string>{"Cy", "Ada", "Bo", "Dee", "Eve"}));
    EXPECT_EQ(design.contestIndividuals, 3);
    EXPECT_EQ(design.WithoutContests(), 2);
    // "tag" holds numbers and text: text, and named as such.
    EXPECT_EQ(design.mixedColumns, (std::vector<std::string>{"tag"}));

    // Cy's cell "1.5e1" must be read as 15. The mean is 57.5 / 5 = 11.5 and the sd sqrt(22 / 4) =
    // 2.345..., taken over all five, so individuals without contests count in the scaling too.
    const std::vector<double> mass = {15.0, 12.5, 11.0, 9.0, 10.0}; // by individual
    const Scaling scaling = ScalingOf(mass);
    // An empty level marks the numeric term. Its x stays empty as well, because its values are
    // checked against the scaling instead.
    struct Expected {
        std::string name, column, level;
        std::vector<double> x;
    };
    // The first level in the file is the reference and gets no term: grey for colour, "7" for tag.
    // An individual at the reference has 0 in all terms of that column, as Ada does in the five
    // level terms. That gives 1 + 2 + 3 = 6 terms.
    const Expected expected[] = {
        {"mass", "mass", "", {}},
        {"colour=brown", "colour", "brown", {1, 0, 0, 1, 0}},
        {"colour=white", "colour", "white", {0, 0, 1, 0, 0}},
        {"tag=x1", "tag", "x1", {0, 0, 0, 1, 0}},
        {"tag=8", "tag", "8", {0, 0, 1, 0, 0}},
        {"tag=9", "tag", "9", {0, 0, 0, 0, 1}},
    };
    // Stops the test on a wrong count, since the loop below indexes both lists by the same k.
    ASSERT_EQ(design.terms.size(), std::size(expected));
    const StrengthPredictors& x = design.predictors;
    ASSERT_EQ(x.individuals, 5);
    ASSERT_EQ(x.terms, 6);
    for (int k = 0; k < x.terms; ++k) {
        const Expected& e = expected[k];
        const PredictorTerm& term = design.terms[static_cast<std::size_t>(k)];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(term.name, e.name);
        EXPECT_EQ(term.column, e.column);
        EXPECT_EQ(term.level, e.level);
        EXPECT_EQ(term.IsLevel(), !e.level.empty());
        if (term.IsLevel()) {
            // A level term is not scaled and holds NaN for both numbers; isnan is needed because
            // NaN never compares equal.
            EXPECT_TRUE(std::isnan(term.centre) && std::isnan(term.scale));
            for (int i = 0; i < x.individuals; ++i)
                EXPECT_EQ(x.At(i, k), e.x[static_cast<std::size_t>(i)]) << "individual " << i;
            continue;
        }
        EXPECT_NEAR(term.centre, scaling.centre, 1e-12);
        EXPECT_NEAR(term.scale, scaling.scale, 1e-12);
        for (int i = 0; i < x.individuals; ++i)
            EXPECT_NEAR(x.At(i, k),
                        (mass[static_cast<std::size_t>(i)] - scaling.centre) / scaling.scale, 1e-12)
                << "individual " << i;
    }
}

// What the fit dialog lists before a fit: every column in the file's order,
// the names' column as ignored, a numeric one with the mean and sd it is
// scaled by, a categorical one with its reference level (its first in the
// file, not in the contests' order) and a note when numbers made it text.
TEST(PredictorDesign, DescribesHowEachColumnIsUsed)
{
    // Ada's row makes red the reference of colour. Going by the contests' order, Cy would come
    // first and make it blue.
    const PredictorCells cells =
        Cells({"id", "mass", "sex", "colour"}, {{"Ada", "10", "f", "red"},
                                                {"Bo", "12", "m", "7"},
                                                {"Cy", "9", "f", "blue"},
                                                {"Dee", "14", "m", "red"}});
    const PredictorDesign design = BuildPredictorDesign(cells, {"Cy", "Bo", "Ada", "Dee"});
    // mass: mean 45 / 4 = 11.25, sample sd sqrt(14.75 / 3) = 2.2174...
    const std::vector<PredictorColumnUse> uses = DescribePredictorColumns(design);
    const std::vector<std::vector<std::string>> expected = {
        {"id", "ignored", "names the individuals; not a predictor"},
        {"mass", "numeric", "centred on its mean 11.25 and scaled by its sd 2.217"},
        {"sex", "categorical", "reference level f; an effect for m against it"},
        {"colour", "categorical",
         "reference level red; an effect for each of 7, blue against it (read as text, although "
         "some cells are numbers)"},
    };
    // The loop runs over uses but also indexes expected, so the sizes must match first.
    ASSERT_EQ(uses.size(), expected.size());
    for (std::size_t c = 0; c < uses.size(); ++c) {
        EXPECT_EQ(uses[c].column, expected[c][0]);
        EXPECT_EQ(uses[c].use, expected[c][1]);
        EXPECT_EQ(uses[c].how, expected[c][2]);
    }
    // The description holds what the terms hold.
    ASSERT_EQ(design.columns.size(), 4u);
    // columns counts the names' column and terms does not, so mass is columns[1] but terms[0].
    EXPECT_EQ(design.columns[1].mean, design.terms[0].centre);
    EXPECT_EQ(design.columns[1].sd, design.terms[0].scale);
    EXPECT_EQ(design.columns[3].levels, (std::vector<std::string>{"red", "7", "blue"}));
}

// One cell that is not wholly a number turns its column into text. "12kg" fails for what follows
// the digits, and "1e400" because it is beyond the largest double, about 1.8e308. "inf", "nan" and
// "0x10" count as text too, although strtod would take them.
TEST(PredictorDesign, ANumberIsWhatTheDecimalReaderTakesWhole)
{
    struct Case {
        std::string cell;
        bool number;
    };
    const Case cases[] = {
        {"3", true},    {"-0", true},     {".5", true},    {"+2.", true},    {"1e3", true},
        {"007", true},  {"2.5E-3", true}, {"1,5", false},  {"1 000", false}, {"12kg", false},
        {"inf", false}, {"nan", false},   {"0x10", false}, {"1e400", false}, {"e5", false},
        {"-", false},   {"1e", false},
    };
    // The repeated "2" matters: a text cell gives the levels 1, 2 and itself, three for four
    // individuals. With four different levels the column would be refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // Beside "1" and "2", the cell makes a column numeric or mixed.
        const PredictorDesign design = BuildPredictorDesign(
            Cells({"id", "v"}, {{"a", "1"}, {"b", "2"}, {"c", "2"}, {"d", c.cell}}), {"a", "b"});
        ASSERT_FALSE(design.terms.empty());
        EXPECT_EQ(!design.terms.front().IsLevel(), c.number);
        EXPECT_EQ(design.mixedColumns.empty(), c.number);
    }
}

// Lines and columns count from 1; a 0 means the refusal names none, as for a short record, which
// has a line but no column.
TEST(PredictorDesign, RefusalsSayLineColumnAndReason)
{
    const PredictorCells good =
        Cells({"id", "mass", "sex"},
              {{"a", "1.5", "f"}, {"b", "2.5", "m"}, {"c", "3", "f"}, {"d", "4", "m"}});
    // "d" has no contests, so renaming its row to "b" below causes a duplicate only and not also a
    // missing row.
    const std::vector<std::string> contestNames = {"a", "b", "c"};
    struct Case {
        const char* name;
        std::function<void(PredictorCells&)> change;
        int line;
        int column;
        std::string message;
    };
    const Case cases[] = {
        {"no predictor columns",
         [](PredictorCells& t) {
             // Header and records shrink together; otherwise the records' lengths would no longer
             // match the header.
             t.header = {"id"};
             for (auto& r : t.records)
                 r.cells.resize(1);
         },
         1, 0,
         "line 1: no predictor columns: the first column names the individuals and every "
         "further column is a predictor"},
        {"unnamed predictor column", [](PredictorCells& t) { t.header[2] = ""; }, 1, 3,
         "line 1, column 3: a predictor column without a name"},
        {"column named twice", [](PredictorCells& t) { t.header[2] = "mass"; }, 1, 3,
         "line 1, column 3 (mass): the name is also that of column 2"},
        {"short record", [](PredictorCells& t) { t.records[1].cells.pop_back(); }, 3, 0,
         "line 3: 2 cells where the header has 3"},
        {"empty cell", [](PredictorCells& t) { t.records[2].cells[1] = ""; }, 4, 2,
         "line 4, column 2 (mass): a missing value (an empty cell)"},
        {"NA", [](PredictorCells& t) { t.records[3].cells[2] = "NA"; }, 5, 3,
         "line 5, column 3 (sex): a missing value (NA)"},
        {"missing name", [](PredictorCells& t) { t.records[0].cells[0] = ""; }, 2, 1,
         "line 2, column 1 (id): a missing value (an empty cell)"},
        {"name twice", [](PredictorCells& t) { t.records[3].cells[0] = "b"; }, 5, 1,
         "line 5, column 1 (id): \"b\" already has a row, on line 3"},
        {"contest individual without a row", [](PredictorCells& t) { t.records[1].cells[0] = "e"; },
         0, 1, "column 1 (id): \"b\" has contests but no row"},
        {"numeric column that does not vary",
         [](PredictorCells& t) {
             // A constant column has an sd of 0, which leaves nothing to scale by. The fault lies
             // in the whole column, so the header's line is reported.
             for (auto& r : t.records)
                 r.cells[1] = "2.0";
         },
         1, 2, "line 1, column 2 (mass): every value is the same, so it cannot predict anything"},
        {"numbers too far apart to scale",
         [](PredictorCells& t) {
             // sd = 1.15 x the largest double
             for (std::size_t r = 0; r < 4; ++r)
                 t.records[r].cells[1] = r % 2 == 0 ? "-1.79e308" : "1.79e308";
         },
         1, 2, "line 1, column 2 (mass): the values are too far apart to scale"},
        {"single level",
         [](PredictorCells& t) {
             // The only level would be the reference, leaving no term at all.
             for (auto& r : t.records)
                 r.cells[2] = "f";
         },
         1, 3, "line 1, column 3 (sex): a single level, \"f\": a text predictor needs two or more"},
        {"a level per individual",
         [](PredictorCells& t) {
             for (auto& r : t.records)
                 r.cells[2] = "tag-" + r.cells[0];
         },
         1, 3,
         "line 1, column 3 (sex): each of the 4 individuals has a level of its own, so it cannot "
         "predict anything"},
        // The first fault in the file is the one named.
        {"first of two faults",
         [](PredictorCells& t) {
             t.records[3].cells[1] = "";
             t.records[1].cells[2] = "NA";
         },
         3, 3, "line 3, column 3 (sex): a missing value (NA)"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that no change carries over to the next.
        PredictorCells cells = good;
        c.change(cells);
        try {
            BuildPredictorDesign(cells, contestNames);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PredictorTableRefusal& refusal) {
            EXPECT_EQ(refusal.Line(), c.line) << c.name;
            EXPECT_EQ(refusal.Column(), c.column) << c.name;
            // Exactly one message is expected, even where the table has two faults.
            EXPECT_EQ(refusal.Messages(), std::vector<std::string>{c.message}) << c.name;
            EXPECT_TRUE(c.message.ends_with(": " + refusal.Reason())) << c.name;
        }
    }
    // The unchanged table is accepted, with the terms mass and sex=m, so each refusal above comes
    // from its case's change.
    EXPECT_EQ(BuildPredictorDesign(good, contestNames).terms.size(), 2u);
}

} // namespace
} // namespace tallymere
