#include "hierarchy/SteepnessFormats.h"

#include "common/Labels.h"
#include "common/TextFields.h"
#include "common/TextForm.h"

#include <optional>

namespace tallymere
{
namespace
{

const std::string kNa = "NA";

std::string RoundedSteepness(std::optional<double> value, int decimals = 4)
{
    return value ? FixedText(*value, 0, decimals) : kNa;
}

std::size_t ChainCount(const BayesianSteepness& steepness)
{
    return steepness.chainLengths.empty() ? 1 : steepness.chainLengths.size();
}

TextRows SteepnessRows(const BayesianSteepness& steepness, LinkSource source,
                       const std::vector<std::string>& labels)
{
    const std::string link(LinkName(steepness.link));
    const std::string from(LinkSourceName(source));
    const PosteriorSummary& s = steepness.steepness;
    TextRows rows{{"quantity", "individual", "label", "mean", "sd", "q2.5", "q97.5", "mcse_mean",
                   "ess_mean", "link", "link_source"},
                  {"steepness", kNa, kNa, ShortestTextOr(s.mean, kNa), ShortestTextOr(s.sd, kNa),
                   ShortestTextOr(s.low, kNa), ShortestTextOr(s.high, kNa),
                   ShortestTextOr(s.mcseMean, kNa), ShortestTextOr(s.essMean, kNa), link, from}};
    for (std::size_t i = 1; i <= steepness.individuals.size(); ++i) {
        const WinSumSummary& w = steepness.individuals[i - 1];
        rows.push_back({"win_sum", std::to_string(i), LabelOf(labels, static_cast<int>(i)),
                        ShortestTextOr(w.mean, kNa), kNa, ShortestTextOr(w.low, kNa),
                        ShortestTextOr(w.high, kNa), kNa, kNa, link, from});
    }
    return rows;
}

} // namespace

std::string LinkSourceText(LinkSource source)
{
    switch (source) {
    case LinkSource::Fit:
        return "the fit's own";
    case LinkSource::Chosen:
        return "chosen";
    case LinkSource::Default:
        break;
    }
    return "the default for draws not from a fit";
}

std::string SteepnessCsv(const BayesianSteepness& steepness, LinkSource source,
                         const std::vector<std::string>& labels)
{
    return CsvOfRows(SteepnessRows(steepness, source, labels));
}

std::string SteepnessTabSeparated(const BayesianSteepness& steepness, LinkSource source,
                                  const std::vector<std::string>& labels)
{
    return TabSeparatedOfRows(SteepnessRows(steepness, source, labels));
}

std::string SteepnessJson(const BayesianSteepness& steepness, LinkSource source,
                          const std::vector<std::string>& labels)
{
    const PosteriorSummary& s = steepness.steepness;
    std::string json = "{\"link\": " + JsonString(LinkName(steepness.link)) +
                       ", \"link_source\": " + JsonString(LinkSourceName(source)) +
                       ", \"draws\": " + std::to_string(steepness.perDraw.size()) +
                       ", \"chains\": " + std::to_string(ChainCount(steepness)) +
                       ",\n \"steepness\": {\"mean\": " + ShortestTextOr(s.mean, "null") +
                       ", \"sd\": " + ShortestTextOr(s.sd, "null") +
                       ", \"q2.5\": " + ShortestTextOr(s.low, "null") +
                       ", \"q97.5\": " + ShortestTextOr(s.high, "null") +
                       ", \"mcse_mean\": " + ShortestTextOr(s.mcseMean, "null") +
                       ", \"ess_mean\": " + ShortestTextOr(s.essMean, "null") +
                       "},\n \"individuals\": [";
    for (std::size_t i = 1; i <= steepness.individuals.size(); ++i) {
        const WinSumSummary& w = steepness.individuals[i - 1];
        json += std::string(i > 1 ? ",\n  " : "\n  ") + "{\"individual\": " + std::to_string(i) +
                ", \"label\": " + JsonString(LabelOf(labels, static_cast<int>(i))) +
                ", \"mean\": " + ShortestTextOr(w.mean, "null") +
                ", \"q2.5\": " + ShortestTextOr(w.low, "null") +
                ", \"q97.5\": " + ShortestTextOr(w.high, "null") + "}";
    }
    return json + "]}\n";
}

std::string SteepnessText(const BayesianSteepness& steepness, LinkSource source,
                          const std::vector<std::string>& labels)
{
    const std::size_t chains = ChainCount(steepness);
    std::string text = "Bayesian steepness over " + std::to_string(steepness.perDraw.size()) +
                       " draws in " + std::to_string(chains) +
                       (chains == 1 ? " chain" : " chains") +
                       "\nLink: " + std::string(LinkName(steepness.link)) + " (" +
                       LinkSourceText(source) + ")\n\n";
    const PosteriorSummary& s = steepness.steepness;
    text += AlignedTable(
        {{"", "mean", "sd", "2.5%", "97.5%", "mcse_mean", "ess_mean"},
         {"steepness", RoundedSteepness(s.mean), RoundedSteepness(s.sd), RoundedSteepness(s.low),
          RoundedSteepness(s.high), RoundedSteepness(s.mcseMean), RoundedSteepness(s.essMean, 0)}},
        1);
    text += "\nSummed winning probability S_i of each individual\n";
    TextRows rows{{"#", "label", "mean", "2.5%", "97.5%"}};
    for (std::size_t i = 1; i <= steepness.individuals.size(); ++i) {
        const WinSumSummary& w = steepness.individuals[i - 1];
        rows.push_back({std::to_string(i), LabelOf(labels, static_cast<int>(i)),
                        RoundedSteepness(w.mean), RoundedSteepness(w.low),
                        RoundedSteepness(w.high)});
    }
    return text + AlignedTable(rows, 2);
}

std::string SteepnessDrawsCsv(const BayesianSteepness& steepness, std::span<const int> chainNumbers)
{
    std::vector<std::size_t> lengths(steepness.chainLengths.begin(), steepness.chainLengths.end());
    if (lengths.empty())
        lengths.push_back(steepness.perDraw.size());
    std::string csv = "chain,draw,steepness\n";
    std::size_t s = 0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        const std::string chain =
            std::to_string(k < chainNumbers.size() ? chainNumbers[k] : static_cast<int>(k) + 1);
        for (std::size_t draw = 1; draw <= lengths[k] && s < steepness.perDraw.size(); ++draw)
            csv += chain + "," + std::to_string(draw) + "," + ShortestText(steepness.perDraw[s++]) +
                   "\n";
    }
    return csv;
}

} // namespace tallymere
