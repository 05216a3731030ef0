#include "shell/Coda1.h"
#include "shell/ProgramIcon.h"
#include "dialogs/UserDialogs.h"
#include "Version.h"

#include <QApplication>
#include <QFile>
#include <cstring>
#include <iostream>

int main(int argc, char* argv[])
{
    // Answered before QApplication exists, so that it works without a
    // display (packaging scripts, a terminal over ssh).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "tallymere " << tallymere::kProgramVersion << '\n';
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallymere"));
    QApplication::setApplicationVersion(QString::fromLatin1(tallymere::kProgramVersion));
    // Lets the desktop (Wayland in particular) match the window to its entry.
    QApplication::setDesktopFileName(QStringLiteral("org.tallymere.Tallymere"));
    tallymere::InstallProgramIcon();

    // The records outlive every window, the main window included.
    tallymere::ProgramRecords records;
    tallymere::StandardDialogs dialogs;
    tallymere::TForm1 form1(records, dialogs);
    // `tallymere FILE...` (after QApplication has taken its own options
    // out): several files load together, as the chains of one run.
    QStringList files;
    for (int k = 1; k < argc; ++k) {
        files.append(QFile::decodeName(argv[k]));
    }
    form1.SetFilesToLoadAtStart(files);
    form1.show();
    return QApplication::exec();
}
