#pragma once

#include "report/HtmlReport.h"

#include <string>

namespace tallymere
{

// The sections of the HTML report (HtmlReport.h), each a <section> with an
// id and a heading, in the order the report holds them. Text is escaped;
// each table is made from the CSV text the command line prints for the same
// figures (TableFromCsv), so that every title is that CSV's cell. Each
// function throws only std::bad_alloc.

// The files, their format, the chains and draws, and every individual with
// its number, label and full name (the focal one marked).
std::string SourceSection(const Workspace& workspace, const AnalysisResult& result);

// The diagnostics table (`tallymere-cli diagnose`), the parameters' after a
// fit with predictors, and the convergence warning; or why there are none.
std::string DiagnosticsSection(const Workspace& workspace);

// The first 31 orderings as the Analysis window lists them, with their
// probabilities and cumulative probabilities (`report --format csv`), and
// the size of the 95% credible set.
std::string OrderingsSection(const AnalysisResult& result);

// The strengths figure and table: `figure` its rows strongest first, `csv`
// the strengths CSV (individual,label,mean,sd,q2.5,q25,q50,q75,q97.5).
std::string StrengthsSection(const std::vector<IntervalRow>& figure, const std::string& csv);

// The rank heat map and the pairwise map, labelled by the full names.
std::string RankMapsSection(const RankProbabilities& ranks, const std::vector<std::string>& names);

// Each individual's mean rank and 95% rank interval (`ranks --format csv`).
std::string RankTableSection(const RankProbabilities& ranks, const std::vector<std::string>& names);

// The Bayesian steepness of the draws (`steepness --format csv`), the
// classic measures of the contest table (`hierarchy --format csv`) and the
// predictors' effects (`effects --format csv`), those that exist.
std::string HierarchySection(const ReportData& data);

// For dated contests: every individual's Elo rating over time and the
// ratings on the last day (`elo --format csv`); empty for undated data.
std::string EloSection(const ReportData& data);
// How the draws were made and analysed, the program's version, and the
// references.
std::string MethodsSection(const ReportData& data);

// <section id="id"><h2>heading</h2>body</section>; `heading` is plain text.
std::string Section(const std::string& id, const std::string& heading, const std::string& body);

// <p>text</p>, the text escaped; `cssClass` may be empty.
std::string Paragraph(const std::string& text, const std::string& cssClass = {});

} // namespace tallymere
