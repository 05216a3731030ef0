#pragma once

// What the suites that fit the model share: settings small enough for a fit
// to run in a moment, and a small contest table to fit.

#include "common/Focal.h"
#include "fit/DominanceFit.h"

#include <cstdint>
#include <string_view>

namespace tallymere::test
{

// The size of a quick fit: 2 chains of `samples` kept draws after `warmup`
// sweeps, from `seed`.
struct QuickFitSize {
    int samples = 300;
    int warmup = 100;
    std::uint64_t seed = 17;
};

// Makes `settings` a quick fit with the focal individual `focal`; the rest
// of the settings (link, prior) stay as they are.
inline void QuickFit(FitSettings& settings, Focal focal = std::nullopt, QuickFitSize size = {})
{
    settings.chains = 2;
    settings.samples = size.samples;
    settings.warmup = size.warmup;
    settings.seed = size.seed;
    settings.focal = focal;
}

// Fresh fit settings, a quick fit as above.
inline FitSettings QuickFitSettings(Focal focal = std::nullopt, QuickFitSize size = {})
{
    FitSettings settings;
    QuickFit(settings, focal, size);
    return settings;
}

// A contest list of four individuals whose fourth name shares its first 8
// characters with the third's.
inline constexpr std::string_view kContestList = "winner,loser,count\n"
                                                 "Aurelia,Bo,3\n"
                                                 "Bo,Chestnut-1,2\n"
                                                 "Chestnut-2,Aurelia,1\n"
                                                 "Chestnut-1,Chestnut-2,2\n";

// A table of traits of kContestList's individuals and of Dun, who has no
// contests.
inline constexpr std::string_view kContestListTraits =
    "name,mass,sex\nAurelia,10,f\nBo,12,m\nChestnut-1,9,f\nChestnut-2,14,m\nDun,11,f\n";

} // namespace tallymere::test
