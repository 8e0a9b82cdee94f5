#include "platform/WindowPaint.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace windowPaint
{

void paint(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Button, background); // a check box fills its background with it
    pal.setColor(QPalette::ButtonText, text);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

namespace
{

// Fills its area before the area paints itself. A palette would pass the colour on to every
// control on the area that has no colour of its own: text-box frames, lists, scroll bars.
class BackgroundFill : public QObject
{
public:
    explicit BackgroundFill(QWidget *area) : QObject(area)
    {
        setObjectName(QStringLiteral("backgroundFill"));
        area->installEventFilter(this);
    }
    QColor colour;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Paint) {
            auto *area = static_cast<QWidget *>(watched);
            QPainter painter(area);
            painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), colour);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void paintBackground(QWidget *area, const QColor &background)
{
    auto *fill = dynamic_cast<BackgroundFill *>(
        area->findChild<QObject *>(QStringLiteral("backgroundFill"), Qt::FindDirectChildrenOnly));
    if (!fill)
        fill = new BackgroundFill(area);
    fill->colour = background;
    area->setAutoFillBackground(false);
    // The fill covers every pixel of what is painted: nothing beneath the area needs painting.
    area->setAttribute(Qt::WA_OpaquePaintEvent, background.alpha() == 255);
    area->update();
}

QColor backgroundOf(const QWidget *area)
{
    const auto *fill = dynamic_cast<const BackgroundFill *>(
        area->findChild<QObject *>(QStringLiteral("backgroundFill"), Qt::FindDirectChildrenOnly));
    return fill ? fill->colour : QColor();
}

void applyWindowColors(QWidget *client, const QList<QWidget *> &captions, const QColor &background,
                       const QColor &text, const QList<QWidget *> &filled)
{
    paintBackground(client, background);
    for (QWidget *area : filled)
        paintBackground(area, background);
    for (QWidget *caption : captions)
        paint(caption, background, text);
}

} // namespace windowPaint
