#include "UserDialogs.h"

#include "Disclaim.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace tallymere
{

QString StandardDialogs::ChooseFileToOpen(QWidget* parent)
{
    // No filter: CODA output files carry whatever extension the user gave them.
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"));
}

void StandardDialogs::ShowError(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok,
                    parent);
    box.exec();
}

QString UserDialogs::ChooseFileToSave(QWidget* /*parent*/, const QString& /*caption*/,
                                      const QStringList& /*filters*/, QString& /*selectedFilter*/)
{
    return {};
}

QString StandardDialogs::ChooseFileToSave(QWidget* parent, const QString& caption,
                                          const QStringList& filters, QString& selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, caption, QString(),
                                        filters.join(QStringLiteral(";;")), &selectedFilter);
}

bool StandardDialogs::ChoosePrinter(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool StandardDialogs::RunDisclaimer()
{
    // No parent, so that the dialog sits in the middle of the desktop.
    TDisclaimerForm disclaimer;
    disclaimer.exec();
    return disclaimer.Accepted();
}

} // namespace tallymere
