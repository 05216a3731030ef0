#include "fit/Prediction.h"

#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "common/Threads.h"
#include "fit/DynamicFitFiles.h"
#include "fit/FitProvenance.h"
#include "input/CodaIndexSet.h"
#include "input/NamesFile.h"
#include "input/TextInput.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

namespace tallymere
{
namespace
{

// --- periods past the fit's last ---------------------------------------------

struct CalendarYearMonth {
    int year = 0;
    int month = 0; // 1..12
};

CalendarYearMonth PredictionYearMonth(int day)
{
    const std::string iso = IsoDate(day); // yyyy-mm-dd
    const std::size_t dash = iso.find('-', 1);
    return {std::stoi(iso.substr(0, dash)), std::stoi(iso.substr(dash + 1, 2))};
}

// How many periods of `length` lie after the one holding `lastDay`, up to
// and including the one holding `day` (day > lastDay).
int PeriodsAfter(PeriodLength length, int lastDay, int day)
{
    switch (length.unit) {
    case PeriodUnit::Day:
        return day - lastDay;
    case PeriodUnit::Week:
    case PeriodUnit::Days: {
        const int days = length.unit == PeriodUnit::Week ? 7 : length.days;
        return (day - lastDay + days - 1) / days;
    }
    case PeriodUnit::Month: {
        const CalendarYearMonth last = PredictionYearMonth(lastDay);
        const CalendarYearMonth at = PredictionYearMonth(day);
        return (at.year - last.year) * 12 + (at.month - last.month);
    }
    case PeriodUnit::Year:
        return PredictionYearMonth(day).year - PredictionYearMonth(lastDay).year;
    }
    return 0;
}

// --- where each strength comes from ------------------------------------------

// Individual i's strength in one period, per draw: Normal(mean, variance)
// with mean = (1 - weight) d[from] + weight d[to] and variance =
// tauFactor tau^2. Column -1 is a strength fixed at 0.
struct StrengthRecipe {
    int from = -1;
    int to = -1;
    double weight = 0.0;
    double tauFactor = 0.0;
};

// The recipe of `track` in 0-based `period`; the period is not before the
// track's first.
StrengthRecipe RecipeOf(const StrengthTrack& track, int period)
{
    const auto after = std::upper_bound(track.periods.begin(), track.periods.end(), period);
    const std::size_t k1 = static_cast<std::size_t>(after - track.periods.begin()) - 1;
    const int p1 = track.periods[k1];
    if (p1 == period)
        return {track.columns[k1], -1, 0.0, 0.0};
    if (after == track.periods.end()) // past its last period: the walk goes on
        return {track.columns[k1], -1, 0.0, static_cast<double>(period - p1)};
    const int p2 = *after;
    const double span = p2 - p1;
    return {track.columns[k1], track.columns[k1 + 1], (period - p1) / span,
            (period - p1) * (p2 - period) / span};
}

double DrawOfColumn(const PredictiveDraws& fit, int column, std::size_t draw)
{
    return column < 0 ? 0.0 : fit.columns[static_cast<std::size_t>(column)][draw];
}

double RecipeMean(const PredictiveDraws& fit, const StrengthRecipe& recipe, std::size_t draw)
{
    const double from = DrawOfColumn(fit, recipe.from, draw);
    if (recipe.to < 0)
        return from;
    return from + recipe.weight * (DrawOfColumn(fit, recipe.to, draw) - from);
}

// --- the outcome model over a normal gap -------------------------------------

OutcomeLogProbabilities OutcomeAtGap(LinkFunction link, DrawTerm term, double gap)
{
    return {LogWinProbability(link, term, gap), LogDrawProbability(link, term, gap)};
}

// The probit's threshold model integrates in closed form: with the gap
// Normal(mean, variance) and the latent's unit noise, the latent is
// Normal(mean, 1 + variance), which is the plain model at the gap and
// threshold scaled by 1 / sqrt(1 + variance).
OutcomeLogProbabilities ProbitOverGap(DrawTerm term, double mean, double variance)
{
    const double scale = 1.0 / std::sqrt(1.0 + variance);
    DrawTerm scaled = term;
    scaled.value *= scale;
    return OutcomeAtGap(LinkFunction::Probit, scaled, mean * scale);
}

// The trapezoid rule on z over [-reach, reach] for a gap of standard
// deviation `sd`. Its error falls as exp(-2 pi a / h), h the step in the
// gap and a the distance of the integrand's nearest pole from the real line:
// at least pi for these models (Davidson's included, for every nu), so a
// step of 0.5 in the gap keeps it near exp(-35). The step in z is at most
// 0.5 as well, which the normal density alone asks (error exp(-2 pi^2 /
// h^2)). The plain sum reaches 9 sd either side, beyond which the normal
// holds less than 1e-18; a small probability, whose integrand may peak as
// far out as sd, is summed again in logarithms out to 9 + sd.
struct TrapezoidGrid {
    double step = 0.5;
    int half = 0; // nodes -half..half
};

TrapezoidGrid GridFor(double sd, double reach)
{
    const double step = std::min(0.5, 0.5 / sd);
    return {step, static_cast<int>(std::ceil(reach / step))};
}

// Davidson's model (nu = 0 without a draw term) in plain arithmetic, of
// t = e^(-g/2) for the gap g: P(win) = 1 / (1 + t^2 + nu t) and P(draw) =
// nu / (t + 1/t + nu). Both go to 0, never NaN, as t over- or underflows.
struct OutcomeProbabilities {
    double win = 0.0;
    double draw = 0.0;
};

OutcomeProbabilities LogitOfHalfExp(double nu, double t)
{
    return {1.0 / (1.0 + t * t + nu * t), nu / (t + 1.0 / t + nu)};
}

// log of a sum of exponentials, one term at a time.
class PredictiveLogSum
{
public:
    void Add(double logTerm)
    {
        if (logTerm == -INFINITY)
            return;
        if (logTerm > high_) {
            sum_ = sum_ * std::exp(high_ - logTerm) + 1.0;
            high_ = logTerm;
        } else {
            sum_ += std::exp(logTerm - high_);
        }
    }
    double Value() const { return high_ == -INFINITY ? -INFINITY : high_ + std::log(sum_); }

private:
    double high_ = -INFINITY;
    double sum_ = 0.0;
};

// The same rule in logarithms, for a probability too small for plain
// sums.
double LogitOverGapInLogs(DrawTerm term, double mean, double sd, const TrapezoidGrid& grid,
                          bool draw)
{
    const double logNormaliser = std::log(grid.step) - 0.5 * std::log(2.0 * std::numbers::pi);
    PredictiveLogSum sum;
    for (int j = -grid.half; j <= grid.half; ++j) {
        const double z = j * grid.step;
        const double gap = mean + sd * z;
        const double logAt = draw ? LogDrawProbability(LinkFunction::Logit, term, gap)
                                  : LogWinProbability(LinkFunction::Logit, term, gap);
        sum.Add(logNormaliser - 0.5 * z * z + logAt);
    }
    return sum.Value();
}

OutcomeLogProbabilities LogitOverGap(DrawTerm term, double mean, double variance)
{
    const double sd = std::sqrt(variance);
    const TrapezoidGrid grid = GridFor(sd, 9.0);
    const double nu = term.kind == DrawTermKind::Nu ? term.value : 0.0;
    // From the centre outwards, node j's normal weight and e^(-g/2) follow
    // from node j - 1's by products, with no exponential per node: the
    // weight's ratio e^(-h^2 (2j - 1) / 2) itself falls by e^(-h^2), and
    // e^(-g/2) moves by e^(-/+ sd h / 2). Each product costs an ulp, a few
    // hundred at most over the grid.
    const double h = grid.step;
    double density = h / std::sqrt(2.0 * std::numbers::pi);
    double ratio = std::exp(-0.5 * h * h);
    const double ratioStep = std::exp(-h * h);
    const double up = std::exp(-0.5 * sd * h);
    const double down = 1.0 / up;
    double tUp = std::exp(-0.5 * mean);
    double tDown = tUp;
    const OutcomeProbabilities centre = LogitOfHalfExp(nu, tUp);
    double win = density * centre.win;
    double draw = density * centre.draw;
    for (int j = 1; j <= grid.half; ++j) {
        density *= ratio;
        ratio *= ratioStep;
        tUp *= up;
        tDown *= down;
        const OutcomeProbabilities above = LogitOfHalfExp(nu, tUp);
        const OutcomeProbabilities below = LogitOfHalfExp(nu, tDown);
        win += density * (above.win + below.win);
        draw += density * (above.draw + below.draw);
    }
    // Below this the plain sum's reach, or underflow, may cost digits.
    constexpr double kSmall = 1e-6;
    const TrapezoidGrid wide = GridFor(sd, 9.0 + sd);
    OutcomeLogProbabilities result{std::log(win), std::log(draw)};
    if (win < kSmall)
        result.win = LogitOverGapInLogs(term, mean, sd, wide, false);
    if (term.kind != DrawTermKind::Nu)
        result.draw = -INFINITY;
    else if (draw < kSmall)
        result.draw = LogitOverGapInLogs(term, mean, sd, wide, true);
    return result;
}

// --- the contests ------------------------------------------------------------

[[noreturn]] void RefusePredictedRow(std::size_t line, const std::string& reason)
{
    throw Refusal("line " + std::to_string(line) + ": " + reason);
}

std::string PeriodLabelOf(const PredictiveDraws& fit, int period)
{
    return fit.periods[static_cast<std::size_t>(period)].label;
}

int IndividualNamed(const PredictiveDraws& fit, const std::string& name, std::size_t line)
{
    const auto found = std::find(fit.names.begin(), fit.names.end(), name);
    const int index = static_cast<int>(found - fit.names.begin());
    if (found == fit.names.end() || fit.tracks[static_cast<std::size_t>(index)].periods.empty())
        RefusePredictedRow(line, Quoted(name) + " is not an individual of the fit");
    return index;
}

int ContestPeriod(const PredictiveDraws& fit, const SequencedContest& row)
{
    if (!fit.Dynamic())
        return 0;
    const int period = PeriodOfDay(fit.periods, fit.periodLength, row.day);
    if (period < 0)
        RefusePredictedRow(row.line, "the contest of " + IsoDate(row.day) +
                                " is before the fit's first period, " + PeriodLabelOf(fit, 0));
    return period;
}

void CheckEntered(const PredictiveDraws& fit, int individual, const std::string& name,
                  const SequencedContest& row, int period)
{
    const int first = fit.tracks[static_cast<std::size_t>(individual)].periods.front();
    if (period < first)
        RefusePredictedRow(row.line, Quoted(name) + " enters the fit in period " +
                                PeriodLabelOf(fit, first) + ", after the contest of " +
                                IsoDate(row.day));
}

} // namespace

int PeriodOfDay(const std::vector<Period>& periods, PeriodLength length, int day)
{
    if (day < periods.front().firstDay)
        return -1;
    const Period& last = periods.back();
    if (day > last.lastDay)
        return static_cast<int>(periods.size()) - 1 + PeriodsAfter(length, last.lastDay, day);
    const auto holding = std::lower_bound(periods.begin(), periods.end(), day,
                                          [](const Period& p, int d) { return p.lastDay < d; });
    return static_cast<int>(holding - periods.begin());
}

// --- the fit's folder --------------------------------------------------------

namespace
{

std::filesystem::path FileOfFit(const std::filesystem::path& dir, std::string_view name)
{
    const std::filesystem::path file = dir / name;
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        throw Refusal("There is no " + Quoted(file.string()) +
                      ": predict reads the folder a fit wrote.");
    return file;
}

// Variable `v`'s draws, chain 1's first, then chain 2's, and so on.
std::vector<double> PooledColumnDraws(const Draws& draws, std::size_t v)
{
    if (!draws.faults[v].empty())
        throw Refusal(draws.faults[v]);
    std::vector<double> pooled;
    for (const std::vector<std::vector<double>>& chain : draws.values)
        pooled.insert(pooled.end(), chain[v].begin(), chain[v].end());
    return pooled;
}

// Where the draws read so far go in the fit, before the tracks are sorted.
struct FitColumns {
    PredictiveDraws& fit;
    const Draws& draws;
    std::string_view folder;

    int Add(std::size_t v)
    {
        std::vector<double> pooled = PooledColumnDraws(draws, v);
        if (!fit.columns.empty() && pooled.size() != fit.columns.front().size())
            throw Refusal(Quoted(draws.variables[v].name) + " has " +
                          std::to_string(pooled.size()) + " draws, but " +
                          Quoted(draws.variables.front().name) + " has " +
                          std::to_string(fit.columns.front().size()) + ", in " +
                          Quoted(std::string(folder)));
        fit.columns.push_back(std::move(pooled));
        return static_cast<int>(fit.columns.size()) - 1;
    }
};

[[noreturn]] void RefuseStrength(const DrawVariable& variable, const std::string& why)
{
    throw Refusal(Quoted(variable.name) + " is not a strength of this fit: " + why);
}

// The 0-based individual and period of a strength column: d[k] of a static
// fit (period 0), d[i,k] of a dynamic one.
std::pair<int, int> StrengthColumnOf(const DrawVariable& variable, const PredictiveDraws& fit)
{
    const std::size_t arity = fit.Dynamic() ? 2 : 1;
    if (variable.index.size() != arity)
        RefuseStrength(variable, fit.Dynamic() ? "a dynamic fit's strengths are d[i,k]"
                                               : "a static fit's strengths are d[k]");
    const int individual = variable.index[0] - 1;
    const int period = arity == 2 ? variable.index[1] - 1 : 0;
    if (individual < 0 || individual >= static_cast<int>(fit.names.size()))
        RefuseStrength(variable, "individuals.csv has no individual " +
                                     std::to_string(individual + 1));
    if (period < 0 || (fit.Dynamic() && period >= static_cast<int>(fit.periods.size())))
        RefuseStrength(variable, "periods.csv has no period " + std::to_string(period + 1));
    return {individual, period};
}

void SetDrawTerm(PredictiveDraws& fit, DrawTermKind kind, int column)
{
    if (fit.drawTerm != DrawTermKind::None)
        throw Refusal("The draws hold both nu and theta; a fit has one draw term.");
    fit.drawTerm = kind;
    fit.drawTermColumn = column;
}

void SortStrengthTrack(StrengthTrack& track)
{
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t k = 0; k < track.periods.size(); ++k)
        pairs.emplace_back(track.periods[k], track.columns[k]);
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (k > 0 && pairs[k].first == pairs[k - 1].first)
            throw Refusal("A strength is named twice in the draws.");
        track.periods[k] = pairs[k].first;
        track.columns[k] = pairs[k].second;
    }
}

// A static fit's individual without a d[k] is its focal one, fixed at 0.
void PlaceFocal(PredictiveDraws& fit, const FitProvenance& record)
{
    for (std::size_t i = 0; i < fit.names.size(); ++i) {
        StrengthTrack& track = fit.tracks[i];
        if (!track.periods.empty())
            continue;
        if (record.focal != fit.names[i])
            throw Refusal("The draws have no d[" + std::to_string(i + 1) + "] for " +
                          Quoted(fit.names[i]) + ", which is not the fit's focal individual.");
        track = {{0}, {-1}};
    }
}

} // namespace

PredictiveDraws ReadPredictiveDraws(const std::filesystem::path& dir, const WorkControl* control)
{
    const std::filesystem::path index = FileOfFit(dir, "CODAindex.txt");
    FileOfFit(dir, kFitProvenanceFile);
    const FitProvenance record = *ReadFitProvenance(dir);
    const std::optional<DynamicLayout> layout = ReadDynamicLayout(dir);
    PredictiveDraws fit;
    fit.link = record.link;
    if (layout) {
        if (!record.dynamic)
            throw Refusal(Quoted((dir / kFitProvenanceFile).string()) +
                          " has no \"dynamic\" member, but the folder has " +
                          std::string(kPeriodsFile) + ".");
        fit.names = layout->names;
        fit.periods = layout->periods;
        fit.periodLength = record.dynamic->period;
    } else {
        fit.names = ReadNamesFile(FileOfFit(dir, "individuals.csv"));
    }
    fit.tracks.resize(fit.names.size());
    const Draws draws = ReadCodaSet(index, control);
    const std::string folder = dir.string();
    FitColumns columns{fit, draws, folder};
    for (std::size_t v = 0; v < draws.variables.size(); ++v) {
        const DrawVariable& variable = draws.variables[v];
        if (variable.family == "d") {
            const auto [individual, period] = StrengthColumnOf(variable, fit);
            StrengthTrack& track = fit.tracks[static_cast<std::size_t>(individual)];
            track.periods.push_back(period);
            track.columns.push_back(columns.Add(v));
        } else if (variable.name == "tau" && fit.Dynamic()) {
            fit.tauColumn = columns.Add(v);
        } else if (variable.name == "nu") {
            SetDrawTerm(fit, DrawTermKind::Nu, columns.Add(v));
        } else if (variable.name == "theta") {
            SetDrawTerm(fit, DrawTermKind::Theta, columns.Add(v));
        }
    }
    for (StrengthTrack& track : fit.tracks)
        SortStrengthTrack(track);
    if (fit.Dynamic() && fit.tauColumn < 0)
        throw Refusal("The draws of the dynamic fit in " + Quoted(folder) + " have no tau.");
    if (!fit.Dynamic())
        PlaceFocal(fit, record);
    return fit;
}

std::vector<PredictedContest> ContestsToPredict(const PredictiveDraws& fit,
                                                const ContestTable& table)
{
    if (table.sequence.empty())
        throw Refusal("line 1: a win matrix lists no contests to predict; give a contest list "
                      "with winner and loser columns");
    if (fit.Dynamic() && !table.dated)
        throw Refusal("line 1: the fit is dynamic, so each contest needs its date; the table "
                      "has no date column");
    std::vector<PredictedContest> contests;
    contests.reserve(table.sequence.size());
    for (const SequencedContest& row : table.sequence) {
        const std::string& winnerName = table.names[static_cast<std::size_t>(row.winner)];
        const std::string& loserName = table.names[static_cast<std::size_t>(row.loser)];
        PredictedContest contest;
        contest.winner = IndividualNamed(fit, winnerName, row.line);
        contest.loser = IndividualNamed(fit, loserName, row.line);
        contest.period = ContestPeriod(fit, row);
        if (fit.Dynamic()) {
            CheckEntered(fit, contest.winner, winnerName, row, contest.period);
            CheckEntered(fit, contest.loser, loserName, row, contest.period);
        }
        if (row.draw && fit.drawTerm == DrawTermKind::None)
            RefusePredictedRow(row.line, "a draw, but the fit has no draw term (nu or theta), so it "
                                "gives draws no probability");
        contest.draw = row.draw;
        contest.count = row.count;
        contest.day = row.day;
        contest.line = row.line;
        contests.push_back(contest);
    }
    return contests;
}

OutcomeLogProbabilities ExpectedOutcome(LinkFunction link, DrawTerm term, double mean,
                                        double variance)
{
    if (!(variance > 0.0))
        return OutcomeAtGap(link, term, mean);
    if (link == LinkFunction::Probit)
        return ProbitOverGap(term, mean, variance);
    return LogitOverGap(term, mean, variance);
}

namespace
{

ContestPrediction PredictOne(const PredictiveDraws& fit, const PredictedContest& contest)
{
    const StrengthRecipe winner =
        RecipeOf(fit.tracks[static_cast<std::size_t>(contest.winner)], contest.period);
    const StrengthRecipe loser =
        RecipeOf(fit.tracks[static_cast<std::size_t>(contest.loser)], contest.period);
    const double tauFactor = winner.tauFactor + loser.tauFactor;
    PredictiveLogSum win;
    PredictiveLogSum draw;
    const std::size_t draws = fit.DrawCount();
    for (std::size_t s = 0; s < draws; ++s) {
        const double gap = RecipeMean(fit, winner, s) - RecipeMean(fit, loser, s);
        double variance = 0.0;
        if (tauFactor > 0.0) {
            const double tau = DrawOfColumn(fit, fit.tauColumn, s);
            variance = tauFactor * tau * tau;
        }
        DrawTerm term{fit.drawTerm, 0.0};
        if (fit.drawTerm != DrawTermKind::None)
            term.value = DrawOfColumn(fit, fit.drawTermColumn, s);
        const OutcomeLogProbabilities p = ExpectedOutcome(fit.link, term, gap, variance);
        win.Add(p.win);
        draw.Add(p.draw);
    }
    const double logDraws = std::log(static_cast<double>(draws));
    const double logWin = win.Value() - logDraws;
    const double logDraw = draw.Value() - logDraws;
    return {std::exp(logWin), std::exp(logDraw), contest.draw ? logDraw : logWin};
}

} // namespace

Predictions Predict(const PredictiveDraws& fit, const std::vector<PredictedContest>& contests,
                    unsigned threads, const WorkControl* control)
{
    Predictions result;
    result.rows.resize(contests.size());
    const unsigned workers = static_cast<unsigned>(
        std::clamp<std::size_t>(contests.size(), 1, ThreadCount(threads)));
    std::atomic<std::size_t> done{0};
    OnThreadsOrAlone(workers, [&](unsigned crewSize) {
        done = 0;
        RunWorkers(crewSize, control, [&](unsigned worker, const WorkControl& crew) {
            const std::size_t first = RangeStart(contests.size(), crewSize, worker);
            const std::size_t last = RangeStart(contests.size(), crewSize, worker + 1);
            for (std::size_t c = first; c < last; ++c) {
                Poll(&crew);
                result.rows[c] = PredictOne(fit, contests[c]);
                crew.ReportProgress(static_cast<double>(++done) /
                                    static_cast<double>(contests.size()));
            }
        });
        return 0;
    });
    double scoreSum = 0.0;
    for (std::size_t c = 0; c < contests.size(); ++c) {
        result.contests += contests[c].count;
        if (contests[c].count > 0)
            scoreSum += static_cast<double>(contests[c].count) * result.rows[c].logScore;
    }
    result.meanLogScore = result.contests > 0
                              ? scoreSum / static_cast<double>(result.contests)
                              : std::numeric_limits<double>::quiet_NaN();
    return result;
}

} // namespace tallymere
