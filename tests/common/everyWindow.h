#pragma once
// Every window of the program, built and shown as a user first sees it, for the tests of their
// looks: one row per window with a function that builds it in a program directory that holds
// the settings the row asks for. The network search gets an own address that gives it no
// range to ask, so building it sends nothing.
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QWidget;
class DrawnControl;

namespace testSupport
{

// A program directory of its own with the first set-up's settings, and the program's context
// on it: system dialogs answered from a script, the own address 10.0.0.12, no sound device.
class WindowLookFixture
{
public:
    WindowLookFixture();
    ~WindowLookFixture();
    bool ok() const;
    // Unloads every window and starts again on a fresh directory.
    void restart();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// One row per name, each with its index in the column "row".
void addRowPerName(const QStringList &names);

struct WindowCase {
    QString name;
    // Builds and shows the window in the current program context; nullptr when it failed.
    std::function<QWidget *()> show;
};

// The windows in the order of a first run: start-up's windows first, then those that the menus
// and commands open.
QList<WindowCase> everyWindow();
QStringList everyWindowName();

// A window that takes the user's colours, as the settings give them, with what must take them
// and what must keep its own.
struct ColouredWindow {
    QWidget *window = nullptr;
    QWidget *client = nullptr;  // its client area, below the menu bar
    QWidget *menuBar = nullptr; // keeps the desktop's colours
    QList<QWidget *> captions;  // labels and check boxes: the background and the text colour
    QList<QWidget *> kept;      // text boxes, value boxes, lists: never the background
    // The same for captions and value boxes that the client area draws itself.
    QList<const DrawnControl *> drawnCaptions;
    QList<const DrawnControl *> drawnKept;
    QColor background;
    QColor text;
};

struct ColouredCase {
    QString name;
    // yourdata.dat lines 7 to 10 of the row, as numbers
    std::array<qint32, 4> colours;
    // Builds and shows the window in the current program context (whose settings hold the
    // colours), its check boxes ticked and its text long enough for a scroll bar.
    std::function<ColouredWindow()> show;
};

// The windows that take the user's colours: the message window (a regular and an urgent
// message), the new-message window and the reply window, in dark colours with light text.
QList<ColouredCase> colouredWindows();
QStringList colouredWindowNames();

// What a picture of the window (its own rectangle, one pixel per pixel) shows wrong: a part
// of the client area between the controls, or the top row of a caption, not in the
// background; a caption without any pixel of the text colour; a tick that does not show on
// its box; the background in a kept control or on the menu bar.
QStringList colourFaults(const QImage &picture, const ColouredWindow &coloured);

// The labels, check boxes, option buttons, buttons and tabs of a window (of every page of its
// tab controls too) whose caption is cut off: wider or taller than the room the control gives its
// text (a caption that wraps: a word wider than the room, or lines taller); a tab's caption as
// its bar paints it, with each tab in front: fewer of its pixels shown than the text has, or
// less than two clear pixels between it and its tab's frame. One line per control, naming it,
// its caption and the sizes. Controls that show no text (pictures, empty value boxes) are left
// out.
QStringList captionsCutOff(QWidget *window);

// The captions (labels, check boxes, option buttons, tabs, captions an area draws) whose text
// reaches onto another control of the window or touches it, with no clear pixel between: one
// line per caption and control.
QStringList captionsOverNeighbours(QWidget *window);

} // namespace testSupport
