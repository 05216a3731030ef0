// "Load Labels…" of the Settings window: the names of a labels file the
// user picks become the individuals' names and labels.

#include "common/Errors.h"
#include "dialogs/UserDialogs.h"
#include "shell/ChildWindows.h"
#include "shell/Coda1.h"
#include "windows/LabelMaker.h"

#include <QFile>

namespace tallymere
{

void TForm1::LoadLabels1Click()
{
    const QString file = dialogs_.ChooseFileToOpen(this);
    if (file.isEmpty()) {
        return;
    }
    const Outcome<bool> read = Attempt(
        [&] {
            SetNamesFromFile(records_.Settings, QFile::encodeName(file).toStdString());
            return true;
        },
        "There is not enough memory to read the labels.");
    if (!read.Done()) {
        ReportLoadFailure(read.messages);
        return;
    }
    if (TInputForm* settings = windows_->Latest<TInputForm>()) {
        settings->ShowState();
    }
}

} // namespace tallymere
