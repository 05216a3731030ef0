/*
 * Draws the report's figures as SVG text: heat maps of ranks and pairs, interval plots, the
 * hierarchy's shape and Elo rating curves. Each figure works out its layout in pixels, appends its
 * elements to one string and hands that to Svg, which wraps it with a size and a title. Both heat
 * maps fill a Grid for GridSvg, and both interval plots go through IntervalFigureOf. Later
 * elements paint over earlier ones, so the order of appending is part of each drawing. Individuals
 * count from 1 in the rank maps but from 0 in the Elo curves.
 */
#include "report/SvgFigures.h"

#include "common/CalendarDate.h"
#include "common/TextFields.h"
#include "common/TextForm.h"
#include "common/Utf8.h"
#include "report/HeatScale.h"
#include "report/HtmlWriter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <tuple>

namespace tallymere
{
namespace
{

constexpr double kFontSize = 11.0;
// A generous width per character: the figure is laid out without measuring
// text, so labels get room for their widest glyphs.
constexpr double kCharWidth = 7.0;
// The empty border around a figure, and the left edge of its caption.
constexpr double kMargin = 10.0;
constexpr double kGap = 8.0;
// 60 steps over 240 pixels make each colour patch of the legend 4 pixels wide.
constexpr int kLegendSteps = 60;
constexpr double kLegendWidth = 240.0;
constexpr double kLegendHeight = 12.0;

std::string Num(double value)
{
    // One decimal places a mark to a tenth of a pixel, which keeps the text of figures with
    // thousands of cells short. Stroke widths pass through here as well, so they are rounded the
    // same way.
    return FixedText(value, 0, 1);
}

std::string ColourText(const Rgb& colour)
{
    return "rgb(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
           std::to_string(colour.blue) + ")";
}

double TextWidth(std::string_view text)
{
    // Counts characters rather than bytes, so that a name with accented letters is not given too
    // much room. A step is at least one byte, so the loop ends whatever length is reported. A
    // label of 10 characters counts as 70 pixels at the full font size; callers that use a smaller
    // font scale the result.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters)
        at += std::max<std::size_t>(1, Utf8SequenceLength(text, at));
    return static_cast<double>(characters) * kCharWidth;
}

std::string FigureLabelOf(const std::vector<std::string>& labels, int individual)
{
    // `individual` counts from 1. A 0 would wrap round to a huge index and so fail the bounds
    // test, which makes the fallback cover it as well as a list that is too short or an empty
    // label: individual 17 then reads "#17".
    const auto index = static_cast<std::size_t>(individual - 1);
    return index < labels.size() && !labels[index].empty() ? labels[index]
                                                           : "#" + std::to_string(individual);
}

std::string Text(double x, double y, std::string_view text, std::string_view extra = {})
{
    // `text` is escaped here, but `extra` is pasted in as it stands and has to be finished
    // attributes, as Attribute makes them. In SVG, y is the baseline of the text and not its top,
    // hence the small downward offsets callers add to centre a label.
    return Element("text", EscapeHtml(text),
                   Attribute("x", Num(x)) + Attribute("y", Num(y)) + std::string(extra)) +
           "\n";
}

std::string Rect(double x, double y, double width, double height, const std::string& fill,
                 std::string_view tip = {})
{
    const std::string attributes = Attribute("x", Num(x)) + Attribute("y", Num(y)) +
                                   Attribute("width", Num(width)) +
                                   Attribute("height", Num(height)) + Attribute("fill", fill);
    // A tip becomes a <title> child, which browsers show when the pointer rests on the rectangle.
    // Without one the element closes itself, which saves text in the legend's patches and on the
    // diagonal of the pair map.
    if (tip.empty())
        return "<rect" + attributes + "/>\n";
    return Element("rect", Element("title", EscapeHtml(tip)), attributes) + "\n";
}

std::string Line(double x1, double y1, double x2, double y2, std::string_view stroke, double width)
{
    return "<line" + Attribute("x1", Num(x1)) + Attribute("y1", Num(y1)) +
           Attribute("x2", Num(x2)) + Attribute("y2", Num(y2)) + Attribute("stroke", stroke) +
           Attribute("stroke-width", Num(width)) + "/>\n";
}

std::string Svg(double width, double height, std::string_view label, const std::string& content)
{
    // The viewBox has the same size as the picture, so one unit is one pixel at the natural size
    // and the drawing scales as a whole when a page resizes it. `label` is escaped below, while
    // `content` is already markup and must not be escaped again.
    const std::string attributes =
        Attribute("xmlns", "http://www.w3.org/2000/svg") + Attribute("width", Num(width)) +
        Attribute("height", Num(height)) +
        Attribute("viewBox", "0 0 " + Num(width) + " " + Num(height)) + Attribute("role", "img") +
        Attribute("font-family", "sans-serif") + Attribute("font-size", Num(kFontSize));
    return Element("svg", "\n" + Element("title", EscapeHtml(label)) + "\n" + content, attributes) +
           "\n";
}

// The text of a legend's mark: as many decimals as a quarter of the scale's
// top needs to read apart from its neighbours (0.33 shows 0.08, 0.17, ...).
std::string LegendMarkText(double value, double top)
{
    // A top of 1 gets two decimals, which tells the marks 0.25 and 0.75 apart; a top of 4 or more
    // needs none.
    const int decimals = top >= 4.0 ? 0 : top >= 0.4 ? 2 : 3;
    return value == 0.0 ? std::string("0") : FixedText(value, 0, decimals);
}

// The colour scale of `scale`, from 0 to its top (the largest value the map
// shows), with five marks, its top left at (left, top).
std::string Legend(const HeatScale& scale, double left, double top)
{
    std::string out;
    const double step = kLegendWidth / kLegendSteps;
    // Dividing by kLegendSteps - 1 lets the patches run from exactly 0 to exactly 1, so the last
    // shows the colour of the scale's top. Each is 0.2 pixels wider than its step, and the overlap
    // hides hairline gaps between neighbours.
    for (int k = 0; k < kLegendSteps; ++k)
        out += Rect(left + k * step, top, step + 0.2, kLegendHeight,
                    ColourText(HeatRgb(static_cast<double>(k) / (kLegendSteps - 1))));
    out += "<rect" + Attribute("x", Num(left)) + Attribute("y", Num(top)) +
           Attribute("width", Num(kLegendWidth)) + Attribute("height", Num(kLegendHeight)) +
           Attribute("fill", "none") + Attribute("stroke", "gray") + "/>\n";
    // Five marks at the quarters of the bar, 60 pixels apart: k = 0 stands at its left end and k =
    // 4 at its right end, where the value is scale.top.
    for (int k = 0; k < 5; ++k) {
        const double x = left + k * kLegendWidth / 4;
        out += Line(x, top + kLegendHeight, x, top + kLegendHeight + 3, "black", 1);
        out += Text(x, top + kLegendHeight + 15, LegendMarkText(scale.top * k / 4, scale.top),
                    Attribute("text-anchor", "middle"));
    }
    out += Text(left + kLegendWidth + kGap, top + kLegendHeight - 2, "probability");
    return out;
}

double CellSize(int individuals)
{
    // The larger side of the grid is meant to fill about 640 pixels: 20 individuals get cells of
    // 32. Up to 18 individuals the cell stays at 34, and from 64 on it stays at 10, so that larger
    // maps grow instead of becoming unreadable. The inner max avoids a division by zero for an
    // empty grid.
    return std::clamp(640.0 / std::max(individuals, 1), 10.0, 34.0);
}

// A grid of probabilities: rows of `order`, and columns `columns` of them,
// value(row individual, column index) in each; labels on the left, the
// column headers on top (upright or turned), and the legend below.
struct Grid {
    // Its size is the number of rows GridSvg draws, so values, tips and, where there are side
    // headers, sideTexts need an entry for each row.
    std::vector<std::string> rowLabels;
    // Its size is the number of columns; each row of values and of tips needs as many entries.
    std::vector<std::string> columnLabels;
    // Turned labels stand on each column, since they take up height instead of width; upright ones
    // may be thinned out by ColumnLabelStride.
    bool turnedColumnLabels = false;
    std::vector<std::vector<double>> values; // [row][column], NaN: no value
    // Laid out like values; an empty tip leaves the cell without a <title>.
    std::vector<std::vector<std::string>> tips;
    // The headings of extra text columns to the right of the cells; empty when there are none.
    std::vector<std::string> sideHeaders;
    std::vector<std::vector<std::string>> sideTexts; // [row][side column]
};

double WidestLabel(const std::vector<std::string>& labels)
{
    double widest = 0.0;
    for (const std::string& label : labels)
        widest = std::max(widest, TextWidth(label));
    return widest;
}

// Every how many columns a label stands so that labels of `widest` pixels
// never run together in cells of `cell` pixels: every column when they fit,
// else round steps of 5, 10, 20, 50, ... (1, 5, 10, 15 reads better than
// 1, 2, 4, 6).
std::size_t ColumnLabelStride(double widest, double cell)
{
    if (cell >= widest + 3.0)
        return 1;
    // Tries 5, 10, 20, then 50, 100, 200 and so on, and takes the first whose cells span the
    // widest label plus 3 pixels. With 64 ranks the cell is 10 pixels and "64" is 14 wide: 10 <
    // 17, but 5 * 10 = 50 is enough, so the stride is 5. The loop has no upper bound and relies on
    // `cell` being positive, which CellSize ensures with its least size of 10.
    for (std::size_t stride = 1;; stride *= 10) {
        for (const std::size_t factor : {5, 10, 20}) {
            if (static_cast<double>(stride * factor) * cell >= widest + 3.0)
                return stride * factor;
        }
    }
}

// Whether column `c` (0-based) of a grid labelled every `stride` columns
// carries its label: the first, then every stride-th (1, 5, 10, 15, ...).
bool LabelledColumn(std::size_t c, std::size_t stride)
{
    // Columns count from 0 while the labels count from 1, hence c + 1: with a stride of 5, columns
    // 0, 4 and 9 carry 1, 5 and 10.
    return stride == 1 || c == 0 || (c + 1) % stride == 0;
}

// The font of the labels beside rows of `cell` pixels: the figure's own
// down to 8, so that neighbouring labels do not overlap.
double LabelFontSize(double cell)
{
    return std::clamp(cell, 8.0, kFontSize);
}

double ScaleTopOf(const Grid& grid)
{
    // The whole grid goes into one list, missing values included, so that all rows share one
    // colour scale and their colours can be compared.
    std::vector<double> all;
    for (const auto& row : grid.values)
        all.insert(all.end(), row.begin(), row.end());
    return HeatScaleOf(all).top;
}

std::string GridSvg(const Grid& grid, const std::string& caption)
{
    const auto rows = grid.rowLabels.size();
    const auto columns = grid.columnLabels.size();
    // Cells are square, so the longer side decides their size.
    const double cell = CellSize(static_cast<int>(std::max(rows, columns)));
    const HeatScale scale{ScaleTopOf(grid)};
    const double font = LabelFontSize(cell);
    // Set just when the labels shrink, which starts at 59 individuals (640 / 59 = 10.8 pixels).
    // Otherwise the font size of the <svg> element applies.
    const std::string fontAttribute =
        font < kFontSize ? Attribute("font-size", Num(font)) : std::string();
    // TextWidth assumes the full font size, so the width is scaled by font / kFontSize to match
    // the labels as drawn.
    const double left = kMargin + WidestLabel(grid.rowLabels) * font / kFontSize + kGap;
    const double header =
        grid.turnedColumnLabels ? WidestLabel(grid.columnLabels) * font / kFontSize + kGap : 18.0;
    const double top = kMargin + 18.0 + header;
    // A two-decimal figure needs a cell of 30 pixels, which grids of up to 21 rows and columns
    // have (640 / 21 = 30.5). Larger ones leave the value to the tip.
    const bool cellTexts = cell >= 30.0;
    const std::size_t stride =
        grid.turnedColumnLabels ? 1 : ColumnLabelStride(WidestLabel(grid.columnLabels), cell);
    std::string out = Text(kMargin, kMargin + 12.0, caption);
    for (std::size_t c = 0; c < columns; ++c) {
        const double middle = left + (static_cast<double>(c) + 0.5) * cell;
        // The text is placed at the origin and then moved, so that the turn by -90 degrees happens
        // around its own start and the label reads upwards from just above the grid. Shifting it
        // right by a third of the font centres the turned letters on the column.
        if (grid.turnedColumnLabels)
            out += Text(0, 0, grid.columnLabels[c],
                        Attribute("transform", "translate(" + Num(middle + font / 3) + "," +
                                                   Num(top - 4) + ") rotate(-90)") +
                            fontAttribute);
        else if (LabelledColumn(c, stride))
            out += Text(middle, top - 5, grid.columnLabels[c], Attribute("text-anchor", "middle"));
    }
    // Left edges of the side columns, found while their headers are written and used again by each
    // row below. `side` ends up past the last column and so also sets the figure's width.
    std::vector<double> sideLefts;
    double side = left + static_cast<double>(columns) * cell + kGap;
    for (std::size_t s = 0; s < grid.sideHeaders.size(); ++s) {
        sideLefts.push_back(side);
        // The header keeps the full font and is measured unscaled; the texts below it follow the
        // row labels' font and are scaled.
        double widest = TextWidth(grid.sideHeaders[s]);
        for (const auto& texts : grid.sideTexts)
            widest = std::max(widest, TextWidth(texts[s]) * font / kFontSize);
        out += Text(side, top - 5, grid.sideHeaders[s]);
        side += widest + kGap;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const double y = top + static_cast<double>(r) * cell;
        // Text hangs on its baseline, so about a third of the font below the middle of the row
        // makes it look centred.
        const double baseline = y + cell / 2 + font * 0.35;
        out += Text(left - kGap, baseline, grid.rowLabels[r],
                    Attribute("text-anchor", "end") + fontAttribute);
        for (std::size_t c = 0; c < columns; ++c) {
            const double value = grid.values[r][c];
            const double x = left + static_cast<double>(c) * cell;
            // The rectangle goes before the cell's figure, which would otherwise be painted over.
            // A NaN value still gets a rectangle, in whatever colour the scale gives it, but no
            // figure.
            out += Rect(x, y, cell, cell, ColourText(scale.ColourOf(value)), grid.tips[r][c]);
            if (cellTexts && !std::isnan(value))
                out += Text(x + cell / 2, baseline, FixedText(value, 0, 2),
                            Attribute("text-anchor", "middle") + Attribute("font-size", "9") +
                                Attribute("fill", scale.WantsLightText(value) ? "white" : "black"));
        }
        for (std::size_t s = 0; s < sideLefts.size(); ++s)
            out += Text(sideLefts[s], baseline, grid.sideTexts[r][s], fontAttribute);
    }
    const double legendTop = top + static_cast<double>(rows) * cell + 2 * kGap;
    out += Legend(scale, left, legendTop);
    // The widest of three parts decides: the grid with its side columns, the legend with room for
    // the word after it, or the caption. A small grid under a long caption is therefore not cut
    // off.
    const double width =
        std::max({side, left + kLegendWidth + 90.0, kMargin + TextWidth(caption)}) + kMargin;
    return Svg(width, legendTop + kLegendHeight + 20.0 + kMargin, caption, out);
}

std::string Counted(std::int64_t count, std::int64_t samples)
{
    return " (" + std::to_string(count) + " of " + std::to_string(samples) + " samples)";
}

} // namespace

std::vector<int> MeanRankOrder(const RankProbabilities& ranks)
{
    // The result holds individuals' numbers from 1, while rankSums is indexed from 0. Sums can
    // stand in for means because all are taken over the same ranks.samples. The sort is stable, so
    // equal sums keep the lower number first and the order is the same on each run.
    std::vector<int> order(static_cast<std::size_t>(ranks.individuals));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(), [&ranks](int a, int b) {
        return ranks.rankSums[static_cast<std::size_t>(a - 1)] <
               ranks.rankSums[static_cast<std::size_t>(b - 1)];
    });
    return order;
}

std::string RankHeatMapSvg(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    // Rows follow the mean rank while columns stay in the order 1 to n, so in a clear hierarchy
    // the dark cells gather along the diagonal.
    Grid grid;
    grid.sideHeaders = {"Mean rank", "95% interval"};
    const int n = ranks.individuals;
    for (int r = 1; r <= n; ++r)
        grid.columnLabels.push_back(std::to_string(r));
    for (const int i : MeanRankOrder(ranks)) {
        const std::string label = FigureLabelOf(labels, i);
        grid.rowLabels.push_back(label);
        std::vector<double> values;
        std::vector<std::string> tips;
        // Individual and rank both count from 1 here. The tip reads the value just pushed, so it
        // has to be built before `values` is moved into the grid.
        for (int r = 1; r <= n; ++r) {
            values.push_back(ranks.RankProbability(i, r));
            tips.push_back(label + " at rank " + std::to_string(r) + ": " +
                           ShortestText(values.back()) +
                           Counted(ranks.RankCount(i, r), ranks.samples));
        }
        grid.values.push_back(std::move(values));
        grid.tips.push_back(std::move(tips));
        // A NaN mean is shown as "-" instead of being formatted as a number.
        const double mean = ranks.MeanRank(i);
        grid.sideTexts.push_back(
            {std::isnan(mean) ? "-" : FixedText(mean, 0, 2),
             std::to_string(ranks.RankLow(i)) + "-" + std::to_string(ranks.RankHigh(i))});
    }
    return GridSvg(grid, "P(individual at rank) over " + std::to_string(ranks.samples) +
                             " samples; rows by mean rank");
}

std::string PairMapSvg(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    Grid grid;
    grid.turnedColumnLabels = true;
    // One order serves rows and columns, so the diagonal pairs each individual with itself and, in
    // a clear hierarchy, the high probabilities lie above it.
    const std::vector<int> order = MeanRankOrder(ranks);
    for (const int i : order) {
        grid.rowLabels.push_back(FigureLabelOf(labels, i));
        grid.columnLabels.push_back(FigureLabelOf(labels, i));
    }
    for (const int i : order) {
        std::vector<double> values;
        std::vector<std::string> tips;
        for (const int j : order) {
            values.push_back(ranks.AboveProbability(i, j));
            // An individual has no meaningful comparison with itself, so the diagonal gets no tip.
            tips.push_back(i == j
                               ? std::string()
                               : FigureLabelOf(labels, i) + " above " + FigureLabelOf(labels, j) +
                                     ": " + ShortestText(values.back()) +
                                     Counted(ranks.AboveCount(i, j), ranks.samples));
        }
        grid.values.push_back(std::move(values));
        grid.tips.push_back(std::move(tips));
        // There are no side headers, so GridSvg does not look inside this row; it keeps sideTexts
        // as long as rowLabels.
        grid.sideTexts.emplace_back();
    }
    return GridSvg(grid, "P(row above column) over " + std::to_string(ranks.samples) +
                             " samples; rows and columns by mean rank");
}

std::vector<double> RoundTicks(double low, double high, int count)
{
    // Written as !(high > low) so that a NaN bound is caught too. The logarithm below needs a
    // positive, finite span.
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high))
        return {low};
    // The step is the smallest of 1, 2, 5 or 10 times a power of ten that is at least a `count`-th
    // of the span. From -1.3 to 2.1 with 6, rough is 0.57 and power 0.1; 0.1, 0.2 and 0.5 are too
    // small, so the step is 1 and the ticks are -1, 0, 1 and 2.
    const double rough = (high - low) / std::max(count, 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough)
            break;
    }
    std::vector<double> ticks;
    // Each tick is k * step rather than a running sum, so rounding errors do not build up. The
    // slack of a billionth of a step keeps a last tick that rounding puts just above `high`; a
    // caller that needs strict bounds has to filter.
    for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; k += 1.0)
        ticks.push_back(k * step == 0.0 ? 0.0 : k * step);
    return ticks;
}

namespace
{

// How the strengths figure is laid out: the height of a row, the width of
// the plot, and every how many rows a label stands (1: all).
struct IntervalLayout {
    double rowHeight = 18.0;
    double plotWidth = 420.0;
    // Must be at least 1: it is both a loop increment and a divisor.
    std::size_t labelStride = 1;
};

std::string IntervalFigureOf(const std::vector<IntervalRow>& rows, const std::string& caption,
                             const IntervalLayout& layout)
{
    const double rowHeight = layout.rowHeight;
    const double plotWidth = layout.plotWidth;
    // The range starts as 0 to 0 and only widens, so the zero line drawn below is inside the plot
    // even when all strengths lie on one side. Rows without finite 95% limits do not count.
    double low = 0.0;
    double high = 0.0;
    std::vector<std::string> labels;
    for (const IntervalRow& row : rows) {
        if (std::isfinite(row.q2_5) && std::isfinite(row.q97_5)) {
            low = std::min(low, row.q2_5);
            high = std::max(high, row.q97_5);
        }
        labels.push_back(row.focal ? row.label + " (focal)" : row.label);
    }
    // No finite rows, or limits that are all 0, leave an empty range; x() would then divide by
    // zero.
    if (!(high > low))
        high = low + 1.0;
    // The left margin is measured from the labels that are drawn, so a long name that the stride
    // skips does not push the plot aside. The test r % labelStride == 0 below picks the same rows.
    std::vector<std::string> shownLabels;
    for (std::size_t r = 0; r < labels.size(); r += layout.labelStride)
        shownLabels.push_back(labels[r]);
    const double left = kMargin + WidestLabel(shownLabels) + kGap;
    const double top = kMargin + 24.0;
    const auto x = [&](double value) { return left + (value - low) / (high - low) * plotWidth; };
    // Marks no taller than their row, so that thin rows do not run together.
    const double dot = std::min(4.0, rowHeight / 2);
    const double thick = std::min(5.0, rowHeight * 0.6);
    std::string out = Text(kMargin, kMargin + 12.0, caption);
    const double bottom = top + static_cast<double>(rows.size()) * rowHeight;
    out += Line(x(0.0), top - 4, x(0.0), bottom, "#999999", 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const IntervalRow& row = rows[r];
        const double y = top + (static_cast<double>(r) + 0.5) * rowHeight;
        if (r % layout.labelStride == 0)
            out += Text(left - kGap, y + 4, labels[r], Attribute("text-anchor", "end"));
        if (!std::isfinite(row.q2_5) || !std::isfinite(row.q97_5) || !std::isfinite(row.q50))
            continue; // no draws to summarise: the label alone
        const std::string tip = labels[r] + ": median " + ShortestText(row.q50) + ", 50% " +
                                ShortestText(row.q25) + " to " + ShortestText(row.q75) + ", 95% " +
                                ShortestText(row.q2_5) + " to " + ShortestText(row.q97_5);
        // The thin 95% line comes first, the thick 50% line over it, and the median mark is added
        // last so that it stays visible on top.
        std::string marks = Line(x(row.q2_5), y, x(row.q97_5), y, "#08306b", 1.5) +
                            Line(x(row.q25), y, x(row.q75), y, "#08306b", thick);
        // The focal individual gets a hollow diamond instead of a dot. The path starts at the top
        // corner and goes right, down and left in relative steps of `side`: a dot of 4 gives steps
        // of 6 and a diamond 12 pixels high. The minus signs are put before `side` as text, which
        // works because it is positive.
        if (row.focal) {
            const std::string side = Num(dot * 1.5);
            marks += "<path" +
                     Attribute("d", "M" + Num(x(row.q50)) + " " + Num(y - dot * 1.5) + " l" + side +
                                        " " + side + " l-" + side + " " + side + " l-" + side +
                                        " -" + side + " z") +
                     Attribute("fill", "white") + Attribute("stroke", "#b2182b") +
                     Attribute("stroke-width", "2") + "/>\n";
        } else {
            marks += "<circle" + Attribute("cx", Num(x(row.q50))) + Attribute("cy", Num(y)) +
                     Attribute("r", Num(dot)) + Attribute("fill", "#b2182b") + "/>\n";
        }
        out += Element("g", "\n" + Element("title", EscapeHtml(tip)) + "\n" + marks) + "\n";
    }
    out += Line(left, bottom + 4, left + plotWidth, bottom + 4, "black", 1);
    const std::vector<double> ticks = RoundTicks(low, high, 6);
    // As many decimals as the step between ticks needs (0.1 * 3 reads 0.3).
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
    // A step of 0.5 gives ceil(0.30) = 1 decimal, 0.05 gives 2, and 20 gives a negative number
    // that is clamped to 0. The 1e-9 stops a step that rounding left a hair below 0.1 from getting
    // a second decimal.
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
    for (const double tick : ticks) {
        out += Line(x(tick), bottom + 4, x(tick), bottom + 8, "black", 1);
        out += Text(x(tick), bottom + 20, FixedText(tick, 0, decimals),
                    Attribute("text-anchor", "middle"));
    }
    out += Text(left + plotWidth / 2, bottom + 36, "strength d (posterior median, 50% and 95%)",
                Attribute("text-anchor", "middle"));
    const double width = std::max(left + plotWidth, kMargin + TextWidth(caption)) + 2 * kMargin;
    return Svg(width, bottom + 36 + kMargin + 4, caption, out);
}

} // namespace

std::string IntervalFigureSvg(const std::vector<IntervalRow>& rows, const std::string& caption)
{
    return IntervalFigureOf(rows, caption, IntervalLayout{});
}

std::string CompactIntervalFigureSvg(const std::vector<IntervalRow>& rows,
                                     const std::string& caption, double rowsHeight)
{
    constexpr double kLabelHeight = 13.0; // the least room a label reads in
    IntervalLayout layout;
    layout.plotWidth = 300.0;
    // Shares rowsHeight among the rows, within 3 to 18 pixels: 25 rows in 200 pixels get 8 each.
    // Past the lower limit the figure grows taller than asked. The max avoids dividing by zero
    // when there are no rows.
    layout.rowHeight = std::clamp(
        rowsHeight / static_cast<double>(std::max<std::size_t>(rows.size(), 1)), 3.0, 18.0);
    // Rounded up so that labelled rows are at least kLabelHeight apart: rows of 8 pixels give
    // ceil(1.6) = 2, a label on alternate rows, and rows of 18 give 1.
    layout.labelStride = static_cast<std::size_t>(std::ceil(kLabelHeight / layout.rowHeight));
    return IntervalFigureOf(rows, caption, layout);
}

// The text of one figure of the shape, as ShapeCsv writes it.
static std::string ShapeFigureText(const std::optional<double>& value)
{
    return value ? ShortestText(*value) : std::string("NA");
}

std::string ShapeFigureSvg(const HierarchyShape& shape, const std::string& caption)
{
    constexpr double kShapeWidth = 420.0;
    constexpr double kShapeHeight = 220.0;
    const double left = kMargin + TextWidth("0.00") + kGap;
    const double top = kMargin + 24.0;
    const double bottom = top + kShapeHeight;
    const double steps = static_cast<double>(std::max<std::size_t>(shape.points.size(), 1));
    // Rank differences count from 1 and each owns an equal column, with its mark in the middle: 10
    // points make columns of 42 pixels, and difference 1 stands 21 pixels from the axis. This
    // expects differences no larger than the number of points.
    const auto x = [&](int k) { return left + (k - 0.5) / steps * kShapeWidth; };
    const auto y = [&](double p) { return bottom - p * kShapeHeight; };
    std::string out = Text(kMargin, kMargin + 12.0, caption);

    // The bands and the mean line, where there is a posterior.
    const auto band = [&](std::optional<double> ShapePoint::*low,
                          std::optional<double> ShapePoint::*high, const char* colour) {
        std::string points;
        for (const ShapePoint& point : shape.points)
            if (point.*high)
                points += Num(x(point.rankDifference)) + "," + Num(y(*(point.*high))) + " ";
        for (auto at = shape.points.rbegin(); at != shape.points.rend(); ++at)
            if ((*at).*low)
                points += Num(x(at->rankDifference)) + "," + Num(y(*((*at).*low))) + " ";
        return points.empty()
                   ? std::string()
                   : "<polygon" + Attribute("points", points) + Attribute("fill", colour) + "/>\n";
    };
    // The wider 95% band has to come first, or it would cover the 50% band.
    out += band(&ShapePoint::q025, &ShapePoint::q975, "#c6dbef");
    out += band(&ShapePoint::q25, &ShapePoint::q75, "#85b1d7");
    std::string mean;
    for (const ShapePoint& point : shape.points)
        if (point.mean)
            mean += Num(x(point.rankDifference)) + "," + Num(y(*point.mean)) + " ";
    if (!mean.empty())
        out += "<polyline" + Attribute("points", mean) + Attribute("fill", "none") +
               Attribute("stroke", "#08306b") + Attribute("stroke-width", "2") + "/>\n";

    // Each rank difference: its figures in a title over a column of the
    // plot, and its observed share as a point.
    for (const ShapePoint& point : shape.points) {
        const std::string tip =
            "rank difference " + std::to_string(point.rankDifference) + ": mean " +
            ShapeFigureText(point.mean) + ", 50% " + ShapeFigureText(point.q25) + " to " +
            ShapeFigureText(point.q75) + ", 95% " + ShapeFigureText(point.q025) + " to " +
            ShapeFigureText(point.q975) + ", observed " + ShapeFigureText(point.observed.share) +
            " of " + std::to_string(point.observed.contests) + " contests";
        const double column = kShapeWidth / steps;
        // A "transparent" fill still catches the pointer, which "none" would not, so the tip
        // appears anywhere in the column. These columns come after the bands and the mean line so
        // that nothing drawn earlier lies over them.
        std::string marks = "<rect" + Attribute("x", Num(x(point.rankDifference) - column / 2)) +
                            Attribute("y", Num(top)) + Attribute("width", Num(column)) +
                            Attribute("height", Num(kShapeHeight)) +
                            Attribute("fill", "transparent") + "/>\n";
        if (point.observed.share)
            marks += "<circle" + Attribute("cx", Num(x(point.rankDifference))) +
                     Attribute("cy", Num(y(*point.observed.share))) + Attribute("r", "4") +
                     Attribute("fill", "#b2182b") + "/>\n";
        out += Element("g", "\n" + Element("title", EscapeHtml(tip)) + "\n" + marks) + "\n";
    }

    // The axes: probability 0 to 1 with a dotted line at one half, and the
    // rank differences (every fifth when there are many).
    out += Line(left, top, left, bottom, "black", 1);
    out += Line(left, bottom, left + kShapeWidth, bottom, "black", 1);
    for (int tick = 0; tick <= 4; ++tick) {
        const double p = tick / 4.0;
        out += Line(left - 4, y(p), left, y(p), "black", 1);
        out += Text(left - 6, y(p) + 4, FixedText(p, 0, 2), Attribute("text-anchor", "end"));
    }
    out += "<line" + Attribute("x1", Num(left)) + Attribute("y1", Num(y(0.5))) +
           Attribute("x2", Num(left + kShapeWidth)) + Attribute("y2", Num(y(0.5))) +
           Attribute("stroke", "#999999") + Attribute("stroke-dasharray", "2 3") + "/>\n";
    // With more than 20 points the axis labels 1, 5, 10, 15 and so on; difference 1 is kept by its
    // own test below.
    const int every = shape.points.size() > 20 ? 5 : 1;
    for (const ShapePoint& point : shape.points) {
        if (every > 1 && point.rankDifference != 1 && point.rankDifference % every != 0)
            continue;
        const double at = x(point.rankDifference);
        out += Line(at, bottom, at, bottom + 4, "black", 1);
        out += Text(at, bottom + 16, std::to_string(point.rankDifference),
                    Attribute("text-anchor", "middle"));
    }
    out += Text(left + kShapeWidth / 2, bottom + 32, "rank difference",
                Attribute("text-anchor", "middle"));
    const double width = std::max(left + kShapeWidth, kMargin + TextWidth(caption)) + 2 * kMargin;
    return Svg(width, bottom + 32 + kMargin + 4, caption, out);
}

} // namespace tallymere

namespace tallymere
{
namespace
{

Rgb TrajectoryRgbOfHsv(double hue, double saturation, double value)
{
    // The usual HSV conversion: chroma is the span between the largest and smallest channel,
    // `second` the middle channel, and m the amount that lifts all three to `value`. Hue 137.5,
    // saturation 0.85 and value 0.75 give chroma 0.6375, sector 2 and second 0.186, hence
    // rgb(29,191,76). The hue is in degrees and must not be negative, as the switch expects
    // sectors 0 to 5.
    const double chroma = value * saturation;
    const double sector = std::fmod(hue / 60.0, 6.0);
    const double second = chroma * (1.0 - std::abs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector)) {
    case 0:
        r = chroma, g = second;
        break;
    case 1:
        r = second, g = chroma;
        break;
    case 2:
        g = chroma, b = second;
        break;
    case 3:
        g = second, b = chroma;
        break;
    case 4:
        r = second, b = chroma;
        break;
    default:
        r = chroma, b = second;
        break;
    }
    const double m = value - chroma;
    const auto channel = [m](double c) { return static_cast<int>(std::lround((c + m) * 255.0)); };
    return {channel(r), channel(g), channel(b)};
}

// The polyline points of individual `who` over days from .. to, one run
// per stretch of days with a rating.
std::vector<std::string> TrajectoryRuns(const EloHistory& history, int who,
                                        const std::function<double(int)>& x,
                                        const std::function<double(double)>& y)
{
    std::vector<std::string> runs;
    std::string run;
    int points = 0;
    const auto close = [&] {
        if (points > 0)
            runs.push_back(points == 1 ? run + " " + run : run); // one day: a dot's worth
        run.clear();
        points = 0;
    };
    // `day` and `who` count from 0. A NaN rating ends the current run, so the curve breaks over
    // days without a rating instead of bridging them with a straight line.
    for (int day = 0; day < history.days; ++day) {
        const double rating = history.Rating(day, who);
        if (std::isnan(rating)) {
            close();
            continue;
        }
        run += (points ? " " : "") + Num(x(day)) + "," + Num(y(rating));
        ++points;
    }
    // A history that ends on a rated day still has an open run, which would be lost without this
    // call.
    close();
    return runs;
}

} // namespace

Rgb TrajectoryColour(int index, int count)
{
    // Steps of about 137.5 degrees put consecutive individuals far apart on the colour wheel: 0,
    // 137.5, 275, then 52.5 after wrapping round. The hue depends on the index alone, so adding
    // individuals does not change it.
    const double hue = std::fmod(static_cast<double>(index) * 137.50776405, 360.0);
    constexpr double kShades[] = {0.80, 0.55, 0.95};
    // Beyond 12 individuals hues come close to each other, so three brightnesses take turns to
    // help tell them apart.
    const double value = count <= 12 ? 0.75 : kShades[index % 3];
    return TrajectoryRgbOfHsv(hue, 0.85, value);
}

std::pair<double, double> RatingAxisRange(double low, double high)
{
    // Handles one shared rating as well as none at all, where the caller's start values of plus
    // and minus infinity are still in place. Ratings all at 1000 give 950 to 1050, and so does an
    // empty history; with the 4% of room added below, the axis runs from 946 to 1054.
    if (!(high > low)) {
        low = std::isfinite(low) ? low - 50 : 950;
        high = low + 100;
    }
    const double room = (high - low) * 0.04;
    return {low - room, high + room};
}

std::string EloTrajectoriesSvg(const EloHistory& history, const std::vector<std::string>& names,
                               const std::string& caption)
{
    constexpr double kPlotWidth = 640.0;
    constexpr double kPlotHeight = 360.0;
    constexpr double kLegendRow = 15.0;
    double low = INFINITY;
    double high = -INFINITY;
    for (const double rating : history.ratings)
        if (!std::isnan(rating)) {
            low = std::min(low, rating);
            high = std::max(high, rating);
        }
    // From here on the range is finite and not empty, which y() needs for its division.
    std::tie(low, high) = RatingAxisRange(low, high);
    std::vector<double> ticks;
    // RoundTicks may go slightly past the top, so ticks outside the axis are dropped here.
    for (const double tick : RoundTicks(low, high, 6))
        if (tick >= low && tick <= high)
            ticks.push_back(tick);
    const double left = kMargin + 48.0;
    const double top = kMargin + 24.0;
    const double bottom = top + kPlotHeight;
    // At least 1, so that a history of a single day does not divide by zero. Being a double, it
    // also keeps day / lastDay from being an integer division.
    const double lastDay = std::max(1, history.days - 1);
    const auto x = [&](int day) { return left + day / lastDay * kPlotWidth; };
    const auto y = [&](double rating) {
        return bottom - (rating - low) / (high - low) * kPlotHeight;
    };

    std::string out = Text(kMargin, kMargin + 12.0, caption);
    out += Line(left, top, left, bottom, "black", 1) +
           Line(left, bottom, left + kPlotWidth, bottom, "black", 1);
    for (const double tick : ticks) {
        out += Line(left - 4, y(tick), left, y(tick), "black", 1);
        out += Text(left - 6, y(tick) + 4, FixedText(tick, 0, 0), Attribute("text-anchor", "end"));
    }
    constexpr int kDateTicks = 5;
    for (int t = 0; t <= kDateTicks; ++t) {
        const int day = static_cast<int>(std::lround(lastDay * t / kDateTicks));
        // In a short history several ticks round to the same day, and a repeat is skipped. With 4
        // days the six positions round to 0, 1, 1, 2, 2 and 3, which leaves four dates.
        if (t > 0 && day == static_cast<int>(std::lround(lastDay * (t - 1) / kDateTicks)))
            continue;
        out += Line(x(day), bottom, x(day), bottom + 4, "black", 1);
        out += Text(x(day), bottom + 16, IsoDate(history.firstDay + day),
                    Attribute("text-anchor", "middle"));
    }
    out += Text(left + kPlotWidth / 2, bottom + 32, "date", Attribute("text-anchor", "middle"));

    // 360 / 15 gives 24 names to a legend column, so the legend is never taller than the plot.
    const int rowsPerColumn = std::max(1, static_cast<int>(kPlotHeight / kLegendRow));
    double legendLeft = left + kPlotWidth + 3 * kGap;
    double columnWidth = 0;
    for (int i = 0; i < history.individuals; ++i) {
        const std::string colour = ColourText(TrajectoryColour(i, history.individuals));
        // Not bounds-checked: `names` needs an entry for each individual of the history, in the
        // same order.
        const std::string& name = names[static_cast<std::size_t>(i)];
        double last = NAN;
        // Searches back from the last day for the latest rating, since an individual may have none
        // on the final days. It stays NaN for one that was never rated.
        for (int day = history.days - 1; day >= 0 && std::isnan(last); --day)
            last = history.Rating(day, i);
        std::string lines;
        for (const std::string& points : TrajectoryRuns(history, i, x, y))
            lines += "<polyline" + Attribute("points", points) + Attribute("fill", "none") +
                     Attribute("stroke", colour) + Attribute("stroke-width", "1.5") + "/>\n";
        const std::string tip = name + ": last rating " + ShortestTextOr(last, "none");
        out += Element("g", "\n" + Element("title", EscapeHtml(tip)) + "\n" + lines) + "\n";

        const int row = i % rowsPerColumn;
        // Starts a new legend column to the right of the widest name in the one just filled, then
        // measures afresh. This happens first at i = 24.
        if (i > 0 && row == 0) {
            legendLeft += columnWidth + 2 * kGap;
            columnWidth = 0;
        }
        const double legendY = top + row * kLegendRow;
        out += Line(legendLeft, legendY + 7, legendLeft + 16, legendY + 7, colour, 3);
        out += Text(legendLeft + 20, legendY + 11, name);
        columnWidth = std::max(columnWidth, 20 + TextWidth(name));
    }
    // legendLeft already includes the finished columns, so adding the last column's width gives
    // the right edge of the legend.
    const double width = std::max(legendLeft + columnWidth, kMargin + TextWidth(caption)) + kMargin;
    return Svg(width, bottom + 32 + kMargin + 4, caption, out);
}

} // namespace tallymere
