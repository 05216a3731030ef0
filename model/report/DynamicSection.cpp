#include "report/DynamicSection.h"

#include "common/CalendarDate.h"
#include "common/Quantile.h"
#include "common/TextFields.h"
#include "common/TextForm.h"
#include "common/Utf8.h"
#include "report/HtmlWriter.h"
#include "report/ReportSections.h"
#include "report/SvgFigures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace tallymere
{
namespace
{

// The figure's measures, named apart from SvgFigures.cpp's (one unity
// batch may hold both).
constexpr double kBandsMargin = 10.0;
constexpr double kBandsPlotWidth = 640.0;
constexpr double kBandsPlotHeight = 320.0;
constexpr double kBandsLegendRow = 15.0;
constexpr double kBandsCharWidth = 7.0;

std::string BandsNumber(double value)
{
    return FixedText(value, 0, 1);
}

std::string BandsColour(int index, int count)
{
    const Rgb colour = TrajectoryColour(index, count);
    return "rgb(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
           std::to_string(colour.blue) + ")";
}

double BandsTextWidth(std::string_view text)
{
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters)
        at += std::max<std::size_t>(1, Utf8SequenceLength(text, at));
    return static_cast<double>(characters) * kBandsCharWidth;
}

std::string BandsText(double x, double y, std::string_view text, std::string_view extra = {})
{
    return Element("text", EscapeHtml(text),
                   Attribute("x", BandsNumber(x)) + Attribute("y", BandsNumber(y)) +
                       std::string(extra)) +
           "\n";
}

std::string BandsLine(double x1, double y1, double x2, double y2, std::string_view stroke,
                      double width)
{
    return "<line" + Attribute("x1", BandsNumber(x1)) + Attribute("y1", BandsNumber(y1)) +
           Attribute("x2", BandsNumber(x2)) + Attribute("y2", BandsNumber(y2)) +
           Attribute("stroke", stroke) + Attribute("stroke-width", BandsNumber(width)) + "/>\n";
}

// The runs of consecutive periods of `bands`: an absence breaks the line.
std::vector<std::vector<StrengthBand>> ConsecutiveRuns(const std::vector<StrengthBand>& bands)
{
    std::vector<std::vector<StrengthBand>> runs;
    for (const StrengthBand& band : bands) {
        if (runs.empty() || runs.back().back().period + 1 != band.period)
            runs.emplace_back();
        runs.back().push_back(band);
    }
    return runs;
}

// The polygon of a band between `low` and `high` over a run of periods.
template <typename X, typename Y>
std::string BandPolygon(const std::vector<StrengthBand>& run, double StrengthBand::*low,
                        double StrengthBand::*high, const X& x, const Y& y)
{
    std::string points;
    for (const StrengthBand& band : run)
        points += BandsNumber(x(band.period)) + "," + BandsNumber(y(band.*high)) + " ";
    for (auto band = run.rbegin(); band != run.rend(); ++band)
        points += BandsNumber(x(band->period)) + "," + BandsNumber(y((*band).*low)) + " ";
    points.pop_back();
    return points;
}

const StrengthBand* BandIn(const IndividualBands& individual, int period)
{
    for (const StrengthBand& band : individual.bands)
        if (band.period == period)
            return &band;
    return nullptr;
}

std::string BandTip(const IndividualBands& individual, const DynamicLayout& layout, int chosen)
{
    const std::string& label = layout.periods[static_cast<std::size_t>(chosen)].label;
    const StrengthBand* band = BandIn(individual, chosen);
    if (band == nullptr)
        return individual.name + ": absent in " + label;
    return individual.name + " in " + label + ": median " + ShortestText(band->q50) + ", 50% " +
           ShortestText(band->q25) + " to " + ShortestText(band->q75) + ", 95% " +
           ShortestText(band->q2_5) + " to " + ShortestText(band->q97_5);
}

// The pooled draws of one variable over `chains` (empty: every chain).
std::vector<double> PooledValues(const Draws& draws, std::size_t variable,
                                 const std::vector<int>& chains)
{
    std::vector<double> values;
    const auto add = [&](std::size_t chain) {
        const std::vector<double>& column = draws.values[chain][variable];
        values.insert(values.end(), column.begin(), column.end());
    };
    if (chains.empty())
        for (std::size_t chain = 0; chain < draws.ChainCount(); ++chain)
            add(chain);
    for (const int chain : chains)
        add(static_cast<std::size_t>(chain - 1));
    return values;
}

StrengthBand BandOf(std::vector<double>&& values, int period)
{
    std::sort(values.begin(), values.end());
    return {period,
            QuantileOfSorted(values, 0.025),
            QuantileOfSorted(values, 0.25),
            QuantileOfSorted(values, 0.5),
            QuantileOfSorted(values, 0.75),
            QuantileOfSorted(values, 0.975)};
}

// The periods' length as the methods name it: from fit.json's record of
// --period when there is one, else told from the first period of the
// layout (a label of a year or a month names a calendar unit, any other
// period is a block of days).
std::string PeriodLengthWords(PeriodLength length)
{
    switch (length.unit) {
    case PeriodUnit::Day:
        return "days";
    case PeriodUnit::Week:
        return "weeks counted from the first contest's day";
    case PeriodUnit::Month:
        return "calendar months";
    case PeriodUnit::Year:
        return "calendar years";
    case PeriodUnit::Days:
        break;
    }
    return "blocks of " + std::to_string(length.days) +
           " days counted from the first contest's day";
}

std::string PeriodLengthOf(const Workspace& workspace)
{
    const std::optional<FitProvenance>& provenance = workspace.source.provenance;
    if (provenance && provenance->dynamic)
        return PeriodLengthWords(provenance->dynamic->period);
    const Period& first = workspace.dynamic->layout.periods.front();
    if (first.label.size() == 4)
        return PeriodLengthWords({PeriodUnit::Year, 1});
    if (first.label.size() == 7)
        return PeriodLengthWords({PeriodUnit::Month, 1});
    const int days = first.lastDay - first.firstDay + 1;
    return PeriodLengthWords(days == 1 ? PeriodLength{PeriodUnit::Day, 1}
                                       : PeriodLength{PeriodUnit::Days, days});
}

bool DrawsHaveFamily(const Draws& draws, std::string_view family)
{
    return std::ranges::any_of(draws.variables,
                               [&](const DrawVariable& v) { return v.family == family; });
}

// The outcome model of a contest, with the draw term when the fit sampled
// one (its draws hold nu or theta).
std::string OutcomeModelText(bool logit, const Draws& draws)
{
    if (logit) {
        std::string text = "logistic(d[w,k] - d[l,k]) (logit link)";
        if (DrawsHaveFamily(draws, "nu"))
            text += "; with draws in the data, Davidson's model: with a = d[w,k] and b = d[l,k], "
                    "P(w beats l) = e^a / (e^a + e^b + nu e^((a+b)/2)) and P(draw) = nu "
                    "e^((a+b)/2) / (the same sum), log nu ~ Normal(0, 1)";
        return text;
    }
    if (DrawsHaveFamily(draws, "theta"))
        return "Phi(d[w,k] - d[l,k] - theta) (probit link) and a draw probability Phi(d[w,k] - "
               "d[l,k] + theta) - Phi(d[w,k] - d[l,k] - theta), theta ~ Half-Normal(0, 1)";
    return "Phi(d[w,k] - d[l,k]) (probit link)";
}

std::string ModelDecimal(double value)
{
    return ShortestText(value);
}

} // namespace

std::vector<IndividualBands> StrengthBandsOf(const PeriodSlice& slice)
{
    std::map<int, IndividualBands> byIndividual;
    const Draws& draws = *slice.draws;
    for (std::size_t v = 0; v < draws.variables.size(); ++v) {
        const DrawVariable& variable = draws.variables[v];
        if (variable.family != "d" || variable.index.size() != 2 || !draws.faults[v].empty())
            continue;
        const int i = variable.index[0];
        const int k = variable.index[1];
        if (i < 1 || i > static_cast<int>(slice.layout.names.size()) || k < 1 ||
            k > static_cast<int>(slice.layout.periods.size()))
            continue;
        std::vector<double> values = PooledValues(draws, v, slice.chains);
        if (values.empty())
            continue;
        IndividualBands& individual = byIndividual[i];
        individual.individual = i;
        individual.name = slice.layout.names[static_cast<std::size_t>(i - 1)];
        individual.bands.push_back(BandOf(std::move(values), k - 1));
    }
    std::vector<IndividualBands> bands;
    for (auto& [i, individual] : byIndividual) {
        std::sort(individual.bands.begin(), individual.bands.end(),
                  [](const StrengthBand& a, const StrengthBand& b) { return a.period < b.period; });
        bands.push_back(std::move(individual));
    }
    return bands;
}

std::string StrengthBandsSvg(const std::vector<IndividualBands>& bands, const DynamicLayout& layout,
                             int chosen, const std::string& caption)
{
    double low = INFINITY;
    double high = -INFINITY;
    for (const IndividualBands& individual : bands)
        for (const StrengthBand& band : individual.bands) {
            low = std::min(low, band.q2_5);
            high = std::max(high, band.q97_5);
        }
    if (!(low < high)) {
        low = (std::isfinite(low) ? low : 0.0) - 1.0;
        high = low + 2.0;
    }
    const double room = 0.04 * (high - low);
    low -= room;
    high += room;
    const int periods = std::max(1, static_cast<int>(layout.periods.size()));
    const double left = kBandsMargin + 48.0;
    const double top = kBandsMargin + 24.0;
    const double bottom = top + kBandsPlotHeight;
    const double step = kBandsPlotWidth / periods;
    const auto x = [&](int period) { return left + (period + 0.5) * step; };
    const auto y = [&](double strength) {
        return bottom - (strength - low) / (high - low) * kBandsPlotHeight;
    };

    std::string out = BandsText(kBandsMargin, kBandsMargin + 12.0, caption);
    out += "<rect" + Attribute("x", BandsNumber(x(chosen) - step / 2)) +
           Attribute("y", BandsNumber(top)) + Attribute("width", BandsNumber(step)) +
           Attribute("height", BandsNumber(kBandsPlotHeight)) + Attribute("fill", "#eeeeee") +
           "/>\n";
    out += BandsLine(left, top, left, bottom, "black", 1) +
           BandsLine(left, bottom, left + kBandsPlotWidth, bottom, "black", 1);
    for (const double tick : RoundTicks(low, high, 6)) {
        if (tick < low || tick > high)
            continue;
        out += BandsLine(left - 4, y(tick), left, y(tick), "black", 1);
        out +=
            BandsText(left - 6, y(tick) + 4, ShortestText(tick), Attribute("text-anchor", "end"));
    }
    if (low < 0.0 && high > 0.0)
        out += BandsLine(left, y(0.0), left + kBandsPlotWidth, y(0.0), "gray", 0.5);
    // At most about eight labels along the bottom, the analysed one always.
    const int every = std::max(1, (periods + 7) / 8);
    for (int k = 0; k < static_cast<int>(layout.periods.size()); ++k) {
        out += BandsLine(x(k), bottom, x(k), bottom + 4, "black", 1);
        if (k % every == 0 || k == chosen)
            out += BandsText(x(k), bottom + 16, layout.periods[static_cast<std::size_t>(k)].label,
                             Attribute("text-anchor", "middle") +
                                 (k == chosen ? Attribute("font-weight", "bold") : ""));
    }
    out += BandsText(left + kBandsPlotWidth / 2, bottom + 32, "period",
                     Attribute("text-anchor", "middle"));

    const int count = static_cast<int>(bands.size());
    const int rowsPerColumn = std::max(1, static_cast<int>(kBandsPlotHeight / kBandsLegendRow));
    double legendLeft = left + kBandsPlotWidth + 24.0;
    double columnWidth = 0;
    for (int n = 0; n < count; ++n) {
        const IndividualBands& individual = bands[static_cast<std::size_t>(n)];
        const std::string colour = BandsColour(n, count);
        std::string marks;
        for (const std::vector<StrengthBand>& run : ConsecutiveRuns(individual.bands)) {
            // A band over one period has no width: its intervals are bars,
            // set apart by individual so that bars in one period do not hide
            // each other.
            const double apart =
                run.size() == 1 ? (n - (count - 1) / 2.0) * std::min(6.0, 0.4 * step / count) : 0;
            if (run.size() == 1) {
                const StrengthBand& band = run.front();
                const double bar = x(band.period) + apart;
                marks += BandsLine(bar, y(band.q2_5), bar, y(band.q97_5), colour, 1);
                marks += BandsLine(bar, y(band.q25), bar, y(band.q75), colour, 4);
            }
            marks += "<polygon" +
                     Attribute("points",
                               BandPolygon(run, &StrengthBand::q2_5, &StrengthBand::q97_5, x, y)) +
                     Attribute("fill", colour) + Attribute("fill-opacity", "0.1") + "/>\n";
            marks += "<polygon" +
                     Attribute("points",
                               BandPolygon(run, &StrengthBand::q25, &StrengthBand::q75, x, y)) +
                     Attribute("fill", colour) + Attribute("fill-opacity", "0.25") + "/>\n";
            std::string medians;
            for (const StrengthBand& band : run)
                medians += BandsNumber(x(band.period)) + "," + BandsNumber(y(band.q50)) + " ";
            medians.pop_back();
            marks += "<polyline" + Attribute("points", medians) + Attribute("fill", "none") +
                     Attribute("stroke", colour) + Attribute("stroke-width", "1.5") + "/>\n";
            for (const StrengthBand& band : run)
                marks += "<circle" + Attribute("cx", BandsNumber(x(band.period) + apart)) +
                         Attribute("cy", BandsNumber(y(band.q50))) + Attribute("r", "2") +
                         Attribute("fill", colour) + "/>\n";
        }
        out +=
            Element("g", "\n" + Element("title", EscapeHtml(BandTip(individual, layout, chosen))) +
                             "\n" + marks) +
            "\n";
        const int row = n % rowsPerColumn;
        if (n > 0 && row == 0) {
            legendLeft += columnWidth + 16.0;
            columnWidth = 0;
        }
        const double legendY = top + row * kBandsLegendRow;
        out += BandsLine(legendLeft, legendY + 7, legendLeft + 16, legendY + 7, colour, 3);
        out += BandsText(legendLeft + 20, legendY + 11, individual.name);
        columnWidth = std::max(columnWidth, 20 + BandsTextWidth(individual.name));
    }
    const double width =
        std::max(legendLeft + columnWidth, kBandsMargin + BandsTextWidth(caption)) + kBandsMargin;
    const double height = bottom + 32 + kBandsMargin + 4;
    const std::string attributes =
        Attribute("xmlns", "http://www.w3.org/2000/svg") + Attribute("width", BandsNumber(width)) +
        Attribute("height", BandsNumber(height)) +
        Attribute("viewBox", "0 0 " + BandsNumber(width) + " " + BandsNumber(height)) +
        Attribute("role", "img") + Attribute("font-family", "sans-serif") +
        Attribute("font-size", "11.0");
    return Element("svg", "\n" + Element("title", EscapeHtml(caption)) + "\n" + out, attributes) +
           "\n";
}

std::string DynamicSection(const Workspace& workspace, const std::vector<IndividualBands>& bands,
                           const RankProbabilities& ranks, const std::vector<std::string>& names)
{
    if (!workspace.dynamic)
        return {};
    const PeriodSlice& slice = *workspace.dynamic;
    const DynamicLayout& layout = slice.layout;
    const std::string span = layout.periods.front().label + " to " + layout.periods.back().label;
    std::string body =
        Paragraph("Each individual's strength in every period it was present, from a model in "
                  "which strengths walk from one period to the next: the line is the posterior "
                  "median, the dark band the 50% interval and the light band the 95% interval; "
                  "a line breaks where the individual was absent. The other sections rank the "
                  "individuals of " +
                  slice.Label() + ", the shaded period.") +
        Element("figure", StrengthBandsSvg(bands, layout, slice.period,
                                           "Strength over time, " + span +
                                               ": posterior median with 50% and 95% intervals (" +
                                               slice.Label() + " shaded)"));

    HtmlTable table;
    table.caption = "Ranks in " + slice.Label() +
                    ", the period analysed: the strength's posterior median and 95% interval, "
                    "P(rank 1), the mean rank and the 95% rank interval, in number order";
    table.header = {"Individual", "Name",      "Median",   "2.5%",  "97.5%",
                    "P(rank 1)",  "Mean rank", "95% from", "95% to"};
    const auto figure = [](double value, int decimals) {
        const std::string exact = ShortestText(value);
        return HtmlCell{RoundedForDisplay(exact, decimals), exact};
    };
    for (int k = 1; k <= ranks.individuals; ++k) {
        const auto at = static_cast<std::size_t>(k - 1);
        std::vector<HtmlCell> row{{std::to_string(k), {}},
                                  {at < names.size() ? names[at] : std::string(), {}}};
        const IndividualBands* individual = nullptr;
        if (at < slice.individuals.size())
            for (const IndividualBands& candidate : bands)
                if (candidate.individual == slice.individuals[at])
                    individual = &candidate;
        const StrengthBand* band =
            individual == nullptr ? nullptr : BandIn(*individual, slice.period);
        if (band != nullptr) {
            row.push_back(figure(band->q50, 2));
            row.push_back(figure(band->q2_5, 2));
            row.push_back(figure(band->q97_5, 2));
        } else {
            row.insert(row.end(), 3, HtmlCell{"NA", {}});
        }
        row.push_back(figure(ranks.RankProbability(k, 1), 3));
        row.push_back(figure(ranks.MeanRank(k), 2));
        row.push_back({std::to_string(ranks.rankLow[at]), std::to_string(ranks.rankLow[at])});
        row.push_back({std::to_string(ranks.rankHigh[at]), std::to_string(ranks.rankHigh[at])});
        table.rows.push_back(std::move(row));
    }
    body += TableFoldedWhenLong(table, "Ranks in " + slice.Label() + " of the " +
                                           std::to_string(ranks.individuals) +
                                           " individuals present, with their strengths");
    return Section("strengths-over-time", "Strengths over time", body);
}

std::string PeriodFact(const Workspace& workspace)
{
    if (!workspace.dynamic)
        return {};
    const PeriodSlice& slice = *workspace.dynamic;
    const Period& period = slice.layout.periods[static_cast<std::size_t>(slice.period)];
    return period.label + " (period " + std::to_string(slice.period + 1) + " of " +
           std::to_string(slice.layout.periods.size()) + ", " + IsoDate(period.firstDay) + " to " +
           IsoDate(period.lastDay) + ")";
}

std::string DynamicModelText(const Workspace& workspace)
{
    if (!workspace.dynamic)
        return {};
    const PeriodSlice& slice = *workspace.dynamic;
    const std::optional<FitProvenance>& provenance = workspace.source.provenance;
    const bool logit = !provenance || provenance->link == LinkFunction::Logit;
    const std::string s = provenance ? "s = " + ModelDecimal(provenance->priorSd) : "s";
    const std::string t =
        provenance && provenance->dynamic ? "t = " + ModelDecimal(provenance->dynamic->tauSd) : "t";
    std::string text =
        "The strengths were sampled from the dynamic dominance model, over " +
        std::to_string(slice.layout.periods.size()) + " periods of " + PeriodLengthOf(workspace) +
        " (" + slice.layout.periods.front().label + " to " + slice.layout.periods.back().label +
        "): d[i,k] exists for each individual i present in period k; at its first period "
        "d[i,first] ~ Normal(0, s^2), " +
        s +
        "; between consecutive present periods k1 < k2 of i, d[i,k2] ~ Normal(d[i,k1], "
        "tau^2 (k2 - k1)), with tau ~ Half-Normal(0, t^2), " +
        t + ". A decided contest in period k won by w over l has probability " +
        OutcomeModelText(logit, *slice.draws) + ". ";
    if (provenance)
        text += std::to_string(provenance->chains) + " chains of " +
                std::to_string(provenance->samples) + " kept draws each followed " +
                std::to_string(provenance->warmup) + " warm-up sweeps; seed " +
                std::to_string(provenance->seed) + ". ";
    text += "The orderings, ranks and steepness above are those of " + slice.Label() +
            ", the strengths d[i,k] of its " + std::to_string(workspace.variables.size()) +
            " individuals present.";
    return text;
}

} // namespace tallymere
