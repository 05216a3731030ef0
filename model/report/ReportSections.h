#pragma once

#include "report/HtmlReport.h"
#include "report/HtmlWriter.h"

#include <cstdint>
#include <map>
#include <string>

namespace tallymere
{

// The sections of the HTML report (HtmlReport.h), each a <section> with an
// id and a heading, in the order the report holds them: the results first,
// then what a reader checks them by. Each results section opens with one
// plain sentence of what it shows and how to read it. Text is escaped; each
// table is made from the CSV text the command line prints for the same
// figures (TableFromCsv), so that every title is that CSV's cell. A table
// of more than kOpenTableRows rows, and every table a reader rarely needs,
// stands in a closed <details> with a one-line summary. Each function
// throws only std::bad_alloc.

// The most rows a table shows open; a longer one is folded in <details>.
inline constexpr std::size_t kOpenTableRows = 30;

// The first screen (ReportGlance.cpp): the data, the convergence verdict in
// one sentence, the individuals on top with their mean rank and P(rank 1),
// the steepness with its 95% interval, and a compact strengths figure.
std::string AtAGlanceSection(const ReportData& data);

// The strengths figure and table: `figure` its rows strongest first, `csv`
// the strengths CSV (individual,label,mean,sd,q2.5,q25,q50,q75,q97.5).
std::string StrengthsSection(const std::vector<IntervalRow>& figure, const std::string& csv);

// The rank heat map, labelled by the full names, and each individual's mean
// rank, 95% rank interval and P(rank 1) (`ranks --format csv`).
std::string RankProbabilitiesSection(const RankProbabilities& ranks,
                                     const std::vector<std::string>& names);

// The map of P(row above column).
std::string PairwiseSection(const RankProbabilities& ranks, const std::vector<std::string>& names);

// The classic measures of the contest table (`hierarchy --format csv`)
// beside the Bayesian steepness of the draws (`steepness --format csv`),
// each with its definition and reference, the consistency rows and the
// hierarchy's shape; those that exist.
std::string HierarchySection(const ReportData& data);

// The predictors' effects (`effects --format csv`), per standard deviation
// and per unit; empty without predictors.
std::string PredictorsSection(const ReportData& data);

// For dated contests: every individual's Elo rating over time and the
// ratings on the last day (`elo --format csv`); empty for undated data.
std::string EloSection(const ReportData& data);

// The diagnostics table (`tallymere-cli diagnose`), the parameters' after a
// fit with predictors, and the convergence verdict; or why there are none.
// `individualOf` maps a variable that stands for an individual ("d[17]") to
// the individual's name, which the table shows (the variable in its title).
std::string DiagnosticsSection(const Workspace& workspace,
                               const std::map<std::string, std::string>& individualOf = {});

// The first 31 orderings as the Analysis window lists them, with their
// probabilities and cumulative probabilities (`report --format csv`), and
// the size of the 95% credible set, folded.
std::string OrderingsSection(const AnalysisResult& result);

// The files, their format, the chains and draws, and every individual with
// its number, label and full name (the focal one marked).
std::string SourceSection(const Workspace& workspace, const AnalysisResult& result);

// How the draws were made and analysed, the program's version, and the
// references.
std::string MethodsSection(const ReportData& data);

// The name of the individual each variable of the analysis stands for:
// workspace.variables[column - 1] of individual k's column -> k's full name.
std::map<std::string, std::string> IndividualsOfVariables(const Workspace& workspace,
                                                          const AnalysisResult& result);

// The convergence verdict in one sentence: that every variable keeps to the
// limits, or how many fail them (the first few by name), or why there are
// no diagnostics.
std::string ConvergenceVerdict(const Workspace& workspace,
                               const std::map<std::string, std::string>& individualOf);

// <section id="id"><h2>heading</h2>body</section>; `heading` is plain text.
std::string Section(const std::string& id, const std::string& heading, const std::string& body);

// <p>text</p>, the text escaped; `cssClass` may be empty.
std::string Paragraph(const std::string& text, const std::string& cssClass = {});

// The table, open when it has at most kOpenTableRows rows, else folded in
// <details> under `summary`.
std::string TableFoldedWhenLong(const HtmlTable& table, const std::string& summary);

// `count` with a comma between each three digits (20,000).
std::string GroupedCount(std::int64_t count);

// "1 chain of 500 draws", "4 chains of 5,000 draws each (20,000 in all)".
std::string ChainsText(const SampleStore& samples);

} // namespace tallymere
