// tallymere-desktop-fit-bench: how long the desktop program takes to fit a
// contest table, from the user's OK in the fit dialog to the Settings
// window appearing, for side by side with `tallymere-cli fit`
// (bench/desktop-fit.sh).
//
//   QT_QPA_PLATFORM=offscreen tallymere-desktop-fit-bench TABLE [--rounds R] [--seed S]
//
// Each round opens a fresh main window and loads TABLE through the same
// command "(1) Load Coda File" runs once the file is chosen; the fit dialog
// is answered with its defaults (and the seed given), which starts the
// clock. It prints per round the seconds to the Settings window's show
// event, to the end of the load command (the Diagnostics window and the
// rest of what the load does included), and to the bar's "Checking
// convergence…" (the draws done).

#include "BenchArguments.h"
#include "dialogs/UserDialogs.h"
#include "shell/BackgroundTask.h"
#include "shell/Coda1.h"
#include "windows/LabelMaker.h"
#include "workspace/ProgramRecords.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

namespace
{

using namespace tallymere;
using Clock = std::chrono::steady_clock;

// The real dialogs, but the fit settings (the defaults, the given seed), the
// disclaimer and any message answered without a window; the moment of the
// fit dialog's OK is noted.
class BenchDialogs : public StandardDialogs
{
public:
    explicit BenchDialogs(std::uint64_t seed) : seed_(seed) {}

    bool ChooseFitSettings(QWidget* /*parent*/, const ContestTable& /*table*/,
                           FitSettings& settings, QString& predictorsFile,
                           std::optional<PredictorDesign>& /*design*/) override
    {
        settings.seed = seed_;
        predictorsFile.clear();
        okPressed = Clock::now();
        return true;
    }
    bool RunDisclaimer() override { return true; }
    void ShowError(QWidget* /*parent*/, const QString& message) override
    {
        std::cerr << "error: " << message.toStdString() << '\n';
        failed = true;
    }
    bool Confirm(QWidget* /*parent*/, const QString& /*caption*/,
                 const QString& /*question*/) override
    {
        return false;
    }
    void ShowInformation(QWidget* /*parent*/, const QString& /*caption*/,
                         const QString& /*message*/) override
    {
    }

    std::optional<Clock::time_point> okPressed;
    bool failed = false;

private:
    std::uint64_t seed_;
};

// Notes the first show event of a Settings window.
class SettingsShownWatch : public QObject
{
public:
    std::optional<Clock::time_point> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!shown && event->type() == QEvent::Show && qobject_cast<TInputForm*>(watched))
            shown = Clock::now();
        return false;
    }
};

// The offscreen platform's remarks (window sizes it cannot propagate, no
// runtime folder) would bury the figures; failures still come through.
void KeepQtWarningsOut(QtMsgType type, const QMessageLogContext& /*context*/,
                       const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << message.toStdString() << '\n';
}

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// One fit of `table` in a fresh main window; false when it did not come to
// a Settings window.
bool TimeOneFit(const QString& table, std::uint64_t seed)
{
    ProgramRecords records;
    BenchDialogs dialogs(seed);
    TForm1 window(records, dialogs);
    window.show();
    QApplication::processEvents();
    SettingsShownWatch watch;
    qApp->installEventFilter(&watch);
    std::optional<Clock::time_point> drawsDone;
    QObject::connect(window.LongWork, &BackgroundTask::StepShown, &window,
                     [&drawsDone] { drawsDone = Clock::now(); });
    window.LoadFiles({table});
    const Clock::time_point loaded = Clock::now();
    qApp->removeEventFilter(&watch);
    if (dialogs.failed || !dialogs.okPressed || !watch.shown) {
        std::cerr << "the fit did not come to a Settings window\n";
        return false;
    }
    std::printf("OK to Settings shown: %.3f s; to the end of the load: %.3f s; the draws "
                "took %.3f s of it\n",
                SecondsBetween(*dialogs.okPressed, *watch.shown),
                SecondsBetween(*dialogs.okPressed, loaded),
                drawsDone ? SecondsBetween(*dialogs.okPressed, *drawsDone) : 0.0);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(KeepQtWarningsOut);
    QApplication application(argc, argv);
    tallymere::BenchArguments app{
        "Times the desktop fit of a contest table, from OK to the Settings window"};
    std::string table;
    int rounds = 1;
    std::uint64_t seed = 1;
    app.Add("table", table, "The contest table (CSV)").Required();
    app.Add("--rounds", rounds, "How many fits to time").Positive();
    app.Add("--seed", seed, "The fit's seed");
    if (const auto exit = app.Parse(argc, argv))
        return *exit;
    for (int round = 0; round < rounds; ++round)
        if (!TimeOneFit(QFile::decodeName(table.c_str()), seed))
            return 1;
    return 0;
}
