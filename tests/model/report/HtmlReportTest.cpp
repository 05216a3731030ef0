/*
 * Checks the HTML report by parsing it back and comparing it with figures worked out separately.
 * Many tests share one report of a small fit, made on first use and then only read; they recompute
 * the measures, write them with the command line's CSV formatters and compare that text with the
 * cells' titles, which hold the exact values behind the rounded text shown. Others fit dated and
 * undated contests, or build a workspace or a ranked result by hand and render a single section.
 * The expectations rest on the fit's fixed seed, draw counts and randomizations.
 */
#include "report/HtmlReport.h"

#include "FitFixtures.h"
#include "MiniCsv.h"
#include "MiniHtml.h"
#include "ModelFixtures.h"
#include "ResultBuilders.h"
#include "TempFolder.h"
#include "analysis/Convergence.h"
#include "analysis/Strengths.h"
#include "analysis/TableFormats.h"
#include "common/MeasureGlossary.h"
#include "fit/EffectsFormats.h"
#include "hierarchy/DirectionalConsistency.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/HierarchyShape.h"
#include "hierarchy/IsiOrder.h"
#include "hierarchy/SteepnessFormats.h"
#include "hierarchy/WinMatrix.h"
#include "report/HeatScale.h"
#include "report/HtmlWriter.h"
#include "report/ReportFile.h"
#include "report/ReportSections.h"
#include "timeline/EloFormats.h"
#include "timeline/Presence.h"
#include "workspace/Loading.h"
#include "workspace/SettingsState.h"
#include "workspace/WorkspaceLink.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <regex>

namespace tallymere
{
namespace
{

using test::CsvRows;
using test::MiniHtmlDocument;
using test::MiniTable;
using test::ParseCsv;
using test::ParseMiniHtml;

// A user's names with every character HTML gives meaning to.
const std::string kTrickyName = "Ash <script>alert(1)</script> & \"Birch\" 'C'";

// Five individuals with few contests: many orderings (more than the 31 the
// report lists), a trait for the regression, and a name to escape.
constexpr const char* kContestRows = "winner,loser,count\n"
                                     "Ash <script>alert(1)</script> & \"Birch\" 'C',Elm,2\n"
                                     "Elm,Fir,1\n"
                                     "Fir,Gum,1\n"
                                     "Gum,Hazel,1\n"
                                     "Hazel,Elm,1\n";
// The name with quotes is a quoted field here, its inner quotes doubled as CSV asks. Read back, it
// has to equal the winner in kContestRows, where the field does not start with a quote and so
// needs none of this, or the trait would belong to nobody.
constexpr const char* kTraits = "name,mass\n"
                                "\"Ash <script>alert(1)</script> & \"\"Birch\"\" 'C'\",3.5\n"
                                "Elm,2.0\n"
                                "Fir,2.2\n"
                                "Gum,1.1\n"
                                "Hazel,0.7\n";

// One fit with what was made from it. `doc` is parsed from `html`, so the two describe the same
// report, and `options` are kept so that a test can gather the same data again.
struct Report {
    WorkspacePtr workspace;
    std::shared_ptr<const AnalysisResult> result;
    ReportOptions options;
    std::string html;
    MiniHtmlDocument doc;
    std::string folder; // where the fit's files were
};

// A fit with predictors of the table above, analysed as the Settings have
// it right after the fit, and its report.
const Report& FittedReport()
{
    // A function's static is set up once, on the first call, so the tests that use it pay for a
    // single fit. They share the object and get it as const; a test that needs other values
    // gathers its own ReportData.
    static const Report report = [] {
        test::TempFolder folder;
        const auto contests = folder.Write("contests.csv", kContestRows);
        const auto traits = folder.Write("traits.csv", kTraits);
        // 300 kept draws, 100 warm-up sweeps and seed 11. The methods and glance tests look for
        // these numbers, and for the 600 draws that two chains make, in the report's text.
        Outcome<WorkspacePtr> fit = FitContests(
            ReadContestTableFile(contests), test::QuickFitSettings(std::nullopt, {300, 100, 11}),
            FitFiles{contests, traits});
        // ASSERT_TRUE cannot stand here: it returns without a value, and the lambda has to return
        // a Report.
        EXPECT_TRUE(fit.Done());
        Report r;
        // Kept so that NamesTheFilesButNoFolderOfTheMachine can look for it in the report.
        r.folder = contests.parent_path().string();
        r.workspace = *fit.value;
        SettingsState state;
        SetNames(state, r.workspace->names);
        r.result = Analyze(r.workspace->samples, CopyAnalysisSettings(state));
        // Tests that recompute the hierarchy measures must use the same 200 randomizations and the
        // fit's seed, or their p-values and expected values would not be the report's.
        r.options.randomizations = 200;
        r.html = HtmlReport(GatherReportData(r.workspace, r.result, r.options));
        r.doc = ParseMiniHtml(r.html);
        return r;
    }();
    return report;
}

// The table whose header starts with `first`, or null.
const MiniTable* TableStartingWith(const MiniHtmlDocument& doc, const std::string& first)
{
    // The first match wins, in document order. The pointer is into `doc`, which must outlive it.
    for (const MiniTable& table : doc.tables)
        if (!table.header.empty() && table.header.front() == first)
            return &table;
    return nullptr;
}

// Where each figure of a shown table comes from: the shown column's header
// and the CSV column it shows.
struct ExpectedTable {
    // The shown table's first header, which is how the table is found; several tables can share
    // it.
    std::string firstHeader;
    std::string csv;
    std::vector<std::pair<std::string, std::string>> columns; // shown, CSV
    // Counted without the header. It may be less than the CSV has, as for the orderings, of which
    // the report lists 31.
    std::size_t rows;                                         // rows shown
    // Zero takes the first such table. With 2, the ranks are the third table that starts with
    // "Individual".
    std::size_t skip = 0; // tables with the same first header before it
};

// The index of `name` in `header`. A missing name is a non-fatal failure and gives header.size(),
// one past the last column, which at() in ExpectTableShowsCsv turns into an exception and not a
// stray read.
std::size_t ColumnNamed(const std::vector<std::string>& header, const std::string& name)
{
    const auto at = std::find(header.begin(), header.end(), name);
    EXPECT_NE(at, header.end()) << name;
    return static_cast<std::size_t>(at - header.begin());
}

// `csv` without its first record (the steepness row before the win sums).
std::string WithoutFirstRecord(const std::string& csv)
{
    // Cuts from after the first line end to after the second: "h\na\nb\n" becomes "h\nb\n". The
    // first record must end with a newline and hold none inside a quoted field.
    const std::size_t header = csv.find('\n');
    return csv.substr(0, header + 1) + csv.substr(csv.find('\n', header + 1) + 1);
}

// Finds the shown table by its first header and `skip`, then compares the named columns row by
// row. A failed ASSERT leaves only this function, so the caller goes on with its next table.
void ExpectTableShowsCsv(const MiniHtmlDocument& doc, const ExpectedTable& expected)
{
    // The start of the CSV tells apart the tables that share a first header.
    SCOPED_TRACE(expected.firstHeader + " / " + expected.csv.substr(0, 40));
    std::vector<const MiniTable*> candidates;
    for (const MiniTable& table : doc.tables)
        if (!table.header.empty() && table.header.front() == expected.firstHeader)
            candidates.push_back(&table);
    // Guards the index on the next line: with skip 2 there must be at least three candidates.
    ASSERT_GT(candidates.size(), expected.skip);
    const MiniTable& table = *candidates[expected.skip];
    EXPECT_TRUE(table.hasHead && table.hasBody);
    const CsvRows csv = ParseCsv(expected.csv);
    ASSERT_EQ(table.rows.size(), expected.rows);
    // One record more than the rows shown, for the CSV's header. Surplus records are allowed,
    // since a shown table may be cut short.
    ASSERT_GE(csv.size(), expected.rows + 1);
    for (const auto& [shown, csvName] : expected.columns) {
        const std::size_t column = ColumnNamed(table.header, shown);
        // The column is looked up by name on both sides, so the report and the CSV may order their
        // columns differently.
        const std::size_t csvColumn = ColumnNamed(csv.front(), csvName);
        for (std::size_t r = 0; r < expected.rows; ++r) {
            const test::MiniTableCell& cell = table.rows[r].at(column);
            // The title holds the exact figure, so a cell without one has nothing to compare.
            ASSERT_TRUE(cell.hasTitle) << shown << " row " << r;
            // Compared as text, not as numbers: the digits must be the command line's own. Row r
            // is CSV record r + 1, after the header.
            EXPECT_EQ(cell.title, csv[r + 1].at(csvColumn)) << shown << " row " << r;
        }
    }
}

TEST(HtmlReport, EveryFigureOfEveryTableIsTheCommandLinesCsvText)
{
    const Report& report = FittedReport();
    const Workspace& ws = *report.workspace;
    const AnalysisResult& result = *report.result;
    ASSERT_TRUE(report.doc.errors.empty()) << report.doc.errors.front();
    const auto names = IndividualNames(result);
    const RankProbabilities ranks = ComputeRankProbabilities(result);
    const BayesianSteepness steepness = BayesianSteepnessOf(
        StrengthDrawsOf(ws.samples, result.focal), LinkOf(ws, std::nullopt).link);
    // The report was gathered with 200 randomizations and the fit's own seed, and the same pair
    // here repeats the same random draws.
    const HierarchyMeasures measures =
        MeasureHierarchy(WinMatrixOf(*ws.source.fit->contests),
                         RandomizationSettings{200, ws.source.fit->settings.seed, 0});
    const EffectsTable effects = EffectsOfFit(ws.source.fit->result, ws.source.fit->design->terms);
    // With 31 orderings or fewer the report would list them all, and the cut to the most probable
    // would go untested.
    ASSERT_GT(result.OrderingCount(), 31u);
    // One CSV feeds two tables: its first record is the steepness, the records after it are the
    // individuals' figures, which WithoutFirstRecord leaves on their own.
    const std::string steepnessCsv = SteepnessCsv(steepness, LinkSource::Fit, names);

    const std::vector<std::pair<std::string, std::string>> diagnosticColumns{
        {"R-hat", "rhat"}, {"Bulk ESS", "ess_bulk"}, {"Tail ESS", "ess_tail"}};
    // The `skip` values follow the order of the sections. Among the tables starting with
    // "Individual", 0 is the one at a glance, then come 1 the strengths, 2 the ranks and 3 the
    // steepness figures. A new table with the same first header moves the numbers of those after
    // it.
    const std::vector<ExpectedTable> tables{
        {"Variable", DiagnosticsCsv(ws.diagnostics), diagnosticColumns, ws.diagnostics.size()},
        {"Variable", DiagnosticsCsv(ws.parameterDiagnostics), diagnosticColumns,
         ws.parameterDiagnostics.size(), 1},
        {"Rank",
         OrderingsCsv(OrderingTableOf(result), IndividualLabels(result)),
         {{"Samples", "count"},
          {"Probability", "probability"},
          {"Cumulative", "cumulative_probability"}},
         31},
        {"Individual",
         RanksCsv(ranks, names),
         {{"Mean rank", "mean_rank"},
          {"95% from", "rank_low"},
          {"95% to", "rank_high"},
          {"P(rank 1)", "p_rank_1"}},
         5,
         2},
        {"Individual",
         StrengthsCsv(ComputeStrengths(ws.samples, result), names),
         {{"Mean", "mean"},
          {"SD", "sd"},
          {"2.5%", "q2.5"},
          {"25%", "q25"},
          {"Median", "q50"},
          {"75%", "q75"},
          {"97.5%", "q97.5"}},
         5,
         1},
        {"Measure",
         steepnessCsv,
         {{"Mean", "mean"},
          {"SD", "sd"},
          {"2.5%", "q2.5"},
          {"97.5%", "q97.5"},
          {"MCSE", "mcse_mean"},
          {"ESS", "ess_mean"}},
         1,
         2},
        {"Individual",
         WithoutFirstRecord(steepnessCsv),
         {{"Mean", "mean"}, {"2.5%", "q2.5"}, {"97.5%", "q97.5"}},
         5,
         3},
        {"Measure",
         MeasuresCsv(measures),
         {{"Value", "value"}, {"Expected", "expected"}, {"p", "p_value"}},
         6},
        {"Term",
         EffectsCsv(effects),
         {{"Mean", "mean"},
          {"SD", "sd"},
          {"2.5%", "q2.5"},
          {"97.5%", "q97.5"},
          {"P(>0)", "p_positive"},
          {"Bulk ESS", "ess_bulk"},
          {"R-hat", "rhat"},
          {"Per unit", "per_unit_mean"}},
         2}};
    for (const ExpectedTable& expected : tables)
        ExpectTableShowsCsv(report.doc, expected);
}

// DCI and the I&SI rows as `hierarchy --format csv` prints them, each with
// its definition and reference, the first I&SI order by name, and the shape
// figure whose every rank difference carries the figures of `shape`'s CSV.
TEST(HtmlReport, ConsistencyRowsAndTheShapeFigureAreTheCommandLinesCsvText)
{
    const Report& report = FittedReport();
    const Workspace& ws = *report.workspace;
    const ContestTable& contests = *ws.source.fit->contests;
    const WinMatrix matrix = WinMatrixOf(contests);
    const IsiOrders isi = FindIsiOrders(matrix);
    // The report calls the order it prints optimal, which needs a search that ran to its proof.
    ASSERT_TRUE(isi.proven);
    // ConsistencyCsvRows gives records without a header; the one added here puts the first measure
    // at csv[1].
    const CsvRows csv = ParseCsv("measure,value,expected,p_value\n" +
                                 ConsistencyCsvRows(DirectionalConsistencyOf(matrix), isi));

    const MiniTable* table = nullptr;
    // Found by the key in its first cell, since other tables start with "Measure" too.
    for (const MiniTable& candidate : report.doc.tables)
        if (!candidate.rows.empty() && candidate.rows.front().front().title == "dci")
            table = &candidate;
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->header, (std::vector<std::string>{"Measure", "Value", "Definition"}));
    ASSERT_EQ(table->rows.size(), csv.size() - 1); // the CSV's rows
    for (std::size_t r = 1; r < csv.size(); ++r) {
        const std::vector<test::MiniTableCell>& row = table->rows[r - 1];
        EXPECT_EQ(row[0].title, csv[r][0]) << "the command line's key in the title";
        EXPECT_FALSE(row[0].numeric);
        // The key belongs in the title only; the cell itself must read as words.
        EXPECT_NE(row[0].text, csv[r][0]) << "a human label";
        ASSERT_TRUE(row[1].hasTitle) << csv[r][0];
        EXPECT_EQ(row[1].title, csv[r][1]) << csv[r][0];
        EXPECT_NE(row[2].text.find(r == 1 ? "van Hooff and Wensing 1987" : ""), std::string::npos);
    }
    EXPECT_NE(table->rows[1][2].text.find("de Vries 1998"), std::string::npos);
    EXPECT_NE(table->rows[2][2].text.find("de Vries 1998"), std::string::npos);
    // One order to a line. The report's sentence gives the first, so the text is cut at the first
    // line end.
    const std::string firstOrder = IsiOrderLines(isi, contests.names);
    EXPECT_NE(report.doc.text.find("The first optimal I&SI order, strongest first: " +
                                   firstOrder.substr(0, firstOrder.find('\n'))),
              std::string::npos);

    // The matrix is passed along so that the shape also has the shares observed in the contests,
    // the CSV's last column.
    const HierarchyShape shape = PosteriorShapeOf(StrengthDrawsOf(ws.samples, report.result->focal),
                                                  LinkOf(ws, std::nullopt).link, &matrix);
    const CsvRows shapeCsv = ParseCsv(ShapeCsv(shape));
    // The header and four records: five individuals can differ in rank by 1 to 4.
    ASSERT_EQ(shapeCsv.size(), 5u);
    std::size_t observed = 0;
    for (std::size_t r = 1; r < shapeCsv.size(); ++r) {
        const std::vector<std::string>& row = shapeCsv[r];
        // Adds 1 for a rank difference with an observed share. "NA" is allowed in some rows, but
        // the check after the loop wants at least one figure.
        observed += row[6] != "NA";
        // The CSV's columns run from low to high, so the 95% interval is columns 2 and 5 and the
        // 50% interval, inside it, columns 3 and 4. The tip gives the narrow one first.
        const std::string tip = "rank difference " + row[0] + ": mean " + row[1] + ", 50% " +
                                row[3] + " to " + row[4] + ", 95% " + row[2] + " to " + row[5] +
                                ", observed " + row[6];
        EXPECT_NE(report.doc.text.find(tip), std::string::npos) << tip;
    }
    EXPECT_GT(observed, 0u) << "the fit's own contests give observed shares";
    for (const char* phrase : {"The hierarchy's shape", "Sanchez-Tojar, Schroeder and Farine 2018",
                               "de Vries, H. (1998)", "van Hooff, J. A. R. A. M."})
        EXPECT_NE(report.doc.text.find(phrase), std::string::npos) << phrase;
}

// The shown text of a figure is its exact value rounded: within half a unit
// of the last decimal shown.
TEST(HtmlReport, ShownFiguresAreTheirTitlesRounded)
{
    const MiniHtmlDocument& doc = FittedReport().doc;
    // Counts the comparisons made, so that the test cannot pass by finding nothing to compare.
    int figures = 0;
    for (const MiniTable& table : doc.tables)
        for (const auto& row : table.rows)
            for (const test::MiniTableCell& cell : row) {
                double exact = 0.0;
                // from_chars reads the same way in any locale and reports where it stopped. A
                // title counts as a number only if it is read to its end.
                const auto [end, error] = std::from_chars(
                    cell.title.data(), cell.title.data() + cell.title.size(), exact);
                // A title on a plain cell has to add something, such as the command line's key,
                // and not repeat the text.
                if (!cell.numeric) {
                    EXPECT_TRUE(cell.title.empty() || cell.text != cell.title)
                        << "a plain cell's title says something more: " << cell.text;
                    continue;
                }
                // A numeric cell may lack a title, or have one that is no number; neither can be
                // checked for rounding.
                if (!cell.hasTitle || error != std::errc{} ||
                    end != cell.title.data() + cell.title.size()) {
                    if (cell.hasTitle) {
                        EXPECT_EQ(cell.text, cell.title); // NA and the like, as they are
                    }
                    continue;
                }
                const double shown = std::stod(cell.text);
                const auto point = cell.text.find('.');
                // The digits after the point: "0.25" has 4 characters and its point at 1, so 4 - 1
                // - 1 = 2.
                const int decimals =
                    point == std::string::npos ? 0 : static_cast<int>(cell.text.size() - point - 1);
                // For two decimals the limit is half of 0.01, that is 0.005. The factor just above
                // 1 leaves room for binary error when the exact value lies halfway between two
                // shown ones.
                EXPECT_LE(std::abs(shown - exact), 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9))
                    << cell.text << " for " << cell.title;
                ++figures;
            }
    // A floor well below what the report's tables hold together, not an exact count.
    EXPECT_GT(figures, 100);
}

TEST(HtmlReport, NamesTheFilesButNoFolderOfTheMachine)
{
    const Report& r = FittedReport();
    // An empty folder name would be found at position 0 of any text, and the searches below would
    // mean nothing.
    ASSERT_FALSE(r.folder.empty());
    EXPECT_EQ(r.html.find(r.folder), std::string::npos) << "the folder of the fit's files";
    EXPECT_EQ(r.doc.text.find(std::filesystem::temp_directory_path().string() + "/"),
              std::string::npos);
    // The bare file names must still be there: leaving out the files altogether would also satisfy
    // the searches above.
    EXPECT_NE(r.doc.text.find("contests.csv, traits.csv"), std::string::npos);
    for (const test::HtmlAttribute& attribute : r.doc.attributes)
        EXPECT_EQ(attribute.value.find(r.folder), std::string::npos) << attribute.name;
    // Either two or more path parts in a row after a space, a bracket or the start, as in
    // "/usr/lib", or a drive letter with a colon and backslash. A slash inside a word, as in
    // "and/or", does not match.
    const std::regex directory(R"((^|[\s(])(/[A-Za-z0-9._-]+){2,}|[A-Za-z]:\\)");
    EXPECT_FALSE(std::regex_search(r.doc.text, directory)) << "a path of the machine";
}

TEST(HtmlReport, APValueNoRandomizationReachedReadsBelowOneInR)
{
    // A p of exactly 0 reads as below one in the number of randomizations, to two significant
    // digits: 1/3000 = 0.000333 gives "< 0.00033". No text comes back for a p above 0, for no p,
    // or for zero randomizations, where there is nothing to divide by.
    const struct {
        std::optional<double> p;
        std::int64_t randomizations;
        std::optional<std::string> shown;
    } cases[] = {
        {0.0, 10000, "< 0.0001"},
        {0.0, 3000, "< 0.00033"},
        {0.0, 200, "< 0.005"},
        {0.0, 1, "< 1"},
        {0.0, 0, std::nullopt},
        {0.25, 10000, std::nullopt},
        {std::nullopt, 10000, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZeroCountPValueText(c.p, c.randomizations), c.shown)
            << c.randomizations << " randomizations";

    const Report& r = FittedReport();
    // Gathered anew, because the next lines overwrite measures and the shared report must stay as
    // it is.
    ReportData data = GatherReportData(r.workspace, r.result, r.options);
    ASSERT_TRUE(data.measures);
    // Set together with the p-values: the zero below is then one that 10000 randomizations never
    // reached, and should read "< 0.0001".
    data.measures->randomizations = 10000;
    data.measures->steepness.dij.pValue = 0.0;
    data.measures->steepness.pij.pValue = 0.0312;
    const MiniHtmlDocument doc = ParseMiniHtml(HierarchySection(data));
    const MiniTable* measures = TableStartingWith(doc, "Measure");
    ASSERT_NE(measures, nullptr);
    const std::size_t p = ColumnNamed(measures->header, "p");
    // Row 0 is the steepness from Dij and row 1 the one from Pij, the two p-values set above.
    const test::MiniTableCell& none = measures->rows.at(0).at(p);
    EXPECT_EQ(none.text, "< 0.0001");
    EXPECT_EQ(none.title, "0") << "the title keeps the CSV's text";
    EXPECT_EQ(measures->rows.at(1).at(p).text, "0.0312") << "a count above 0 is rounded";
}

TEST(HtmlReport, ReferencesNothingOutsideItself)
{
    const MiniHtmlDocument& doc = FittedReport().doc;
    // Elements that fetch or run something, the SVG ones included. A `base` would turn even the
    // "#" links into links to another page.
    for (const char* element : {"script", "link", "img", "iframe", "object", "embed", "image",
                                "use", "foreignObject", "base"})
        EXPECT_EQ(doc.elements.count(element), 0u) << element;
    int anchors = 0;
    for (const test::HtmlAttribute& attribute : doc.attributes) {
        EXPECT_NE(attribute.name, "src") << attribute.element;
        // rfind with position 0 matches only at the start: "onclick" gives 0 and fails, while
        // "content" gives npos and passes.
        EXPECT_NE(attribute.name.rfind("on", 0), 0u) << attribute.name; // no handlers
        EXPECT_EQ(attribute.value.find("url("), std::string::npos) << attribute.name;
        if (attribute.name == "href" || attribute.name == "xlink:href") {
            // A link that starts with "#" stays within the page.
            EXPECT_TRUE(attribute.value.starts_with('#')) << attribute.value;
            ++anchors;
        }
        if (attribute.name == "xmlns") { // a namespace's name, never fetched
            EXPECT_EQ(attribute.value, "http://www.w3.org/2000/svg");
        }
    }
    EXPECT_GE(anchors, 7); // the contents link to the sections
    // Style sheets can fetch as well, by url(), @import or a font, and their text is not among the
    // attributes searched above.
    EXPECT_EQ(doc.styleText.find("url("), std::string::npos);
    EXPECT_EQ(doc.styleText.find("@import"), std::string::npos);
    EXPECT_EQ(doc.styleText.find("@font-face"), std::string::npos);
}

TEST(HtmlReport, IsOneWellFormedDocument)
{
    const Report& report = FittedReport();
    const MiniHtmlDocument& doc = report.doc;
    EXPECT_TRUE(doc.doctype);
    EXPECT_TRUE(doc.errors.empty()) << (doc.errors.empty() ? "" : doc.errors.front());
    // at() throws if the element is missing, so absence fails the test as much as a second one
    // does.
    for (const char* element : {"html", "head", "body"})
        EXPECT_EQ(doc.elements.at(element), 1) << element;
    // The document's own title is in its head (the figures' titles are
    // their tooltips).
    const std::string& html = report.html;
    // find gives the first <title>, which must come before the head closes. If there is none, npos
    // is larger than any position and the comparison fails.
    EXPECT_LT(html.find("<title>"), html.find("</head>"));
    EXPECT_LT(html.find("<style>"), html.find("</head>"));
    // Whether some `element` has the attribute `name` with exactly this value.
    const auto has = [&doc](const std::string& element, const std::string& name,
                            const std::string& value) {
        return std::any_of(doc.attributes.begin(), doc.attributes.end(), [&](const auto& a) {
            return a.element == element && a.name == name && a.value == value;
        });
    };
    EXPECT_TRUE(has("meta", "charset", "utf-8"));
    EXPECT_TRUE(has("html", "lang", "en"));
    // Every table has a head and a body, and every row as many cells as
    // the head has columns.
    for (const MiniTable& table : doc.tables) {
        EXPECT_TRUE(table.hasHead && table.hasBody);
        for (const auto& row : table.rows)
            EXPECT_EQ(row.size(), table.header.size());
    }
}

TEST(HtmlReport, UserTextIsEscapedAndReadsBackWhole)
{
    const Report& report = FittedReport();
    // The name in the contests contains a script tag, so an unescaped copy anywhere in the page
    // would be found here.
    EXPECT_EQ(report.html.find("<script"), std::string::npos);
    EXPECT_EQ(report.doc.elements.count("script"), 0u);
    // The parsed text has the entities turned back, so the name must read exactly as the user
    // wrote it.
    EXPECT_NE(report.doc.text.find(kTrickyName), std::string::npos);
    // The individuals table gives each individual's number, label and name.
    const MiniTable* individuals = nullptr;
    // The whole header is compared, because other tables start with "Individual" too.
    for (const MiniTable& table : report.doc.tables)
        if (table.header == std::vector<std::string>{"Individual", "Label", "Name", "Strength"})
            individuals = &table;
    ASSERT_NE(individuals, nullptr);
    ASSERT_EQ(individuals->rows.size(), 5u);
    const auto& first = individuals->rows.front();
    EXPECT_EQ(first.at(0).text, "1");
    // Labels are indexed by the individual's number, so the first individual's is labels[1].
    EXPECT_EQ(first.at(1).text, report.result->labels[1]);
    EXPECT_EQ(first.at(2).text, kTrickyName);
}

TEST(HtmlReport, MethodsNameTheFitsSettingsAndTheReferences)
{
    const Report& report = FittedReport();
    const std::string& text = report.doc.text;
    // The counts and the seed repeat {300, 100, 11} from FittedReport. The literals that stand
    // side by side are joined into one phrase.
    for (const char* phrase :
         {"logistic function",
          "2 chains of 300 kept draws each followed 100 "
          "warm-up sweeps; seed 11",
          "half-Normal(0, 1.5)", "Vehtari", "Polson", "Made with Tallymere", "seed 11"})
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
}

// The strengths figure lists the individuals by posterior mean, largest
// first: the means worked out here plainly from the pooled draws.
TEST(HtmlReport, StrengthsFigureRunsStrongestFirst)
{
    const Report& report = FittedReport();
    const AnalysisResult& result = *report.result;
    const test::Columns columns = test::ColumnsOf(report.workspace->samples.columns);
    std::vector<std::pair<long double, std::string>> byMean;
    for (int k = 1; k <= result.individualCount; ++k) {
        // columnOf gives column numbers from 1, and the vector of columns starts at 0.
        const auto& draws = columns.at(static_cast<std::size_t>(result.mapping.columnOf[k] - 1));
        long double sum = 0;
        for (std::size_t s = 0; s < static_cast<std::size_t>(result.samplesTallied); ++s)
            sum += draws[s];
        byMean.emplace_back(sum / result.samplesTallied, result.names[static_cast<std::size_t>(k)]);
    }
    // Largest mean first. Equal means fall back to the names in descending order, as pairs compare
    // their second part.
    std::sort(byMean.begin(), byMean.end(), [](const auto& a, const auto& b) { return a > b; });
    std::size_t previous = 0;
    for (const auto& [mean, name] : byMean) {
        // Searches from the start each time, so it finds the first place a name is followed by its
        // median. The name is escaped first, as it stands in the page, or kTrickyName would not be
        // found.
        const std::size_t at = report.html.find(EscapeHtml(name) + ": median ");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, previous) << name << " is out of order";
        // Each individual must come after the one before it in the page, which makes the order in
        // the text the order by mean.
        previous = at;
    }
}

// The same contests with and without their dates: Dogwood's first
// contest comes late, and a day passes without any.
constexpr const char* kDatedRows = "winner,loser,date\n"
                                   "Ash,Birch,2021-05-01\n"
                                   "Birch,Cedar,2021-05-02\n"
                                   "Ash,Cedar,2021-05-02\n"
                                   "Cedar,Birch,2021-05-04\n"
                                   "Dogwood,Ash,2021-05-06\n"
                                   "Birch,Dogwood,2021-05-07\n"
                                   "Ash,Dogwood,2021-05-08\n";
// The same seven pairs in the same order as kDatedRows. UndatedContestsKeepTheReportAsItWas
// compares whole reports, so the rows of the two tables must change together.
constexpr const char* kUndatedRows = "winner,loser\n"
                                     "Ash,Birch\nBirch,Cedar\nAsh,Cedar\nCedar,Birch\n"
                                     "Dogwood,Ash\nBirch,Dogwood\nAsh,Dogwood\n";

// The report of a quick fit of `rows`, written as contests.csv in `folder`.
std::string ReportOfContests(const char* rows, test::TempFolder& folder)
{
    // The report names this file, so two reports are comparable only if both are written to the
    // same folder. The seed is fixed at 7 for the same reason: equal contests then give equal
    // draws.
    const auto contests = folder.Write("contests.csv", rows);
    Outcome<WorkspacePtr> fit =
        FitContests(ReadContestTableFile(contests),
                    test::QuickFitSettings(std::nullopt, {200, 100, 7}), FitFiles{contests, {}});
    EXPECT_TRUE(fit.Done());
    SettingsState state;
    SetNames(state, (*fit.value)->names);
    ReportOptions options;
    options.randomizations = 50;
    return HtmlReport(GatherReportData(
        *fit.value, Analyze((*fit.value)->samples, CopyAnalysisSettings(state)), options));
}

// `html` without the part from `from` up to and including `through`.
std::string Without(const std::string& html, const std::string& from, const std::string& through)
{
    // Cutting "[" through "]" from "a[b]c" leaves "ac". `through` is looked for only after `from`
    // and must follow it.
    const std::size_t start = html.find(from);
    // A part that is not there leaves the text as it is and raises no failure, so a caller that
    // needs the part to exist has to check that itself.
    if (start == std::string::npos)
        return html;
    const std::size_t end = html.find(through, start);
    return html.substr(0, start) + html.substr(end + through.size());
}

TEST(HtmlReport, DatedContestsGainTheEloFigureAndTheCommandLinesEloTable)
{
    test::TempFolder folder;
    const std::string html = ReportOfContests(kDatedRows, folder);
    const MiniHtmlDocument doc = ParseMiniHtml(html);
    ASSERT_TRUE(doc.errors.empty()) << doc.errors.front();
    // Read from the same text as the report's file, so the ratings are worked out here
    // independently of the fit.
    const ContestTable table = ReadContestTable(kDatedRows);
    const Presence presence = EveryonePresent(table);
    // The default settings, which the report must have used too for the ratings to agree.
    const EloHistory history = RunElo(table, presence, EloSettings{});
    // What `tallymere-cli elo --format csv` prints: the ratings on the last day.
    const CsvRows csv =
        ParseCsv(EloRatingsCsv(RatingsOn(history, presence, history.days - 1), table));

    const MiniTable* elo = nullptr;
    for (const MiniTable& shown : doc.tables)
        if (shown.header == std::vector<std::string>{"Individual", "Rating", "Rank"})
            elo = &shown;
    ASSERT_NE(elo, nullptr);
    // The CSV has a header besides its records, one for each row shown.
    ASSERT_EQ(elo->rows.size() + 1, csv.size());
    for (std::size_t r = 0; r < elo->rows.size(); ++r) {
        EXPECT_EQ(elo->rows[r][0].text, csv[r + 1][0]);
        // Column 0 is the name, compared as text above. The rating and the rank are figures, so
        // their exact text is in the title.
        for (std::size_t c = 1; c < 3; ++c) {
            ASSERT_TRUE(elo->rows[r][c].hasTitle);
            EXPECT_EQ(elo->rows[r][c].title, csv[r + 1][c]) << "row " << r << " column " << c;
        }
    }
    // The figure: a line per individual, titled with its last rating, and
    // the first and last dates along the bottom; listed in the contents.
    const std::size_t section = html.find("<section id=\"elo\">");
    ASSERT_NE(section, std::string::npos);
    // Only this section's markup, so that lines in other figures are not counted.
    const std::string figure = html.substr(section, html.find("</section>", section) - section);
    std::size_t lines = 0;
    // Starting again at at + 1 steps past the match just counted; from `at` the search would find
    // it for ever.
    for (std::size_t at = figure.find("<polyline"); at != std::string::npos;
         at = figure.find("<polyline", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u); // nobody is ever without a rating here
    // Individuals count from 0 in the contest table and in the Elo history, unlike in the analysis
    // result.
    for (int i = 0; i < table.Individuals(); ++i)
        EXPECT_NE(figure.find(table.names[static_cast<std::size_t>(i)] + ": last rating " +
                              ShortestText(history.Rating(history.days - 1, i))),
                  std::string::npos)
            << table.names[static_cast<std::size_t>(i)];
    EXPECT_NE(figure.find(">2021-05-01<"), std::string::npos);
    EXPECT_NE(figure.find(">2021-05-08<"), std::string::npos);
    // The contents entry is part of what an undated report has to do without.
    EXPECT_NE(html.find("<a href=\"#elo\">Elo ratings over time</a>"), std::string::npos);
}

// The fit ignores dates, so the undated table's report is the dated one's
// without its Elo section, contents entry, methods paragraph and
// references: nothing else moves.
TEST(HtmlReport, UndatedContestsKeepTheReportAsItWas)
{
    test::TempFolder folder; // the same path for both: the report names it
    const std::string undated = ReportOfContests(kUndatedRows, folder);
    EXPECT_EQ(undated.find("id=\"elo\""), std::string::npos);
    EXPECT_EQ(undated.find("Elo"), std::string::npos);
    const std::string dated = ReportOfContests(kDatedRows, folder);
    // The newline goes with each part, so no blank line is left behind to spoil the exact
    // comparison at the end.
    std::string stripped = Without(dated, "<section id=\"elo\">", "</section>\n");
    stripped = Without(stripped, "<li><a href=\"#elo\">", "</li>\n");
    stripped = Without(stripped, "<p>The Elo ratings were", "</p>\n");
    for (const char* reference : {"<li>Albers", "<li>Elo, A.", "<li>Neumann"}) {
        // Checked before the cut, because Without would pass over a missing reference in silence.
        EXPECT_NE(dated.find(reference), std::string::npos) << reference;
        stripped = Without(stripped, reference, "</li>\n");
    }
    // The whole page, character for character: a difference in any other section fails here.
    EXPECT_EQ(stripped, undated);
}

// Each variable says whether it keeps to the limits, and the warning both
// front ends give stands above the table; without diagnostics, the reason.
TEST(HtmlReport, DiagnosticsMarkTheVariablesThatFailTheLimits)
{
    Workspace workspace;
    workspace.diagnosed = true;
    // d[1] fails on its R-hat of 1.2, and d[2] on its ESS of 399.5 alone, as its other figures are
    // those of d[3], which passes. d[4] has no figures, and a missing figure is not a failure.
    workspace.diagnostics = {{"d[1]", 1.2, 900.0, 900.0},
                             {"d[2]", 1.001, 399.5, 900.0},
                             {"d[3]", 1.001, 900.0, 900.0},
                             {"d[4]", std::nullopt, std::nullopt, std::nullopt}};
    // The section prints the warning stored in the workspace, so it has to be worked out here as a
    // load would leave it.
    workspace.convergenceWarning = ConvergenceWarning(workspace.diagnostics);
    ASSERT_FALSE(workspace.convergenceWarning.empty());
    const MiniHtmlDocument doc = ParseMiniHtml(DiagnosticsSection(workspace));
    ASSERT_TRUE(doc.errors.empty()) << doc.errors.front();
    ASSERT_EQ(doc.tables.size(), 1u);
    const MiniTable& table = doc.tables.front();
    ASSERT_EQ(table.header.back(), "Limits");
    const std::vector<std::string> marks{"FAILS", "FAILS", "ok", "ok"};
    for (std::size_t r = 0; r < marks.size(); ++r)
        EXPECT_EQ(table.rows.at(r).back().text, marks[r]) << r;
    // An absent R-hat shows as NA while its row is still marked ok.
    EXPECT_EQ(table.rows.at(3).at(1).title, "NA");
    EXPECT_NE(doc.text.find(workspace.convergenceWarning), std::string::npos);
    // d[4] counts among the four variables but not among those that miss.
    EXPECT_NE(doc.text.find("2 of 4 variables (d[1], d[2]) miss"), std::string::npos);

    // Named: the individual's name shows, in the verdict too.
    const MiniHtmlDocument named = ParseMiniHtml(DiagnosticsSection(workspace, {{"d[1]", "Ash"}}));
    ASSERT_EQ(named.tables.size(), 1u);
    EXPECT_EQ(named.tables.front().rows.at(0).at(0).text, "Ash");
    EXPECT_EQ(named.tables.front().rows.at(0).at(0).title, "d[1]");
    EXPECT_EQ(named.tables.front().rows.at(1).at(0).text, "d[2]");
    EXPECT_NE(named.text.find("2 of 4 variables (Ash, d[2]) miss"), std::string::npos);

    // `diagnosed` keeps its default here, and the note takes the place of the table.
    Workspace undiagnosed;
    undiagnosed.diagnosticsNote = "The chains differ in length.";
    const MiniHtmlDocument note = ParseMiniHtml(DiagnosticsSection(undiagnosed));
    EXPECT_TRUE(note.tables.empty());
    EXPECT_NE(note.text.find(undiagnosed.diagnosticsNote), std::string::npos);
}

TEST(HtmlReport, EscapeHtmlKeepsTextWholeAndValid)
{
    // The literals are split after \xA4 because "f" and "e" are hex digits and would be read into
    // the escape. The cut character is a lone lead byte, C3: taken as Latin-1 it is U+00C3, which
    // UTF-8 writes as C3 83.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
        {"Sch\xC3\xA4"
         "fer",
         "Sch\xC3\xA4"
         "fer"},                    // UTF-8 kept
        {"cut\xC3", "cut\xC3\x83"}, // a cut character as Latin-1
        {"bell\x07"
         "tab\t",
         "bell tab\t"}, // control characters blank
        {"", ""}};
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(EscapeHtml(text), escaped) << text;
}

TEST(HtmlReport, HeatScaleRunsFromWhiteToTheDarkBlue)
{
    // Compares the colours channel by channel.
    const auto same = [](Rgb a, Rgb b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    EXPECT_TRUE(same(HeatRgb(0.0), {255, 255, 255}));
    EXPECT_TRUE(same(HeatRgb(1.0), {8, 48, 107}));
    // Values above 1 are held at the dark end, and NaN has a grey of its own that cannot be taken
    // for a small probability.
    EXPECT_TRUE(same(HeatRgb(7.0), HeatRgb(1.0)));
    EXPECT_TRUE(same(HeatRgb(std::nan("")), {225, 225, 225}));
    // Darker all the way: each channel falls as the probability grows.
    for (double p = 0.0; p < 1.0; p += 0.05) {
        EXPECT_GE(HeatRgb(p).red, HeatRgb(p + 0.05).red);
        EXPECT_GE(HeatRgb(p).green, HeatRgb(p + 0.05).green);
    }
    EXPECT_FALSE(HeatWantsLightText(0.1));
    EXPECT_TRUE(HeatWantsLightText(0.9));
}

// The windows' scale: the largest value shown takes the dark end, so a map
// of small probabilities is not left nearly white; NaN and infinities never
// set the top, and a map of zeros keeps 0..1.
TEST(HtmlReport, HeatScaleOfAMapSpansItsLargestValue)
{
    const auto same = [](Rgb a, Rgb b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    const std::vector<double> small{0.0, 0.1, std::nan(""), 0.33, 0.2};
    // The NaN in the middle must neither become the top nor stop the search: the largest value,
    // 0.33, comes after it.
    const HeatScale scale = HeatScaleOf(small);
    EXPECT_DOUBLE_EQ(scale.top, 0.33);
    EXPECT_TRUE(same(scale.ColourOf(0.33), HeatRgb(1.0)));
    EXPECT_TRUE(same(scale.ColourOf(0.0), HeatRgb(0.0)));
    // Values are divided by the top before they are coloured: 0.165 / 0.33 = 0.5, the middle of
    // the fixed scale.
    EXPECT_TRUE(same(scale.ColourOf(0.165), HeatRgb(0.5)));
    EXPECT_TRUE(scale.WantsLightText(0.33));
    EXPECT_FALSE(HeatWantsLightText(0.33)); // on the fixed scale it is pale
    EXPECT_TRUE(same(scale.ColourOf(std::nan("")), HeatRgb(std::nan(""))));

    const std::vector<double> withInfinity{0.5, std::numeric_limits<double>::infinity()};
    EXPECT_DOUBLE_EQ(HeatScaleOf(withInfinity).top, 0.5);
    const std::vector<double> zeros{0.0, 0.0, std::nan("")};
    // A top of 0 would mean dividing by zero, so a map without a positive value keeps 1, as does
    // an empty one.
    EXPECT_DOUBLE_EQ(HeatScaleOf(zeros).top, 1.0);
    EXPECT_DOUBLE_EQ(HeatScaleOf({}).top, 1.0);
}

// The part of `html` from the section `id` to its end.
std::string SectionOf(const std::string& html, const std::string& id)
{
    const std::size_t start = html.find("<section id=\"" + id + "\">");
    if (start == std::string::npos)
        return {};
    // 10 is the length of "</section>", so the closing tag is included. The first one after the
    // start is taken, which holds as long as sections are not nested.
    return html.substr(start, html.find("</section>", start) + 10 - start);
}

// Every match of the first group of `pattern` in `text`, in order.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern)
{
    std::vector<std::string> found;
    // Named because the iterator keeps a pointer to the expression, which must live as long as the
    // loop. The pattern needs at least one group, as the results are taken from group 1.
    const std::regex expression(pattern);
    for (auto at = std::sregex_iterator(text.begin(), text.end(), expression);
         at != std::sregex_iterator(); ++at)
        found.push_back((*at)[1].str());
    return found;
}

// Results first, then what a reader checks them by; each section but the
// first and the methods opens with its plain sentence, and the contents
// link to them in that order.
TEST(HtmlReport, SectionsRunResultsFirstEachOpeningWithASentence)
{
    const std::string& html = FittedReport().html;
    const std::vector<std::string> ids{"glance",    "strengths",  "rank-probabilities", "pairwise",
                                       "hierarchy", "predictors", "diagnostics",        "orderings",
                                       "data",      "methods"};
    // The complete list in order, so a section that is added, dropped or moved has to be changed
    // here as well.
    EXPECT_EQ(Matches(html, "<section id=\"([^\"]+)\">"), ids);
    for (const std::string& id : ids) {
        if (id == "glance" || id == "methods")
            continue;
        const std::string section = SectionOf(html, id);
        const std::size_t heading = section.find("</h2>\n");
        ASSERT_NE(heading, std::string::npos) << id;
        // "</h2>\n" is 6 characters long, so the three after it must open a paragraph.
        EXPECT_EQ(section.substr(heading + 6, 3), "<p>") << id << " opens with its sentence";
    }
    const std::size_t nav = html.find("<nav>");
    ASSERT_NE(nav, std::string::npos);
    const std::string contents = html.substr(nav, html.find("</nav>") - nav);
    // The first id is left out: the glance section stands above the contents and is not linked
    // from them.
    EXPECT_EQ(Matches(contents, "href=\"#([^\"]+)\""),
              std::vector<std::string>(ids.begin() + 1, ids.end()));
    EXPECT_LT(html.find("<section id=\"glance\">"), nav) << "At a glance comes first";
    EXPECT_NE(contents.find(">Hierarchy measures<"), std::string::npos);
}

// The first screen: the data, the convergence verdict, the top individuals
// with their mean rank and P(rank 1) as `ranks` prints them, the steepness
// with its interval as `steepness` and `hierarchy` print it, and the
// strengths figure.
TEST(HtmlReport, AtAGlanceSaysWhoIsOnTopHowSureAndHowSteep)
{
    const Report& report = FittedReport();
    const Workspace& ws = *report.workspace;
    const AnalysisResult& result = *report.result;
    const std::string glance = SectionOf(report.html, "glance");
    // Parsed on its own, so the tables, spans and figures counted below are only those of this
    // section.
    const MiniHtmlDocument doc = ParseMiniHtml(glance);
    ASSERT_TRUE(doc.errors.empty()) << doc.errors.front();
    // The first row of kContestRows counts twice, so its five rows make 2 + 1 + 1 + 1 + 1 = 6
    // contests; two chains of 300 make the 600 draws.
    EXPECT_NE(doc.text.find("5 individuals, 6 contests, 2 chains of 300 draws each (600 in all)"),
              std::string::npos)
        << doc.text;
    EXPECT_NE(doc.text.find(ConvergenceVerdict(ws, IndividualsOfVariables(ws, result))),
              std::string::npos);
    EXPECT_NE(doc.text.find("The chains"), std::string::npos);

    const auto names = IndividualNames(result);
    const RankProbabilities ranks = ComputeRankProbabilities(result);
    const CsvRows ranksCsv = ParseCsv(RanksCsv(ranks, names));
    ASSERT_EQ(doc.tables.size(), 1u);
    const MiniTable& top = doc.tables.front();
    ASSERT_EQ(top.header,
              (std::vector<std::string>{"Individual", "Mean rank", "95% of ranks", "P(rank 1)"}));
    ASSERT_EQ(top.rows.size(), 5u);
    // The individuals' numbers, from 1, with the best mean rank first.
    const std::vector<int> order = MeanRankOrder(ranks);
    for (std::size_t r = 0; r < top.rows.size(); ++r) {
        // Record n of the CSV belongs to individual n, because the header takes record 0. The
        // assertion below confirms it, while `names` starts at 0 and needs the - 1.
        const std::vector<std::string>& csv = ranksCsv.at(static_cast<std::size_t>(order[r]));
        ASSERT_EQ(csv[0], std::to_string(order[r]));
        EXPECT_EQ(top.rows[r][0].text, names[static_cast<std::size_t>(order[r] - 1)]);
        EXPECT_EQ(top.rows[r][1].title, csv[2]) << "mean rank, row " << r;
        EXPECT_EQ(top.rows[r][2].text, csv[3] + " to " + csv[4]);
        EXPECT_EQ(top.rows[r][3].title, csv[5]) << "P(rank 1), row " << r;
    }

    const CsvRows steepness =
        ParseCsv(SteepnessCsv(BayesianSteepnessOf(StrengthDrawsOf(ws.samples, result.focal),
                                                  LinkOf(ws, std::nullopt).link),
                              LinkSource::Fit, names));
    const CsvRows measures = ParseCsv(
        MeasuresCsv(MeasureHierarchy(WinMatrixOf(*ws.source.fit->contests),
                                     RandomizationSettings{200, ws.source.fit->settings.seed, 0})));
    // The titles of the figures set in running text, in document order. Table cells are left out,
    // as only spans are taken.
    std::vector<std::string> spans;
    for (const test::HtmlAttribute& attribute : doc.attributes)
        if (attribute.element == "span" && attribute.name == "title")
            spans.push_back(attribute.value);
    ASSERT_EQ(measures.at(1).at(0), "steepness_dij");
    // The most likely first by P(rank 1), which need not be the one with the best mean rank. The
    // strict comparison keeps the lower number when two are equal.
    int first = 1;
    for (int i = 2; i <= ranks.individuals; ++i)
        if (ranks.RankProbability(i, 1) > ranks.RankProbability(first, 1))
            first = i;
    EXPECT_NE(doc.text.find(names[static_cast<std::size_t>(first - 1)] +
                            " is the most likely first, with probability"),
              std::string::npos);
    // In the order of the sentences: the probability of being first, the Bayesian steepness with
    // both ends of its interval, then the classic steepness from Dij.
    EXPECT_EQ(spans, (std::vector<std::string>{ranksCsv.at(static_cast<std::size_t>(first)).at(5),
                                               steepness.at(1).at(3), steepness.at(1).at(5),
                                               steepness.at(1).at(6), measures.at(1).at(1)}));
    EXPECT_NE(doc.text.find("95% interval"), std::string::npos);
    EXPECT_EQ(doc.elements.count("svg"), 1u);
    EXPECT_NE(glance.find("Strengths, strongest first"), std::string::npos);
}

// Every <details> opens closed on its one-line summary; the orderings say
// when every draw is an ordering of its own.
TEST(HtmlReport, EveryDetailsIsClosedWithAOneLineSummary)
{
    const Report& report = FittedReport();
    const std::string& html = report.html;
    // Matches only a bare <details> followed at once by a summary on a single line, as the group
    // allows neither a tag nor a line break.
    const std::vector<std::string> summaries =
        Matches(html, "<details>\n<summary>([^<\n]+)</summary>\n");
    std::size_t details = 0;
    for (std::size_t at = html.find("<details"); at != std::string::npos;
         at = html.find("<details", at + 1))
        ++details;
    // Each details counted above must also have matched the strict pattern, so one with an
    // attribute or a longer summary makes the numbers differ.
    EXPECT_EQ(summaries.size(), details) << "each details opens with its summary, closed";
    EXPECT_GE(details, 2u);
    EXPECT_EQ(html.find("<details open"), std::string::npos);
    const std::string orderings = "The 31 most probable of " +
                                  std::to_string(report.result->OrderingCount()) +
                                  " distinct orderings in 600 draws";
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), orderings), summaries.end())
        << orderings;
    // The count covers both diagnostics tables: five strengths and the two parameters, beta[1] and
    // sigma, make 7.
    EXPECT_NE(std::find(summaries.begin(), summaries.end(),
                        "R-hat and ESS of each of the " +
                            std::to_string(report.workspace->diagnostics.size() +
                                           report.workspace->parameterDiagnostics.size()) +
                            " variables"),
              summaries.end());

    // Three orderings with one draw each, the case in which a list of the most probable would say
    // nothing.
    const auto unique = test::RankedResult(
        3, {test::LetterOrder("abc"), test::LetterOrder("bca"), test::LetterOrder("cab")},
        {1, 1, 1});
    EXPECT_EQ(Matches(OrderingsSection(*unique), "<summary>([^<]+)</summary>"),
              std::vector<std::string>{
                  "Every one of the 3 draws is a different ordering; see rank probabilities"});
}

// Tables of up to 30 rows stay open; a longer one folds under its summary.
TEST(HtmlReport, LongTablesFoldAndShortOnesStayOpen)
{
    // Both sides of the limit: 30 rows are the most that stay open and 31 the fewest that fold.
    for (const int n : {30, 31}) {
        std::vector<std::uint8_t> order(static_cast<std::size_t>(n));
        // Individuals are numbered from 1, so the ordering is 1 to n.
        std::iota(order.begin(), order.end(), std::uint8_t{1});
        std::vector<std::uint8_t> reversed(order.rbegin(), order.rend());
        const auto result = test::RankedResult(n, {order, reversed}, {3, 1});
        const RankProbabilities ranks = ComputeRankProbabilities(*result);
        const std::string section = RankProbabilitiesSection(ranks, IndividualNames(*result));
        const MiniHtmlDocument doc = ParseMiniHtml(section);
        ASSERT_TRUE(doc.errors.empty()) << doc.errors.front();
        ASSERT_EQ(doc.tables.size(), 1u);
        EXPECT_EQ(doc.tables.front().rows.size(), static_cast<std::size_t>(n));
        // The table must follow the summary directly, so the match shows that it is this table
        // that is folded.
        const std::vector<std::string> summaries =
            Matches(section, "<details>\n<summary>([^<]+)</summary>\n<table>");
        if (n == 30)
            EXPECT_TRUE(summaries.empty());
        else
            EXPECT_EQ(summaries, std::vector<std::string>{"Mean rank, 95% rank interval and "
                                                          "P(rank 1) of each of the 31 "
                                                          "individuals"});
    }
}

// Where a variable stands for an individual, the individual's name shows,
// the variable in the cell's title; the regression's parameters keep theirs.
TEST(HtmlReport, VariablesThatStandForIndividualsShowTheirNames)
{
    const Report& report = FittedReport();
    const AnalysisResult& result = *report.result;
    // The strengths' diagnostics are the first table that starts with "Variable"; the parameters'
    // table comes after it.
    const MiniTable* strengths = TableStartingWith(report.doc, "Variable");
    ASSERT_NE(strengths, nullptr);
    ASSERT_EQ(strengths->rows.size(), 5u);
    for (std::size_t r = 0; r < strengths->rows.size(); ++r) {
        // Row 0 is individual 1, whose name is names[1] and whose variable is d[1].
        EXPECT_EQ(strengths->rows[r][0].text, result.names[r + 1]);
        EXPECT_EQ(strengths->rows[r][0].title, "d[" + std::to_string(r + 1) + "]");
        EXPECT_FALSE(strengths->rows[r][0].numeric);
    }
    // The word boundary keeps the pattern to a variable called d, so a text such as "id[1]" would
    // not count.
    const std::regex variable(R"(\bd\[[0-9]+\])");
    for (const MiniTable& table : report.doc.tables)
        for (const auto& row : table.rows)
            for (const test::MiniTableCell& cell : row)
                EXPECT_FALSE(std::regex_search(cell.text, variable)) << cell.text;
    std::vector<std::string> parameters;
    // Compared by address to leave out the strengths' table, which has the same first header.
    for (const MiniTable& table : report.doc.tables)
        if (&table != strengths && !table.header.empty() && table.header.front() == "Variable")
            for (const auto& row : table.rows) {
                parameters.push_back(row[0].text);
                // No name replaced the variable here, so a title would have nothing to add.
                EXPECT_FALSE(row[0].hasTitle) << row[0].text;
            }
    EXPECT_EQ(parameters, (std::vector<std::string>{"beta[1]", "sigma"}));
}

// The measures read as words with the command line's key in the title,
// each with the glossary's definition and its reference, classic beside
// Bayesian with the line that says why they differ.
TEST(HtmlReport, HierarchyMeasuresReadAsWordsWithTheirDefinitions)
{
    const Report& report = FittedReport();
    const std::string hierarchy = SectionOf(report.html, "hierarchy");
    const MiniHtmlDocument doc = ParseMiniHtml(hierarchy);
    const MiniTable* classic = TableStartingWith(doc, "Measure");
    ASSERT_NE(classic, nullptr);
    // In the order of the rows; the same keys are the measures' names in the CSV.
    const std::vector<std::string> keys{"steepness_dij",   "steepness_pij", "landau_h",
                                        "devries_h_prime", "triangle_pt",   "triangle_ttri"};
    ASSERT_EQ(classic->rows.size(), keys.size());
    const std::size_t definition = ColumnNamed(classic->header, "Definition");
    for (std::size_t r = 0; r < keys.size(); ++r) {
        const auto& row = classic->rows[r];
        EXPECT_EQ(row[0].title, keys[r]);
        EXPECT_NE(row[0].text, keys[r]);
        // The definition must be the glossary's own text, so the report and the glossary cannot
        // drift apart.
        EXPECT_EQ(row[definition].text, MeasureDefinitionOf(keys[r]));
        EXPECT_NE(row[definition].text.find(r < 2 ? "2006)" : ")"), std::string::npos);
    }
    EXPECT_EQ(classic->rows[0][0].text, "Steepness (Dij)");
    EXPECT_EQ(classic->rows[3][0].text, "de Vries' h'");
    bool bayesian = false;
    // The Bayesian table is found by its key, since its header starts with "Measure" just as the
    // classic one does.
    for (const MiniTable& table : doc.tables)
        if (!table.rows.empty() && table.rows.front().front().title == "steepness") {
            bayesian = true;
            EXPECT_EQ(table.rows.front().front().text, "Bayesian steepness");
        }
    EXPECT_TRUE(bayesian);
    for (const std::string& phrase :
         {std::string(MeasureDefinitionOf("steepness")), std::string("Vervaecke 2006"),
          std::string("Why they differ: the classic measures count a pair that never met as no "
                      "dominance")})
        EXPECT_NE(doc.text.find(phrase), std::string::npos) << phrase;
    const std::size_t sideBySide = hierarchy.find("<div class=\"side-by-side\">");
    ASSERT_NE(sideBySide, std::string::npos);
    // The wrapper opens first, then the classic half, then the Bayesian one, which is the order
    // the reader sees.
    EXPECT_LT(sideBySide, hierarchy.find("Classic: from the contests observed"));
    EXPECT_LT(hierarchy.find("Classic: from the contests observed"),
              hierarchy.find("Bayesian: from the model"));
}

// At 80 individuals, the rank map's colours run to its largest probability,
// which the legend's last mark names, and the column numbers never run
// together: each stands at least its own width from the next.
TEST(HtmlReport, RankMapIsColouredToItsRangeAndReadableAtEightyIndividuals)
{
    constexpr int n = 80;
    std::vector<std::uint8_t> order(n);
    std::iota(order.begin(), order.end(), std::uint8_t{1});
    std::vector<std::uint8_t> shifted(order.begin() + 1, order.end());
    shifted.push_back(1);
    std::vector<std::uint8_t> reversed(order.rbegin(), order.rend());
    // Four draws, two of them in the plain order, so individual 1 holds rank 1 with 2/4 = 0.5. No
    // cell goes higher: individual 41 is at rank 40 in both other orderings, which makes 1/4 + 1/4
    // = 0.5 as well.
    const auto result = test::RankedResult(n, {order, shifted, reversed}, {2, 1, 1});
    const RankProbabilities ranks = ComputeRankProbabilities(*result);
    const std::string svg = RankHeatMapSvg(ranks, IndividualNames(*result));
    // The colour HeatRgb gives for 1.0. On the fixed scale 0.5 would be paler, so finding it shows
    // that the map is scaled to its own top.
    EXPECT_NE(svg.find("fill=\"rgb(8,48,107)\""), std::string::npos)
        << "the largest probability, 0.5, takes the darkest colour";
    EXPECT_NE(svg.find(">0.50</text>"), std::string::npos) << "the legend ends at 0.5";

    // The column numbers: integer texts centred on one line above the map.
    const std::regex label(
        R"re(<text x="([0-9.]+)" y="([0-9.]+)" text-anchor="middle">([0-9]+)</text>)re");
    // Grouped by the text of y, so labels on one line fall together; within a line they keep the
    // order of the SVG.
    std::map<std::string, std::vector<std::pair<double, std::string>>> byLine;
    for (auto at = std::sregex_iterator(svg.begin(), svg.end(), label);
         at != std::sregex_iterator(); ++at)
        byLine[(*at)[2].str()].emplace_back(std::stod((*at)[1].str()), (*at)[3].str());
    // The line with the most labels is taken to be the column numbers, as other centred integers
    // stand on lines with fewer.
    const auto columns =
        std::max_element(byLine.begin(), byLine.end(), [](const auto& a, const auto& b) {
            return a.second.size() < b.second.size();
        });
    ASSERT_NE(columns, byLine.end());
    const auto& labels = columns->second;
    // Enough labels for the spacing check to mean something, though not each of the 80 columns has
    // to be numbered.
    ASSERT_GE(labels.size(), 8u);
    EXPECT_EQ(labels.front().second, "1");
    for (std::size_t k = 1; k < labels.size(); ++k) {
        const double room = labels[k].first - labels[k - 1].first;
        // Reckons 7 units to a digit. Centred labels reach half their width towards each other, so
        // the centres must be 3.5 units apart for each digit of the two: "9" and "10" need 3.5 * 3
        // = 10.5.
        const double widths =
            3.5 * static_cast<double>(labels[k].second.size() + labels[k - 1].second.size());
        EXPECT_GE(room, widths) << labels[k - 1].second << " and " << labels[k].second;
        EXPECT_LT(std::stoi(labels[k - 1].second), std::stoi(labels[k].second));
    }
}

// On paper: A4 or Letter pages, figures and tables kept whole, and the
// folded tables printed open, all by the style sheet.
TEST(HtmlReport, PrintStyleKeepsFiguresWholeAndPrintsDetailsOpen)
{
    const std::string& style = FittedReport().doc.styleText;
    const std::size_t print = style.find("@media print");
    ASSERT_NE(print, std::string::npos);
    // From the print block to the end of the sheet, so a rule that stands only before the block
    // does not count.
    const std::string rules = style.substr(print);
    for (const char* rule : {"figure, table", "break-inside: avoid", "details::details-content",
                             "content-visibility: visible"})
        EXPECT_NE(rules.find(rule), std::string::npos) << rule;
    // Searched in the whole sheet, as the page rule may stand outside the print block.
    EXPECT_NE(style.find("@page"), std::string::npos);
}

TEST(ReportFile, WritesWholeOrLeavesNothing)
{
    test::TempFolder folder;
    const auto path = folder / "report.html";
    WriteReportFile(path, "<!DOCTYPE html>first");
    // The second write goes to a path that already has a file and must replace its text, not add
    // to it or refuse.
    WriteReportFile(path, "<!DOCTYPE html>second");
    EXPECT_EQ(test::ReadAll(path), "<!DOCTYPE html>second");
    // Neither a folder that does not exist nor a path that is itself a folder can take a report;
    // both must end in a Refusal.
    EXPECT_THROW(WriteReportFile(folder / "missing" / "report.html", "x"), Refusal);
    EXPECT_THROW(WriteReportFile(folder / ".", "x"), Refusal);
    // Counts what two good writes and two refused ones left in the folder: report.html alone.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / ""))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file left
}

} // namespace
} // namespace tallymere
