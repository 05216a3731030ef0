/*
 * Writes the methods section: how the draws were made, how they were analysed, and the references.
 * MethodsSection picks one of three accounts of the draws, namely the dynamic model's text, the
 * text of a fit whose settings FitFactsOf can find, or a sentence saying that they came from
 * outside. The paragraphs are assembled from the settings and limits in use, with fixed wording
 * around them. Whether the data has Elo ratings decides both the Elo paragraph and its extra
 * references, so the two appear together.
 */
#include "Version.h"
#include "analysis/Convergence.h"
#include "common/TextFields.h"
#include "report/DynamicSection.h"
#include "report/HtmlWriter.h"
#include "report/ReportSections.h"

#include <optional>
#include <string_view>
#include <utility>

namespace tallymere
{
namespace
{

// How the draws were made, from what the workspace knows of its fit.
struct FitFacts {
    // FitFactsOf fills this struct by position, so the order of the fields must match both of its
    // initialiser lists. The int fields in a row would swap without a compile error.
    LinkFunction link = LinkFunction::Logit;
    double priorSd = 1.5;
    int chains = 0;
    int samples = 0;
    int warmup = 0;
    std::uint64_t seed = 0;
    bool predictors = false;
    std::string focal; // the focal individual's name, empty for none
};

// Gives one form to two sources of settings. A recorded provenance is preferred and the fit held
// by the workspace comes second; with neither there is no value, and the caller reports the draws
// as made elsewhere.
std::optional<FitFacts> FitFactsOf(const Workspace& workspace)
{
    const WorkspaceSource& source = workspace.source;
    if (source.provenance) {
        const FitProvenance& p = *source.provenance;
        // The provenance holds the focal individual as a name already, so it is used directly,
        // with an empty string for none.
        return FitFacts{p.link,
                        p.priorSd,
                        p.chains,
                        p.samples,
                        p.warmup,
                        p.seed,
                        p.predictors.has_value(),
                        p.focal.value_or(std::string())};
    }
    if (source.IsFit()) {
        const FitSettings& s = source.fit->settings;
        // Here the focal individual is a number counted from 1, so focal 3 is names[2]. A number
        // beyond the list gives an empty name, and ModelText then leaves out the sentence about
        // it.
        const std::string focal =
            s.focal && static_cast<std::size_t>(*s.focal) <= source.fit->names.size()
                ? source.fit->names[static_cast<std::size_t>(*s.focal - 1)]
                : std::string();
        return FitFacts{s.link,
                        s.priorSd,
                        s.chains,
                        s.samples,
                        s.warmup,
                        s.seed,
                        source.fit->design.has_value(),
                        focal};
    }
    return std::nullopt;
}

// Shortens the fixed six-decimal text of to_string: 1.5 goes from "1.500000" to "1.5", and 2 from
// "2.000000" through "2." to "2". The zeros stop at the decimal point, so 100 keeps its own. A
// value too small for six places is shown as "0".
std::string Decimal(double value)
{
    std::string text = std::to_string(value);
    while (text.size() > 1 && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string ModelText(const FitFacts& fit)
{
    // The link decides two passages, the win probability and the sampler's first step, and both
    // read this one flag so that they cannot disagree.
    const bool logit = fit.link == LinkFunction::Logit;
    std::string text =
        "The strengths d were sampled from the dominance model: in each contest individual i "
        "beats j with probability F(d_i - d_j), F the " +
        std::string(logit ? "logistic function (logit link, Bradley-Terry)"
                          : "standard normal distribution function (probit link, Thurstone)") +
        ". ";
    // The same prior deviation plays two roles. With predictors it is the scale of the half-normal
    // prior on sigma; without them it is the deviation of the strengths themselves. The deviation
    // of 1.5 for each beta is fixed wording and does not follow the setting.
    if (fit.predictors)
        text += "The strengths were regressed on the predictors: a priori d_i ~ Normal(x_i' beta, "
                "sigma^2), each beta_k ~ Normal(0, 1.5^2) on the scale of one standard deviation "
                "of a numeric predictor, and sigma ~ half-Normal(0, " +
                Decimal(fit.priorSd) + "). ";
    else
        text += "A priori the d_i are independent Normal(0, " + Decimal(fit.priorSd) + "^2). ";
    // The name is empty both when the fit has no focal individual and when its number could not be
    // matched to a name.
    if (!fit.focal.empty())
        text += "The focal individual " + fit.focal + " has d fixed at 0. ";
    text += "Each sweep of the sampler draws " +
            std::string(logit ? "Polya-Gamma variables per pair (Polson, Scott and Windle 2013)"
                              : "a truncated normal per contest (Albert and Chib 1993)") +
            ", then all strengths from their Gaussian full conditional, then one random-walk "
            "Metropolis step per individual. " +
            std::to_string(fit.chains) + " chains of " + std::to_string(fit.samples) +
            " kept draws each followed " + std::to_string(fit.warmup) + " warm-up sweeps; seed " +
            std::to_string(fit.seed) + ".";
    return text;
}

// Describes the analysis, not the fit, so it also applies to draws read from outside. The
// convergence limits are printed from their constants and follow a change there, while the 95%
// level is written out in the sentence and would have to be edited by hand.
std::string AnalysisText(const ReportData& data)
{
    const AnalysisResult& result = *data.result;
    std::string text = "Each of the " + std::to_string(result.samplesTallied) +
                       " samples orders the individuals by strength, strongest first";
    // The focal individual is given by number here, since the analysis result is the only source
    // this text uses; ModelText gives the name.
    if (result.focal)
        text += ", the focal individual " + std::to_string(*result.focal) + " at strength 0";
    text += "; the posterior probability of an ordering is the share of samples that show it, "
            "and the 95% credible set is the fewest most probable orderings whose probabilities "
            "add up to at least 0.95. Convergence is judged by the rank-normalised split R-hat "
            "and the bulk and tail effective sample sizes (Vehtari et al. 2021): R-hat at most " +
            ShortestText(kRhatLimit) + " and a bulk ESS of at least " +
            ShortestText(kBulkEssLimit) + ".";
    return text;
}

// The references of the Elo ratings, cited for dated contests only, each
// after the reference it follows in alphabetical order.
const std::pair<const char*, const char*> kEloReferences[] = {
    {"", "Albers, P. C. H. and de Vries, H. (2001). Elo-rating as a tool in the sequential "
         "estimation of dominance strengths. Animal Behaviour 61:489-495."},
    {"de Vries, H., Stevens", "Elo, A. E. (1978). The rating of chessplayers, past and present. "
                              "Arco, New York."},
    {"Landau", "Neumann, C., Duboscq, J., Dubuc, C., Ginting, A., Irwan, A. M., Agil, M., "
               "Widdig, A. and Engelhardt, A. (2011). Assessing dominance hierarchies: "
               "validation and advantages of progressive evaluation with Elo-rating. Animal "
               "Behaviour 82:911-921."}};

// The start of 1000 and the k of 100 are fixed words, not read from the ratings. They have to
// agree with the settings the report's Elo history is worked out with.
std::string EloMethodsText()
{
    return "The Elo ratings were worked out contest by contest in the order of the table (Elo "
           "1978; Albers and de Vries 2001; Neumann et al. 2011), as the EloRating package for "
           "R computes them: every individual starts at 1000 and counts as present on every "
           "day, k is 100, the win probability comes from the normal curve, and the ratings "
           "are rounded to whole numbers after every contest.";
}

// Writes the list in alphabetical order. The base list is kept sorted by hand, and the Elo
// references are merged in at their anchors, giving 13 entries instead of 10 for dated contests.
std::string References(bool elo)
{
    const char* references[] = {
        "Albert, J. H. and Chib, S. (1993). Bayesian analysis of binary and polychotomous "
        "response data. Journal of the American Statistical Association 88:669-679.",
        "de Vries, H. (1995). An improved test of linearity in dominance hierarchies containing "
        "unknown or tied relationships. Animal Behaviour 50:1375-1389.",
        "de Vries, H. (1998). Finding a dominance order most consistent with a linear "
        "hierarchy: a new procedure and review. Animal Behaviour 55:827-843.",
        "de Vries, H., Stevens, J. M. G. and Vervaecke, H. (2006). Measuring and testing the "
        "steepness of dominance hierarchies. Animal Behaviour 71:585-592.",
        "Landau, H. G. (1951). On dominance relations and the structure of animal societies: I. "
        "Effect of inherent characteristics. Bulletin of Mathematical Biophysics 13:1-19.",
        "Polson, N. G., Scott, J. G. and Windle, J. (2013). Bayesian inference for logistic "
        "models using Polya-Gamma latent variables. Journal of the American Statistical "
        "Association 108:1339-1349.",
        "Sanchez-Tojar, A., Schroeder, J. and Farine, D. R. (2018). A practical guide for "
        "inferring reliable dominance hierarchies and estimating their uncertainty. Journal of "
        "Animal Ecology 87:594-608.",
        "Shizuka, D. and McDonald, D. B. (2012). A social network perspective on measurements "
        "of dominance hierarchies. Animal Behaviour 83:925-934.",
        "van Hooff, J. A. R. A. M. and Wensing, J. A. B. (1987). Dominance and its "
        "behavioral measures in a captive wolf pack. In: Frank, H. (ed.), Man and Wolf, "
        "pp. 219-252. Junk, Dordrecht.",
        "Vehtari, A., Gelman, A., Simpson, D., Carpenter, B. and Buerkner, P.-C. (2021). "
        "Rank-normalization, folding, and localization: an improved R-hat for assessing "
        "convergence of MCMC. Bayesian Analysis 16(2):667-718."};
    std::string items;
    const auto cite = [&items](const char* reference) {
        items += Element("li", EscapeHtml(reference)) + "\n";
    };
    // The first Elo reference comes before the whole base list, so it has no entry to follow and
    // is cited here on its own.
    if (elo)
        cite(kEloReferences[0].second);
    for (const char* reference : references) {
        cite(reference);
        // An anchor must be the beginning of exactly one base reference: no match would lose the
        // Elo reference and two would cite it twice. That is why the anchor among the three works
        // with the same first author runs on to the second author. The empty anchor is skipped,
        // since any text starts with an empty string and its reference would be repeated after
        // each entry.
        for (const auto& [after, eloReference] : kEloReferences)
            if (elo && *after != '\0' && std::string_view(reference).starts_with(after))
                cite(eloReference);
    }
    return Element("h3", "References") + "\n" + Element("ol", "\n" + items) + "\n";
}

} // namespace

std::string MethodsSection(const ReportData& data)
{
    std::string body;
    // The dynamic model is tested first, so a workspace that has one is described by its own text
    // even if settings of a fit could be found as well.
    if (data.workspace->dynamic)
        body += Paragraph(DynamicModelText(*data.workspace));
    else if (const auto fit = FitFactsOf(*data.workspace))
        body += Paragraph(ModelText(*fit));
    else
        body += Paragraph("The draws were made outside the program and read from the files "
                          "above.");
    body += Paragraph(AnalysisText(data));
    if (data.elo)
        body += Paragraph(EloMethodsText());
    body += Paragraph(std::string("Made with Tallymere ") + kProgramVersion + ".");
    // Depends on the same condition as the Elo paragraph above, so the works that paragraph cites
    // are in the list exactly when it is printed.
    body += References(data.elo.has_value());
    return Section("methods", "Methods", body);
}

} // namespace tallymere
