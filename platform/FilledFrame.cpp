/*
 * Creates a frame on the parent at the given rectangle, filled with one colour.
 */
#include "platform/FilledFrame.h"

#include <QFrame>
#include <QPalette>

QFrame *filledFrame(QWidget *parent, const QRect &geometry, const QColor &colour)
{
    auto *f = new QFrame(parent);
    f->setGeometry(geometry);
    // Without auto-fill, the frame would not paint its Window colour behind itself.
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, colour);
    f->setPalette(pal);
    return f;
}
