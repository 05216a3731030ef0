// The convergence limits both front ends warn by.
#include "analysis/Convergence.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// Runs a table of R-hat and bulk ESS pairs through MixesPoorly, then through ConvergenceWarning
// alone and among good variables, so the per-variable verdict and the full warning text must
// agree.
const std::string kWarning =
    "Warning: the chains may not have converged. An R-hat above 1.01 or a bulk ESS below 400 "
    "means the posterior probabilities may be wrong; see Diagnostics.";

TEST(Convergence, AVariableFailsAboveTheRhatLimitOrBelowTheEssLimit)
{
    // The closest doubles past each limit, so even a tiny tolerance in the comparisons would fail
    // a case.
    const double justAbove = std::nextafter(1.01, 2.0);
    const double justBelow = std::nextafter(400.0, 0.0);
    struct Case {
        const char* name;
        std::optional<double> rhat;
        std::optional<double> essBulk;
        bool poor;
    };
    // Exactly 1.01 and 400 still pass; an NA figure never fails by itself, nor does it hide the
    // other: NA with an ESS of 12 is poor.
    const Case cases[] = {
        {"well mixed", 1.001, 4000.0, false},
        {"at both limits", 1.01, 400.0, false},
        {"R-hat just above", justAbove, 4000.0, true},
        {"ESS just below", 1.0, justBelow, true},
        {"both NA (a constant column)", std::nullopt, std::nullopt, false},
        {"NA R-hat, low ESS", std::nullopt, 12.0, true},
        {"high R-hat, NA ESS", 1.2, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VariableDiagnostics variable{"d[1]", c.rhat, c.essBulk, 500.0};
        EXPECT_EQ(MixesPoorly(variable), c.poor);
        const std::vector<VariableDiagnostics> one{variable};
        EXPECT_EQ(ConvergenceWarning(one), c.poor ? kWarning : "");
        // One poor variable among good ones is enough.
        const std::vector<VariableDiagnostics> among{
            {"d[2]", 1.0, 5000.0, 5000.0}, variable, {"d[3]", std::nullopt, std::nullopt, 1.0}};
        // The last neighbour has a tail ESS of 1 and NA elsewhere, so the good cases also show
        // that tail ESS raises no warning.
        EXPECT_EQ(ConvergenceWarning(among), c.poor ? kWarning : "");
    }
    EXPECT_EQ(ConvergenceWarning({}), "");
}

} // namespace
} // namespace tallymere
