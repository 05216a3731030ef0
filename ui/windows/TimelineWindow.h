#pragma once

#include "charts/TimelineCharts.h"
#include "input/ContestTable.h"
#include "shell/WindowCommands.h"
#include "timeline/Dynamics.h"
#include "timeline/EloOptimum.h"
#include "timeline/EloRatings.h"
#include "timeline/Presence.h"

#include <QIcon>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tallymere
{

class BackgroundTask;
class UserDialogs;

// The tool bar's icon for the window: three lines that cross over time.
QIcon DrawnTimelineIcon();

// The "Timeline" child window of a dated contest table: every individual's
// Elo rating over time (RunElo of model/timeline: start 1000, the normal
// curve, entry at the average), a line per individual broken where it has
// no rating. The list on the left chooses the individuals drawn (all at
// first; All and None under it) and is the legend; the date boxes, or a drag across the chart,
// choose the days; the k box sets k (100 at first) and "Best k" puts in
// the likeliest k of the grid 10..500 (OptimizeK) and shows its
// log-likelihood curve. The stability index S of the chosen days is said
// under the chart. Copy puts the trajectories on the clipboard as
// tab-separated text; Print prints the chart with a legend; Save writes it
// as PNG or SVG, or the trajectories as CSV, as `tallymere-cli elo
// --trajectories --k K` prints them. It never reads a file: the table and
// the presence are given.
//
// For a dynamic fit (SetDynamicFit) it shows instead each individual's
// posterior median strength over the fit's periods with its 50% and 95%
// bands, or its posterior mean rank with the 95% interval ("Show": Strength
// or Rank); "Elo" draws the Elo ratings of the fit's contests over the
// strengths, dashed, when the fit's table is known (k and Best k then act on
// them). Under the chart the stability index S of each step from one period
// to the next (posterior mean and 95% interval). Copy and Save give the
// bands table (StrengthBandsCsv) in place of the trajectories.
class TimelineWindow : public QWidget, public WindowCommands
{
    Q_OBJECT
public:
    static QString KindName() { return QStringLiteral("Timeline"); }

    // `dialogs` must outlive the window; so must `longWork` when given,
    // which then runs the search for the best k. The window deletes itself
    // when closed.
    explicit TimelineWindow(UserDialogs& dialogs, BackgroundTask* longWork = nullptr,
                            QWidget* parent = nullptr);

    // Shows the ratings of `table` (dated, with contests) under `presence`,
    // every individual chosen, the whole sequence, k 100. Refuses (Refusal)
    // as RunElo does.
    void SetSequence(std::shared_ptr<const ContestTable> table, Presence presence);

    // Shows the dynamic fit whose strengths are `strengths`, every
    // individual chosen, the strengths; `contests` (none when the fit's
    // table is not found) are rated for the Elo overlay, which starts off.
    // Refuses (Refusal) as RunElo does.
    void SetDynamicFit(std::shared_ptr<const DynamicStrengths> strengths,
                       std::shared_ptr<const ContestTable> contests);
    bool IsDynamic() const { return strengths_ != nullptr; }
    const StrengthBands& Bands() const { return *bands_; }
    const std::vector<StabilityStep>& Steps() const { return steps_; }
    void ShowRanks(bool ranks); // the Show box
    void ShowElo(bool elo);     // the Elo box; nothing without contests
    bool ShowsRanks() const { return ranks_; }
    bool ShowsElo() const { return elo_; }

    // The figures as shown now.
    const EloHistory& History() const { return *history_; }
    const ContestTable& Table() const { return *table_; }
    double K() const { return settings_.k; }
    int From() const { return from_; }
    int To() const { return to_; }
    std::vector<bool> Chosen() const;
    // S of the chosen days (each against the day before, so from the
    // second day of the sequence on); none when the range holds no such day.
    std::optional<StabilityIndex> Stability() const { return stability_; }
    // The latest search of "Best k", none before it.
    const std::optional<KOptimum>& BestK() const { return optimum_; }

    // What the controls do, for the code and the tests: k (reruns the
    // ratings), the days (indices, clamped and put in order), the
    // individual chosen or not.
    void SetK(double k);
    void ChooseRange(int from, int to);
    void ChooseIndividual(int individual, bool chosen);
    void ChooseEveryone(bool chosen); // the list's All and None

    std::string Csv() const;          // as `elo --trajectories`
    std::string TabSeparated() const; // the same table, tab-separated

    // Commands. Failures (a file that cannot be written, a printer that
    // refuses the job) are shown through the dialogs.
    void BestKClick();
    // "Presence…": who was in the group when, from a presence table the user
    // picks (either form the command line's --presence reads); the ratings
    // run anew under it, gaps drawn as gaps. A refused table is shown and
    // changes nothing.
    void PresenceClick();
    void CopyClick() override;
    void PrintClick() override;
    void SaveClick() override;

    QString CommandTip(WindowCommand command) const override;

    QListWidget* Individuals = nullptr;
    QPushButton* AllButton = nullptr;
    QPushButton* NoneButton = nullptr;
    QPushButton* PresenceButton = nullptr;
    QDateEdit* FromDate = nullptr;
    QDateEdit* ToDate = nullptr;
    QDoubleSpinBox* KBox = nullptr;
    QPushButton* BestKButton = nullptr;
    QLabel* StabilityLabel = nullptr;
    QLabel* BestKLabel = nullptr;
    TimelineChart* Chart = nullptr;
    BandsChart* BandChart = nullptr;
    QComboBox* ShowBox = nullptr;
    QCheckBox* EloBox = nullptr;
    KCurveChart* KCurve = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* SaveButton = nullptr;

private:
    void Rerun();
    void RateContests(std::shared_ptr<const ContestTable> table, Presence presence);
    void ShowRange();
    void Redraw();
    void FillIndividuals(const std::vector<std::string>& names);
    void ShowModeControls();
    void ShowSteps();

    UserDialogs& dialogs_;
    BackgroundTask* longWork_ = nullptr;
    std::shared_ptr<const ContestTable> table_;
    Presence presence_;
    EloSettings settings_;
    std::shared_ptr<const EloHistory> history_;
    std::optional<StabilityIndex> stability_;
    std::optional<KOptimum> optimum_;
    int from_ = 0;
    int to_ = 0;
    QLabel* FromLabel_ = nullptr;
    QLabel* ToLabel_ = nullptr;
    QLabel* ShowLabel_ = nullptr;
    QLabel* KLabel_ = nullptr;
    std::shared_ptr<const DynamicStrengths> strengths_;
    std::shared_ptr<const StrengthBands> bands_;
    std::vector<StabilityStep> steps_;
    bool ranks_ = false;
    bool elo_ = false;
};

} // namespace tallymere
