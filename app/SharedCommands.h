#pragma once
// What several windows share, in one place: their common commands (Help, About, Settings, the
// maker's web page, forwarding a message, opening the message manager) and their look (the
// design background, the user's colours on a control). Each window's handler calls one of these
// in one line.
#include "platform/legacyText.h"
#include "store/message.h"

#include <QColor>
#include <QList>
#include <functional>

class PictureBox;
class QPoint;
class QWidget;

namespace sharedCommands
{

// Help: opens Dorvane.hlp of the program directory with the desktop's viewer; a missing
// file, or one that cannot be handed over, is reported through the message box.
void showHelp();
// The About box.
void showAbout();
// Settings: the settings window loaded afresh (an open one is unloaded first); its loading
// reads the files into it and shows it, behind the password.
void openSettings();
// The maker's web page.
void openMakerPage();
// The maker's logo on a window's area: its small or big picture at place, with its tool tip and
// the pointing hand; a click on it runs click.
PictureBox *makerLogo(QWidget *area, bool big, const QPoint &place, std::function<void()> click);
// Forward: the new-message window, captioned with the sender's name, takes the message's
// subject after "Fwd: ", the caller's details, the checks and the text (its Urgent and Must
// Acknowledge stay as they are) and is shown.
void forwardMessage(const Message &message);
// Opens the message manager afresh (frmOpenFile::Reopen: an open one is unloaded first), with
// the wait pointer while it loads: on the calling window, or over the whole program when the
// command comes from no window of its own (the notification area's menu).
void openMessageManager(QWidget *caller = nullptr);

// The design background of the message and new-message windows, as the settings store a
// colour, and as a colour.
inline constexpr qint32 designBackgroundNumber = 14201087;
inline const QColor designBackground = legacy::colorFromLegacy(designBackgroundNumber);
// Paints a control in the given background and text colours: its own background filled (a
// check box's too, which Qt fills with the button colour) and its caption in the text colour.
// The tick of a check box keeps its own colour, so it shows on the box's white.
void paint(QWidget *widget, const QColor &background, const QColor &text);
// Fills an area (a window's client area, a tab control) with a background colour. The colour
// is the area's own: the controls on it keep theirs, so text boxes, lists and their scroll
// bars never take it.
void paintBackground(QWidget *area, const QColor &background);
// The colour paintBackground gave an area (invalid when it gave none).
QColor backgroundOf(const QWidget *area);
// The user's colours on a window, and on exactly the controls its settings name: the client
// area and the areas of `filled` take the background, each of `captions` (labels, check boxes)
// the background and the text colour. The menu bar lies outside the client area and keeps the
// desktop's colours, as its menus do.
void applyWindowColors(QWidget *client, const QList<QWidget *> &captions, const QColor &background,
                       const QColor &text, const QList<QWidget *> &filled = {});

} // namespace sharedCommands
