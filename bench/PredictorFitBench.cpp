// tallymere-predictor-fit-bench: one whole fit with predictors as the
// program runs it, for timing as a process beside JAGS
// (bench/predictor-peers.sh):
//
//   tallymere-predictor-fit-bench CONTESTS.csv TRAITS.csv --out DIR
//       [--link logit|probit] [--seed X] [--threads T]
//
// reads the contest table and the traits table, builds the design, fits
// with the default settings (4 chains x 5,000 draws after 1,000 warm-up
// sweeps), writes the strengths' draws into DIR, and prints the smallest
// bulk-ESS over beta and sigma with the variable it belongs to. The traits
// file is split at its commas: the simulated files it is run on have no
// quoted fields.

#include "BenchArguments.h"
#include "fit/DominanceFit.h"
#include "fit/FitOutput.h"
#include "fit/FitSummary.h"
#include "fit/PredictorDesign.h"
#include "input/ContestTable.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace tallymere;

std::vector<std::string> SplitAtCommas(const std::string& line)
{
    std::vector<std::string> cells;
    std::stringstream stream(line);
    for (std::string cell; std::getline(stream, cell, ',');)
        cells.push_back(cell);
    if (!line.empty() && line.back() == ',')
        cells.emplace_back();
    return cells;
}

PredictorCells ReadTraits(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("Cannot read \"" + path + "\".");
    PredictorCells cells;
    std::string line;
    std::getline(file, line);
    cells.header = SplitAtCommas(line);
    for (int number = 2; std::getline(file, line); ++number)
        if (!line.empty())
            cells.records.push_back({number, SplitAtCommas(line)});
    return cells;
}

// The smallest bulk-ESS over beta and sigma, and its variable's name.
std::pair<double, std::string> SmallestEss(const FitResult& fit)
{
    std::pair<double, std::string> smallest{INFINITY, ""};
    for (int column = fit.Columns(); column < fit.ParameterColumns(); ++column) {
        std::vector<std::vector<double>> chains;
        for (int c = 0; c < static_cast<int>(fit.chains.size()); ++c) {
            chains.emplace_back();
            for (int s = 0; s < fit.samples; ++s)
                chains.back().push_back(fit.Draw(c, column, s));
        }
        const double ess = FitConvergence(chains).bulkEss;
        if (ess < smallest.first)
            smallest = {ess, column == fit.SigmaColumn()
                                 ? std::string("sigma")
                                 : "beta[" + std::to_string(column - fit.Columns() + 1) + "]"};
    }
    return smallest;
}

} // namespace

int main(int argc, char** argv)
{
    tallymere::BenchArguments app{
        "One whole fit with predictors: the smallest bulk-ESS over beta and sigma"};
    std::string contests, traits, out, link = "logit";
    FitSettings settings;
    app.Add("contests", contests, "contest table (CSV)").Required();
    app.Add("traits", traits, "traits table (CSV, no quoted fields)").Required();
    app.Add("--out", out, "folder for the strengths' draws").Required();
    app.Add("--link", link, "logit or probit").OneOf({"logit", "probit"});
    app.Add("--seed", settings.seed, "random seed");
    app.Add("--threads", settings.threads, "worker threads (0: one per core)");
    if (const auto exit = app.Parse(argc, argv))
        return *exit;
    try {
        const ContestTable table = ReadContestTableFile(contests);
        const PredictorDesign design = BuildPredictorDesign(ReadTraits(traits), table.names);
        settings.link = link == "probit" ? LinkFunction::Probit : LinkFunction::Logit;
        settings.predictors = design.predictors;
        const FitResult fit = RunFit(table, settings);
        WriteFitDraws(out, fit, settings.warmup, design.names);
        const auto [ess, variable] = SmallestEss(fit);
        std::printf("%.0f %s\n", ess, variable.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
