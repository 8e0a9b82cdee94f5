#pragma once
// A plain frame filled with one colour: the bands and lines under the picture toolbars.
#include <QColor>
#include <QRect>

class QFrame;
class QWidget;

QFrame *filledFrame(QWidget *parent, const QRect &geometry, const QColor &colour);
