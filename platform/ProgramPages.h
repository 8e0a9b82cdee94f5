#pragma once
// The program's pages outside its windows: the help file and the maker's web page, opened with
// the desktop's viewer.

namespace programPages
{

// Help: opens Dorvane.hlp of the program directory with the desktop's viewer; a missing
// file, or one that cannot be handed over, is reported through the message box.
void showHelp();
// The maker's web page.
void openMakerPage();

} // namespace programPages
