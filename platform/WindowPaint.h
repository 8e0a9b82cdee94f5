#pragma once
// The windows' colours: the design background of the message and new-message windows, and the
// user's colours painted on a window's client area and on the controls its settings name.
#include "platform/legacyText.h"

#include <QColor>
#include <QList>

class QWidget;

namespace windowPaint
{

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

} // namespace windowPaint
