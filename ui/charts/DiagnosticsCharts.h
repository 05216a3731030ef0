#pragma once

#include "charts/Charts.h"
#include "analysis/RankPlot.h"

#include <QColor>
#include <QString>
#include <vector>

namespace tallymere
{

// The plots of the Diagnostics window for one variable: its trace and its
// rank plots. Each paints itself for the screen, the printer and the image
// files alike. Nothing here throws but std::bad_alloc.

// The colour of chain `chain` (from 0): a palette told apart by readers
// with a colour-vision deficiency, repeated after eight chains.
QColor ChainColour(int chain);

// The most points drawn per chain: a longer chain is drawn as its
// envelope (TraceEnvelope), so a million draws paint as fast as a few
// thousand.
inline constexpr std::size_t kTracePointsPerChain = 2000;

struct TraceChartContent {
    QString caption; // "Trace of d[3]"
    // Per chain: its length and its envelope of at most kTracePointsPerChain
    // runs.
    std::vector<std::size_t> chainLengths;
    std::vector<std::vector<TraceRun>> envelopes;
};

// Draws against iteration (from 1 in each chain), one colour per chain,
// with a legend naming the chains.
class TraceChart : public ChartWidget
{
    Q_OBJECT
public:
    explicit TraceChart(QWidget* parent = nullptr);

    // The trace of `chains`, each cut down to its envelope.
    void SetChains(const QString& caption, const Chains& chains);
    const TraceChartContent& Content() const { return content_; }

    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

private:
    TraceChartContent content_;
};

// One histogram per chain of its draws' ranks among all draws, each with
// the dashed line every bin would reach were the chains mixed.
class RankChart : public ChartWidget
{
    Q_OBJECT
public:
    explicit RankChart(QWidget* parent = nullptr);

    void SetPlot(const QString& caption, RankPlot plot);
    const RankPlot& Plot() const { return plot_; }

    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

private:
    QString caption_;
    RankPlot plot_;
};

// The trace above the rank plots: what Print and Save write.
class StackedCharts : public PaintedChart
{
public:
    StackedCharts(const PaintedChart& top, const PaintedChart& bottom) : top_(top), bottom_(bottom)
    {
    }
    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

private:
    const PaintedChart& top_;
    const PaintedChart& bottom_;
};

} // namespace tallymere
