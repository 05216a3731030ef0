/*
 * Shows either the Elo ratings of a dated contest table over days or a dynamic fit's strengths
 * over periods, and lets the user narrow, copy, print and save them. A non-null strengths_ marks
 * the fit mode, and nearly every method branches on it. SetSequence and SetDynamicFit load the
 * data, and one of them must run before the accessors that dereference it. Controls change a
 * member (the day range, k, ranks, Elo or ticks) and end in Redraw, which rebuilds the chart's
 * whole content. Writes to the controls from code are mostly made with their signals blocked, so
 * that they do not start a second update.
 */
#include "windows/TimelineWindow.h"

#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "common/TextFields.h"
#include "common/TextForm.h"
#include "dialogs/UserDialogs.h"
#include "shell/BackgroundTask.h"
#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"
#include "timeline/DynamicsFormats.h"
#include "timeline/EloFormats.h"
#include "timeline/Presence.h"
#include "windows/UserGuideWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

namespace tallymere
{
namespace
{

// Days are counted from 1970-01-01 as day 0, so 18262 gives 2020-01-01 and -1 gives 1969-12-31.
// EloHistory::firstDay uses the same count.
QDate TimelineQDate(int day)
{
    return QDate(1970, 1, 1).addDays(day);
}

// The inverse of TimelineQDate: 2020-01-11 gives 18272. Subtract history_->firstDay to get an
// index into the history.
int TimelineDayOf(const QDate& date)
{
    return static_cast<int>(QDate(1970, 1, 1).daysTo(date));
}

QIcon TimelineSwatch(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    // A new pixmap's pixels are undefined until filled, so without this the line could stand on
    // noise.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(colour, 3));
    painter.drawLine(1, 8, 14, 8);
    return QIcon(pixmap);
}

// The rows of `elo --trajectories`, for the tab-separated copy.
TextRows TimelineTrajectoryRows(const EloHistory& history, const ContestTable& table)
{
    // One row per day and individual that has a rating, days outermost. NaN marks a day without
    // one and leaves no row: two individuals over three days with one NaN give the header and five
    // rows. Every day and individual goes in, whatever the chart shows.
    TextRows rows{{"date", "individual", "rating"}};
    for (int day = 0; day < history.days; ++day)
        for (int i = 0; i < history.individuals; ++i)
            if (!std::isnan(history.Rating(day, i)))
                rows.push_back({IsoDate(history.firstDay + day),
                                table.names[static_cast<std::size_t>(i)],
                                ShortestText(history.Rating(day, i))});
    return rows;
}

} // namespace

QIcon DrawnTimelineIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(0, 0, 128), 2));
    // Pixel y grows downwards, so this line climbs from 12 to 3 while the next one falls from 4 to
    // 12, and the two cross in the middle. The black line at the bottom is the time axis.
    painter.drawPolyline(QPolygon({QPoint(1, 12), QPoint(6, 9), QPoint(10, 4), QPoint(15, 3)}));
    painter.setPen(QPen(QColor(178, 24, 43), 2));
    painter.drawPolyline(QPolygon({QPoint(1, 4), QPoint(6, 7), QPoint(10, 11), QPoint(15, 12)}));
    painter.setPen(Qt::black);
    painter.drawLine(0, 15, 15, 15);
    return QIcon(pixmap);
}

// Builds the widgets, lays them out, then connects them. No data is held yet, so the slots that
// need the history test for it, and Redraw does nothing until a sequence or a fit is set.
TimelineWindow::TimelineWindow(UserDialogs& dialogs, BackgroundTask* longWork, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), longWork_(longWork)
{
    // Closing deletes the window, so it must be created with new. Code that lets events run has to
    // check afterwards that the window still exists, as BestKClick does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(KindName());
    NameGuideSection(*this, "dated-sequences-and-elo-ratings");

    // The widgets are created without a parent; adding them to a layout or splitter under this
    // window gives them one, and with it their owner.
    Individuals = new QListWidget;
    Individuals->setToolTip(QStringLiteral("The individuals drawn, each in its line's colour"));
    Individuals->setMinimumWidth(110);
    Chart = new TimelineChart;
    BandChart = new BandsChart;
    BandChart->hide();
    ShowBox = new QComboBox;
    ShowBox->addItems({QStringLiteral("Strength"), QStringLiteral("Rank")});
    ShowBox->setToolTip(QStringLiteral(
        "Strength: each individual's posterior median strength with its 50% and 95% bands; "
        "Rank: its posterior mean rank among those present, with the 95% interval"));
    EloBox = new QCheckBox(QStringLiteral("Elo"));
    KCurve = new KCurveChart;
    KCurve->setMinimumHeight(90);
    KCurve->setMaximumHeight(150); // the trajectories keep most of the room
    KCurve->hide();
    BestKLabel = new QLabel;
    BestKLabel->setWordWrap(true);
    BestKLabel->hide();
    StabilityLabel = new QLabel;
    StabilityLabel->setWordWrap(true);
    StabilityLabel->setToolTip(QStringLiteral(
        "Stability index S of the days shown (1: no change of order), each day against the "
        "day before, weighted by the standardized rating of the highest individual that "
        "changed rank"));

    auto* chartPart = new QWidget;
    auto* chartLayout = new QVBoxLayout(chartPart);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    // Both charts have stretch 1 in the same column, but ShowModeControls keeps just one of them
    // visible, so that one takes all the spare height.
    chartLayout->addWidget(Chart, 1);
    chartLayout->addWidget(BandChart, 1);
    chartLayout->addWidget(StabilityLabel);
    chartLayout->addWidget(BestKLabel);
    chartLayout->addWidget(KCurve);
    AllButton = new QPushButton(QStringLiteral("All"));
    AllButton->setToolTip(QStringLiteral("Draw every individual"));
    NoneButton = new QPushButton(QStringLiteral("None"));
    NoneButton->setToolTip(QStringLiteral("Draw no individual, to tick the few to compare"));
    PresenceButton = new QPushButton(QStringLiteral("Presence..."));
    PresenceButton->setToolTip(QStringLiteral(
        "Read who was in the group when (individual,start,end rows, or a date column and one "
        "0/1 column per individual); without it everyone is present throughout"));
    auto* listPart = new QWidget;
    auto* listLayout = new QVBoxLayout(listPart);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(Individuals, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(AllButton);
    listButtons->addWidget(NoneButton);
    listButtons->addWidget(PresenceButton);
    listLayout->addLayout(listButtons);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(listPart);
    splitter->addWidget(chartPart);
    // Index 1 is the chart side: it takes the extra width when the window grows, while the list
    // keeps its own.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({150, 600});

    auto* commands = new QHBoxLayout;
    const CommandButtons made = AddCommandButtons(*commands, *this, *this);
    CopyButton = made.copy;
    PrintButton = made.print;
    SaveButton = made.save;
    commands->addStretch();

    FromDate = new QDateEdit;
    ToDate = new QDateEdit;
    for (QDateEdit* box : {FromDate, ToDate}) {
        box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        box->setCalendarPopup(true);
    }
    FromDate->setToolTip(QStringLiteral("First day shown; a drag across the chart chooses "
                                        "the days too"));
    ToDate->setToolTip(QStringLiteral("Last day shown; a drag across the chart chooses the "
                                      "days too"));
    KBox = new QDoubleSpinBox;
    // The range must be set before the value: a new QDoubleSpinBox stops at 99.99 and would cut a
    // k of 100 down to that.
    KBox->setRange(1, 10000);
    KBox->setDecimals(2);
    KBox->setValue(settings_.k);
    KBox->setToolTip(QStringLiteral("k: how far one contest moves the two ratings"));
    BestKButton = new QPushButton(QStringLiteral("Best k"));
    BestKButton->setToolTip(QStringLiteral(
        "Use the k under which the contests are likeliest (k from 10 to 500 in 491 steps), "
        "and show the log-likelihood against k"));
    auto* controls = new QHBoxLayout;
    FromLabel_ = new QLabel(QStringLiteral("From"));
    ToLabel_ = new QLabel(QStringLiteral("to"));
    ShowLabel_ = new QLabel(QStringLiteral("Show"));
    controls->addWidget(ShowLabel_);
    controls->addWidget(ShowBox);
    controls->addWidget(EloBox);
    controls->addWidget(FromLabel_);
    controls->addWidget(FromDate);
    controls->addWidget(ToLabel_);
    controls->addWidget(ToDate);
    controls->addSpacing(12);
    KLabel_ = new QLabel(QStringLiteral("k"));
    controls->addWidget(KLabel_);
    controls->addWidget(KBox);
    controls->addWidget(BestKButton);
    controls->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addLayout(controls);
    layout->addWidget(splitter, 1);
    ScrollWhenSmall(*this);

    connect(Chart, &TimelineChart::RangeDragged, this, &TimelineWindow::ChooseRange);
    // Turns the date into an index from the first day of the history and keeps the other end. With
    // a history starting on 2020-01-01, picking 2020-01-11 gives 18272 - 18262 = 10.
    connect(FromDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (history_ != nullptr)
            ChooseRange(TimelineDayOf(date) - history_->firstDay, to_);
    });
    connect(ToDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (history_ != nullptr)
            ChooseRange(from_, TimelineDayOf(date) - history_->firstDay);
    });
    // The comparison with settings_.k keeps a value that is already in force from running all the
    // ratings again.
    connect(KBox, &QDoubleSpinBox::valueChanged, this, [this](double k) {
        if (history_ != nullptr && k != settings_.k)
            SetK(k);
    });
    connect(BestKButton, &QPushButton::clicked, this, &TimelineWindow::BestKClick);
    connect(AllButton, &QPushButton::clicked, this, [this] { ChooseEveryone(true); });
    connect(NoneButton, &QPushButton::clicked, this, [this] { ChooseEveryone(false); });
    connect(PresenceButton, &QPushButton::clicked, this, &TimelineWindow::PresenceClick);
    // A tick changed by the user or by ChooseIndividual arrives here. FillIndividuals and
    // ChooseEveryone block this signal because they change many rows at once.
    connect(Individuals, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { Redraw(); });
    connect(ShowBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { ShowRanks(index == 1); });
    connect(EloBox, &QCheckBox::toggled, this, &TimelineWindow::ShowElo);
    ShowModeControls();

    resize(820, 560);
}

// Rates first, since that is the step that can refuse; the fit's data is dropped after it
// succeeds, which switches the window to sequence mode. The parameters have been moved from by
// then, so the names are read from table_.
void TimelineWindow::SetSequence(std::shared_ptr<const ContestTable> table, Presence presence)
{
    RateContests(std::move(table), std::move(presence));
    strengths_.reset();
    bands_.reset();
    steps_.clear();
    FillIndividuals(table_->names);
    ShowModeControls();
    ShowRange();
}

// Runs RunElo into a local before any member changes, so a refusal leaves the table, presence,
// settings and history as they were, still matching one another. The settings start afresh, which
// puts k back to its default, and the last best k goes because it belonged to the previous
// ratings. The caller must redraw.
void TimelineWindow::RateContests(std::shared_ptr<const ContestTable> table, Presence presence)
{
    EloSettings settings;
    auto history = std::make_shared<const EloHistory>(RunElo(*table, presence, settings));
    table_ = std::move(table);
    presence_ = std::move(presence);
    settings_ = settings;
    history_ = std::move(history);
    optimum_.reset();
    KCurve->hide();
    BestKLabel->hide();
    // The whole sequence is chosen, as inclusive indices: 30 days give 0 to 29.
    from_ = 0;
    to_ = history_->days - 1;
    const QSignalBlocker blockK(KBox);
    KBox->setValue(settings_.k);
}

// The bands and steps are worked out into locals before any member is replaced. The contests are
// rated for the overlay with everyone present, provided they are dated and not empty; otherwise
// the table and history are dropped, and a null history_ is what keeps Elo switched off.
void TimelineWindow::SetDynamicFit(std::shared_ptr<const DynamicStrengths> strengths,
                                   std::shared_ptr<const ContestTable> contests)
{
    auto bands = std::make_shared<const StrengthBands>(BandsOverTime(*strengths));
    std::vector<StabilityStep> steps = StabilitySteps(*strengths);
    // The ratings first: a table they refuse leaves the window as it was.
    if (contests != nullptr && contests->dated && !contests->sequence.empty()) {
        RateContests(contests, EveryonePresent(*contests));
    } else {
        table_.reset();
        history_.reset();
    }
    strengths_ = std::move(strengths);
    NameGuideSection(*this, "strengths-that-change-over-time");
    bands_ = std::move(bands);
    steps_ = std::move(steps);
    ranks_ = false;
    elo_ = false;
    {
        // Unblocked, these two resets would call ShowRanks and ShowElo, which redraw while the
        // list still holds the previous individuals.
        const QSignalBlocker blockShow(ShowBox);
        const QSignalBlocker blockElo(EloBox);
        ShowBox->setCurrentIndex(0);
        EloBox->setChecked(false);
    }
    // The list must be filled before Redraw, which takes the chosen individuals from its rows.
    FillIndividuals(strengths_->names);
    ShowModeControls();
    ShowSteps();
    Redraw();
}

// Serves both the box and callers in code. When the box started the change its index already
// agrees; otherwise it is moved with signals blocked, so that this method does not call itself
// through the connection.
void TimelineWindow::ShowRanks(bool ranks)
{
    ranks_ = ranks;
    if (ShowBox->currentIndex() != (ranks ? 1 : 0)) {
        const QSignalBlocker block(ShowBox);
        ShowBox->setCurrentIndex(ranks ? 1 : 0);
    }
    ShowModeControls();
    Redraw();
}

void TimelineWindow::ShowElo(bool elo)
{
    // Without rated contests the request is turned down, and the box is then unticked to match.
    elo_ = elo && history_ != nullptr;
    if (EloBox->isChecked() != elo_) {
        const QSignalBlocker block(EloBox);
        EloBox->setChecked(elo_);
    }
    ShowModeControls();
    Redraw();
}

// Which controls a mode has: the dates and Presence only for Elo alone; k
// and Best k wherever Elo is drawn.
void TimelineWindow::ShowModeControls()
{
    const bool dynamic = strengths_ != nullptr;
    // Elo is drawn for a plain sequence, or over a fit's strengths when ticked. Rank hides the k
    // controls but leaves elo_ set, so going back to Strength brings them back without ticking Elo
    // again.
    const bool eloDrawn = !dynamic || (elo_ && !ranks_);
    for (QWidget* widget : std::initializer_list<QWidget*>{FromLabel_, FromDate, ToLabel_, ToDate,
                                                           PresenceButton, Chart})
        widget->setVisible(!dynamic);
    for (QWidget* widget : std::initializer_list<QWidget*>{ShowLabel_, ShowBox, EloBox, BandChart})
        widget->setVisible(dynamic);
    for (QWidget* widget : std::initializer_list<QWidget*>{KLabel_, KBox, BestKButton})
        widget->setVisible(eloDrawn);
    EloBox->setEnabled(dynamic && history_ != nullptr && !ranks_);
    EloBox->setToolTip(
        history_ != nullptr || !dynamic
            ? QStringLiteral("Draw the Elo ratings of the fit's contests over the strengths, "
                             "dashed, on the right-hand axis")
            : QStringLiteral("No Elo ratings: the fit's fit.json names no dated contest table "
                             "that can be found"));
    // The search result is hidden along with the k controls. Drawing Elo again does not bring it
    // back; BestKClick shows it after the next search.
    if (!eloDrawn) {
        KCurve->hide();
        BestKLabel->hide();
    }
}

// S of each step, as `tallymere-cli dynamics` gives it.
void TimelineWindow::ShowSteps()
{
    QStringList parts;
    for (const StabilityStep& step : steps_) {
        // step.period is the index of the later period of the pair, so it is at least 1: a step
        // with period 1 runs from periods[0] to periods[1].
        const QString from =
            FromModelText(strengths_->periods[static_cast<std::size_t>(step.period - 1)].label);
        const QString to =
            FromModelText(strengths_->periods[static_cast<std::size_t>(step.period)].label);
        // A step without draws has no S and is listed as not defined. All values go into one arg
        // call, which replaces in a single pass, so a percent sign followed by a digit in a period
        // label is left alone.
        parts.append(step.perDraw.empty()
                         ? QStringLiteral("%1 to %2 not defined").arg(from, to)
                         : QStringLiteral("%1 to %2 %3 [%4, %5]")
                               .arg(from, to, FromModelText(FixedText(step.mean, 0, 3)),
                                    FromModelText(FixedText(step.lower, 0, 3)),
                                    FromModelText(FixedText(step.upper, 0, 3))));
    }
    StabilityLabel->setText(
        parts.isEmpty()
            ? QStringLiteral("Stability S: the fit has a single period")
            : QStringLiteral("Stability S from each period to the next, posterior mean [95% "
                             "interval]: ") +
                  parts.join(QStringLiteral("; ")));
}

// Reads the file and checks it against the contests inside Attempt, so a refused table comes back
// as messages and the ratings stay. On success SetSequence starts over: k returns to its default,
// the whole sequence is shown and everyone is ticked.
void TimelineWindow::PresenceClick()
{
    const QString file = dialogs_.ChooseFileToOpen(this);
    if (file.isEmpty() || table_ == nullptr)
        return;
    const Outcome<Presence> read = Attempt(
        [&] {
            Presence presence = ReadPresenceFile(QFile::encodeName(file).toStdString(), *table_);
            CheckContestsPresent(*table_, presence);
            return presence;
        },
        "There is not enough memory to read the presence table.");
    if (!read.Done()) {
        for (const std::string& message : read.messages)
            dialogs_.ShowError(this, FromModelText(message));
        return;
    }
    SetSequence(table_, *read.value);
}

void TimelineWindow::FillIndividuals(const std::vector<std::string>& names)
{
    // Setting flags or a tick on a listed item emits itemChanged. Unblocked, that would redraw for
    // each row while Chosen() is still shorter than the list of names.
    const QSignalBlocker block(Individuals);
    Individuals->clear();
    const int count = static_cast<int>(names.size());
    // Row i is individual i. Chosen() and ChooseIndividual rely on this, so the list must not be
    // sorted or filtered.
    for (int i = 0; i < count; ++i) {
        auto* item =
            new QListWidgetItem(TimelineSwatch(TrajectoryQColour(i, count)),
                                FromModelText(names[static_cast<std::size_t>(i)]), Individuals);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

std::vector<bool> TimelineWindow::Chosen() const
{
    std::vector<bool> chosen;
    for (int row = 0; row < Individuals->count(); ++row)
        chosen.push_back(Individuals->item(row)->checkState() == Qt::Checked);
    return chosen;
}

// Does not redraw itself: the item's change signal does that. The index must be that of an
// existing row, since item() returns null for others.
void TimelineWindow::ChooseIndividual(int individual, bool chosen)
{
    Individuals->item(individual)->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
}

void TimelineWindow::ChooseEveryone(bool chosen)
{
    {
        const QSignalBlocker block(Individuals);
        for (int row = 0; row < Individuals->count(); ++row)
            Individuals->item(row)->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
    // One redraw for the whole list instead of one per row.
    Redraw();
}

// Needs a rated table. The ratings are computed before settings_ takes the new k, so a refusal
// leaves both unchanged. The chosen days stay, as the table is the same.
void TimelineWindow::SetK(double k)
{
    EloSettings settings = settings_;
    settings.k = k;
    history_ = std::make_shared<const EloHistory>(RunElo(*table_, presence_, settings));
    settings_ = settings;
    // The box keeps two decimals: 123.456 appears there as 123.46 while the ratings use the full
    // value. Blocking its signal stops the rounded number from coming back as a new k.
    if (KBox->value() != k) {
        const QSignalBlocker block(KBox);
        KBox->setValue(k);
    }
    ShowRange();
}

// Accepts the ends in either order and beyond the sequence, as a drag may give them. With 10 days,
// (12, 3) is clamped to (9, 3) and stored as 3 to 9. Needs a history with at least one day.
void TimelineWindow::ChooseRange(int from, int to)
{
    const int last = history_->days - 1;
    from = std::clamp(from, 0, last);
    to = std::clamp(to, 0, last);
    from_ = std::min(from, to);
    to_ = std::max(from, to);
    ShowRange();
}

// The date boxes, S and the chart after a change of days or k.
void TimelineWindow::ShowRange()
{
    {
        // Both setDateRange and setDate can emit dateChanged, which would call ChooseRange with
        // one new and one old end and overwrite from_ and to_ halfway through.
        const QSignalBlocker blockFrom(FromDate);
        const QSignalBlocker blockTo(ToDate);
        const QDate first = TimelineQDate(history_->firstDay);
        const QDate last = TimelineQDate(history_->firstDay + history_->days - 1);
        // The limits come before the dates; a date set under the previous sequence's limits could
        // be refused or cut.
        FromDate->setDateRange(first, last);
        ToDate->setDateRange(first, last);
        FromDate->setDate(TimelineQDate(history_->firstDay + from_));
        ToDate->setDate(TimelineQDate(history_->firstDay + to_));
    }
    if (strengths_ != nullptr) { // S is the fit's, step by step
        Redraw();
        return;
    }
    // S compares each day with the day before, and day 0 has none. Days 0 to 5 are therefore
    // measured, and labelled, from day 1; day 0 alone gives no S, while day 3 alone is compared
    // with day 2.
    const int from = std::max(from_, 1);
    stability_.reset();
    if (history_->days >= 2 && to_ >= from)
        stability_ = StabilityOver(*history_, from, to_);
    StabilityLabel->setText(
        stability_ ? QStringLiteral("Stability S from %1 to %2: %3 (unweighted %4)")
                         .arg(FromModelText(IsoDate(history_->firstDay + from)),
                              FromModelText(IsoDate(history_->firstDay + to_)),
                              FromModelText(ShortestText(stability_->weighted)),
                              FromModelText(ShortestText(stability_->unweighted)))
                   : QStringLiteral("Stability S: the days shown hold no change from one day "
                                    "to the next"));
    Redraw();
}

// Hands the visible chart a complete new content built from the members, so callers must update
// those and the list first. The fit is tested first because in that mode history_ may be set as
// well, for the overlay.
void TimelineWindow::Redraw()
{
    if (strengths_ != nullptr) {
        BandsContent content;
        content.bands = bands_;
        for (const std::string& name : strengths_->names)
            content.names.append(FromModelText(name));
        for (const Period& period : strengths_->periods) {
            content.periodLabels.append(FromModelText(period.label));
            content.periodDays.emplace_back(period.firstDay, period.lastDay);
        }
        content.shown = Chosen();
        content.ranks = ranks_;
        if (elo_) {
            content.elo = history_;
            // The fit and its contest table may order the individuals differently, so each is
            // looked up by name. If the fit has A, B, C and the table C, A, the result is 1, -1,
            // 0, with -1 for one that has no Elo line.
            for (const std::string& name : strengths_->names) {
                const auto found = std::find(table_->names.begin(), table_->names.end(), name);
                content.eloIndividual.push_back(
                    found == table_->names.end() ? -1
                                                 : static_cast<int>(found - table_->names.begin()));
            }
        }
        BandChart->SetContent(std::move(content));
        return;
    }
    if (history_ == nullptr)
        return;
    TimelineContent content;
    content.history = history_;
    for (const std::string& name : table_->names)
        content.names.append(FromModelText(name));
    content.shown = Chosen();
    content.from = from_;
    content.to = to_;
    Chart->SetContent(std::move(content));
}

// Searches for the likeliest k, shows its curve and then applies it through SetK. A refusal is
// shown as an error and leaves the ratings alone.
void TimelineWindow::BestKClick()
{
    if (table_ == nullptr)
        return;
    // The search works on its own reference to the table and a copy of the settings, so it does
    // not depend on members that may change while events are handled.
    const std::shared_ptr<const ContestTable> table = table_;
    const EloSettings settings = settings_;
    std::optional<KOptimum> found;
    const auto search = [&](const WorkControl* control) {
        found = OptimizeK(*table, settings, KSearch{}, control);
    };
    // Events flow while the long work runs: the window may be closed
    // meanwhile, and is then gone when it ends.
    const QPointer<TimelineWindow> self(this);
    try {
        if (longWork_ != nullptr) {
            // The order of the tests matters: nothing starts while other work is running, and self
            // is looked at after Run returns, when the window may have been closed. If Run reports
            // failure, nothing changes.
            if (longWork_->Busy() ||
                !longWork_->Run([&](WorkControl& control) { search(&control); }) || !self)
                return;
        } else {
            // Without a background task the search runs right here, with no control object, and
            // the call returns when it is done.
            search(nullptr);
        }
    } catch (const Refusal& refusal) {
        dialogs_.ShowError(this, FromModelText(refusal.what()));
        return;
    }
    optimum_ = std::move(found);
    KCurve->SetOptimum(*optimum_);
    KCurve->show();
    BestKLabel->setText(QStringLiteral("Best k %1 (log-likelihood %2), of k from 10 to 500")
                            .arg(FromModelText(ShortestText(optimum_->best.front())),
                                 FromModelText(ShortestText(optimum_->logLikelihood))));
    BestKLabel->show();
    // Uses the same first entry of best as the label, so the text and the k box agree. The curve
    // stays visible, because SetK does not hide it.
    SetK(optimum_->best.front());
}

// Gives the full table at the current k, not narrowed to the chosen days or ticked individuals. A
// sequence or a fit must have been set. The tab-separated form follows the same rule.
std::string TimelineWindow::Csv() const
{
    if (strengths_ != nullptr)
        return StrengthBandsCsv(*bands_, *strengths_);
    return EloTrajectoriesCsv(*history_, *table_);
}

std::string TimelineWindow::TabSeparated() const
{
    if (strengths_ != nullptr)
        return StrengthBandsTabSeparated(*bands_, *strengths_);
    return TabSeparatedOfRows(TimelineTrajectoryRows(*history_, *table_));
}

void TimelineWindow::CopyClick()
{
    if (history_ != nullptr || strengths_ != nullptr)
        QGuiApplication::clipboard()->setText(FromModelText(TabSeparated()));
}

void TimelineWindow::PrintClick()
{
    // The fit comes first here and in SaveClick: with its contests rated history_ is set too, yet
    // the chart on screen is BandChart.
    if (strengths_ != nullptr)
        PrintChart(dialogs_, this, BandChart->PaintingWithLegend());
    else if (history_ != nullptr)
        PrintChart(dialogs_, this, Chart->PaintingWithLegend());
}

void TimelineWindow::SaveClick()
{
    if (strengths_ != nullptr)
        SaveChart(dialogs_, this, QStringLiteral("Save Timeline"), windowTitle(),
                  BandChart->PaintingWithLegend(), [this] { return Csv(); });
    else if (history_ != nullptr)
        SaveChart(dialogs_, this, QStringLiteral("Save Timeline"), windowTitle(),
                  Chart->PaintingWithLegend(), [this] { return Csv(); });
}

QString TimelineWindow::CommandTip(WindowCommand command) const
{
    switch (command) {
    case WindowCommand::Copy:
        return QStringLiteral("Copy every trajectory (date, individual, rating) as "
                              "tab-separated text; for a dynamic fit, its bands over time");
    case WindowCommand::Print:
        return QStringLiteral("Print the chart shown, with a legend");
    case WindowCommand::Save:
        return QStringLiteral("Save the chart as PNG or SVG, or the trajectories (for a dynamic "
                              "fit, its bands over time) as CSV");
    }
    // Reached for a command this window has no tip for, which gets an empty text.
    return {};
}

} // namespace tallymere
