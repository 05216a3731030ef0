#include "shell/ProgramIcon.h"

#include <QApplication>
#include <QString>

namespace tallymere
{

QIcon ProgramIcon()
{
    // PNG sizes rather than the SVG: Qt reads SVG only through its optional
    // image plugin, which need not be installed.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/tallymere-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

void InstallProgramIcon()
{
    QApplication::setWindowIcon(ProgramIcon());
}

} // namespace tallymere
