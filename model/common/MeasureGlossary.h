#pragma once

#include <array>
#include <string_view>

namespace tallymere
{

// One line for each measure the program shows, for the windows' tooltips:
// `key` is the measure's name in the command line's CSV (its column or its
// row), `term` the entry of the user guide's glossary (docs/guide/guide.md)
// that defines it at length with its reference, `definition` the line
// itself. Header-only; nothing here throws.
struct MeasureDefinition {
    std::string_view key;
    std::string_view term;
    std::string_view definition;
};

inline constexpr std::array kMeasureDefinitions{
    // the classic measures of a contest table (hierarchy)
    MeasureDefinition{"steepness_dij", "Steepness (Dij, Pij)",
                      "Slope of the normalised David's scores against rank, from proportions "
                      "of wins corrected for chance (Dij): 0 no hierarchy, 1 the steepest "
                      "(de Vries, Stevens and Vervaecke 2006)"},
    MeasureDefinition{"steepness_pij", "Steepness (Dij, Pij)",
                      "Slope of the normalised David's scores against rank, from plain "
                      "proportions of wins (Pij): 0 no hierarchy, 1 the steepest "
                      "(de Vries, Stevens and Vervaecke 2006)"},
    MeasureDefinition{"landau_h", "Landau's h",
                      "Linearity from how many others each individual dominates: 0 no order, "
                      "1 perfectly linear; unknown pairs count as half a win (Landau 1951)"},
    MeasureDefinition{"devries_h_prime", "de Vries' h'",
                      "Landau's h corrected for unknown and tied pairs, tested against random "
                      "relationships (de Vries 1995)"},
    MeasureDefinition{"triangle_pt", "Triangle transitivity P_t and t_tri",
                      "Share of the trios with a relationship in every pair that are "
                      "transitive (Shizuka and McDonald 2012)"},
    MeasureDefinition{"triangle_ttri", "Triangle transitivity P_t and t_tri",
                      "P_t rescaled as 4 (P_t - 0.75): 0 what chance gives, 1 every trio "
                      "transitive (Shizuka and McDonald 2012)"},
    MeasureDefinition{"dci", "Directional consistency index (DCI)",
                      "(H - L) / (H + L) over all dyads, H the contests won by each dyad's more "
                      "frequent winner and L those of the other: 0 every dyad even, 1 every "
                      "dyad one-way (van Hooff and Wensing 1987)"},
    MeasureDefinition{"expected", "Expected",
                      "Mean of the measure over the randomisations: what chance alone gives"},
    MeasureDefinition{"p_value", "Randomisation p-value",
                      "Share of the randomised tables whose measure is at least the observed "
                      "one; \"< 1/R\" when none of the R was"},
    // the Bayesian steepness (steepness)
    MeasureDefinition{"steepness", "Bayesian steepness",
                      "Slope of each individual's summed winning probability against its rank "
                      "in every draw; unknown pairs are inferred from the model"},
    MeasureDefinition{"win_sum", "Summed winning probability S_i",
                      "How many of the others the individual would be expected to beat, one "
                      "contest each"},
    // the strengths (strengths)
    MeasureDefinition{"strength", "Strength d[i]",
                      "The individual's ability on the model's scale: i beats j with "
                      "probability F(d_i - d_j)"},
    MeasureDefinition{"median", "Mean, median, sd of a strength",
                      "Middle of the strength's draws: half lie above, half below"},
    MeasureDefinition{"interval_50", "50% and 95% intervals",
                      "Central interval holding half of the draws (25% to 75%)"},
    MeasureDefinition{"interval_95", "50% and 95% intervals",
                      "Central interval holding 95% of the draws (2.5% to 97.5%)"},
    // convergence (diagnose)
    MeasureDefinition{"rhat", "R-hat",
                      "Whether the chains agree (rank-normalised split R-hat): near 1 good, "
                      "above 1.01 run longer (Vehtari et al. 2021)"},
    MeasureDefinition{"ess_bulk", "Bulk ESS, tail ESS",
                      "How many independent draws the draws are worth for the centre of the "
                      "distribution; at least 400 wanted (Vehtari et al. 2021)"},
    MeasureDefinition{"ess_tail", "Bulk ESS, tail ESS",
                      "How many independent draws the draws are worth for the 5% and 95% "
                      "quantiles; at least 400 wanted (Vehtari et al. 2021)"},
};

// The line for `key`, or empty for a key without one.
constexpr std::string_view MeasureDefinitionOf(std::string_view key)
{
    for (const MeasureDefinition& entry : kMeasureDefinitions)
        if (entry.key == key)
            return entry.definition;
    return {};
}

} // namespace tallymere
