#pragma once

// What the reference tests compare a fit with: the posterior mean and sd of
// each variable of a long run in another sampler, each with its Monte Carlo
// error, read from a fixture's summary CSV (variable,mean,mean_error,sd,
// sd_error), and the same summary of one of our columns.

#include "MiniCsv.h"
#include "TempFolder.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace tallymere::test
{

struct ReferenceSummary {
    double mean = 0.0;
    double meanError = 0.0;
    double sd = 0.0;
    double sdError = 0.0;
};

inline std::map<std::string, ReferenceSummary> ReadReferenceSummaries(const std::string& path)
{
    const CsvRows rows = ParseCsv(ReadAll(path));
    std::map<std::string, ReferenceSummary> summaries;
    for (std::size_t r = 1; r < rows.size(); ++r)
        summaries[rows[r].at(0)] = {std::stod(rows[r].at(1)), std::stod(rows[r].at(2)),
                                    std::stod(rows[r].at(3)), std::stod(rows[r].at(4))};
    return summaries;
}

// The mean of `values` and its standard error, as if they were independent.
inline double MeanWithError(const std::vector<double>& values, double& error)
{
    const auto k = static_cast<double>(values.size());
    double mean = 0.0;
    for (const double v : values)
        mean += v / k;
    double spread = 0.0;
    for (const double v : values)
        spread += (v - mean) * (v - mean);
    error = std::sqrt(spread / (k - 1) / k);
    return mean;
}

// The summary of one column as the references are summarised: batch means
// over 50 batches per chain, the sd's error by the delta method.
// `drawOf(chain, sample)` gives the column's draws.
template <typename DrawOf>
ReferenceSummary BatchMeansSummary(int chains, int samples, DrawOf drawOf)
{
    constexpr int kBatches = 50;
    const int length = samples / kBatches;
    double overall = 0.0;
    for (int c = 0; c < chains; ++c)
        for (int s = 0; s < samples; ++s)
            overall += drawOf(c, s);
    overall /= static_cast<double>(chains) * samples;
    std::vector<double> means, squares;
    for (int c = 0; c < chains; ++c)
        for (int b = 0; b < kBatches; ++b) {
            double sum = 0.0, sumSquares = 0.0;
            for (int s = b * length; s < (b + 1) * length; ++s) {
                const double x = drawOf(c, s);
                sum += x;
                sumSquares += (x - overall) * (x - overall);
            }
            means.push_back(sum / length);
            squares.push_back(sumSquares / length);
        }
    ReferenceSummary summary;
    summary.mean = MeanWithError(means, summary.meanError);
    double varianceError = 0.0;
    summary.sd = std::sqrt(MeanWithError(squares, varianceError));
    summary.sdError = varianceError / (2.0 * summary.sd);
    return summary;
}

} // namespace tallymere::test
