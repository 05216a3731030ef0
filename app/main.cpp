#include "Coda1.h"
#include "UserDialogs.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallymere"));

    // The records outlive every window, the main window included.
    tallymere::ProgramRecords records;
    tallymere::StandardDialogs dialogs;
    tallymere::TForm1 form1(records, dialogs);
    form1.show();
    return QApplication::exec();
}
