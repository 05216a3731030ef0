#pragma once

#include <QStringList>
#include <functional>
#include <optional>

class QFont;
class QPrinter;
class QWidget;

namespace tallymere
{

class UserDialogs;

// Prints each line behind four blanks, one printed line per text line, in
// `font` (at its point size on the printer), starting a new page whenever the next line
// would not fit. `printer` is the caller's, already set up. Returns false
// when the printer refused the job or a page (what was printed before that
// stays printed); never throws.
bool PrintIndentedLines(QPrinter& printer, const QStringList& lines, const QFont& font);

// What there is to print at the moment it is asked, or nothing when the
// window that held it has gone.
using LinesToPrint = std::function<std::optional<QStringList>()>;

// The print command from start to end: asks the user for a printer through
// `dialogs`, then prints the lines `linesToPrint` gives. It asks for them
// before the printer dialog and again after it, since the user may close
// the window meanwhile. The lines are printed in `font`. Each failure (nothing to print, printer
// refused) is shown to the user as an error and ends the command; cancelling ends it silently.
// Never throws.
void PrintThroughDialog(UserDialogs& dialogs, QWidget* parent, const LinesToPrint& linesToPrint,
                        const QFont& font);

} // namespace tallymere
