#pragma once
// The commands the windows share: About, Settings, the maker's logo and opening the message
// manager. Each window's handler calls one of these in one line. (Help and the maker's web page
// are platform/ProgramPages.h, the windows' colours platform/WindowPaint.h, Forward
// compose/Forwarding.h.)
#include <functional>

class PictureBox;
class QPoint;
class QWidget;

namespace sharedCommands
{

// The About box.
void showAbout();
// Settings: the settings window loaded afresh (an open one is unloaded first); its loading
// reads the files into it and shows it, behind the password.
void openSettings();
// The maker's logo on a window's area: its small or big picture at place, with its tool tip and
// the pointing hand; a click on it runs click.
PictureBox *makerLogo(QWidget *area, bool big, const QPoint &place, std::function<void()> click);
// Opens the message manager afresh (through the program context's opener: an open one is
// unloaded first), with the wait pointer while it loads: on the calling window, or over the
// whole program when the command comes from no window of its own (the notification area's
// menu).
void openMessageManager(QWidget *caller = nullptr);

} // namespace sharedCommands
