#pragma once

#include <QIcon>

namespace tallymere
{

// The program's own icon, in every size the program ships (16 to 256
// pixels), read from the resources built into the program. Returns a new
// icon each call; never fails (a missing resource gives a null icon, which
// the tests catch).
QIcon ProgramIcon();

// Makes ProgramIcon() the application's window icon, so that the main window,
// every child window and every dialog show it instead of the toolkit's logo.
// Call once, after the QApplication exists.
void InstallProgramIcon();

} // namespace tallymere
