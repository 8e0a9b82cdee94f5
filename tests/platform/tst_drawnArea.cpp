// Captions with a background of their own are drawn once and copied afterwards. What a window
// shows with the copies must be what it shows when every caption is drawn anew, pixel for pixel,
// whatever the font, alignment, colours and the part of the area that is painted.
#include "common/testSupport.h"
#include "platform/DrawnArea.h"
#include "platform/Form.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <memory>

using testSupport::settle;
using testSupport::shownOnScreen;

namespace
{
struct Sample {
    const char *text;
    QRect geometry;
    Qt::Alignment align;
};

// Two areas side by side with the same captions: the second copies what the first drew.
struct Window {
    QWidget window;
    DrawnArea *areas[2] = {};

    Window(const QFont &font, const QColor &background, const QColor &text)
    {
        window.setFont(font);
        window.resize(640, 120);
        for (int i = 0; i < 2; ++i) {
            auto *area = new DrawnArea(&window);
            area->setGeometry(320 * i, 0, 320, 120);
            QPalette pal = area->palette();
            pal.setColor(QPalette::Window, background);
            pal.setColor(QPalette::WindowText, text);
            area->setPalette(pal);
            area->setAutoFillBackground(true);
            static const Sample samples[] = {
                {"Subject:", QRect(38, 30, 41, 17), Qt::AlignRight},
                {"Came to see you", QRect(113, 47, 80, 17), Qt::AlignLeft},
                {"Returned your call, and a text wider than its caption", QRect(16, 66, 89, 17),
                 Qt::AlignLeft},
                {"Ext.:", QRect(171, 85, 25, 17), Qt::AlignRight},
            };
            // A value box beneath the last caption's edge, as on the message window.
            area->add(DrawnControl::Kind::ValueBox, QStringLiteral("box"), QRect(195, 85, 49, 17),
                      QStringLiteral("217"));
            std::vector<DrawnControl *> captions;
            for (const Sample &s : samples) {
                DrawnControl *c = area->add(DrawnControl::Kind::Caption, QLatin1String(s.text), s.geometry,
                                            QLatin1String(s.text));
                c->setAlignment(s.align | Qt::AlignVCenter);
                captions.push_back(c);
            }
            // A caption on the area's own background, drawn anew each time.
            area->add(DrawnControl::Kind::Caption, QStringLiteral("plain"), QRect(200, 10, 100, 17),
                      QStringLiteral("Must acknowledge"));
            area->setColors(captions, background, text);
            areas[i] = area;
        }
    }
};
} // namespace

class tst_drawnArea : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { DrawnArea::setCaptionPictures(true); }
    void copiedCaptionsLookAsDrawn_data();
    void copiedCaptionsLookAsDrawn();
};

void tst_drawnArea::copiedCaptionsLookAsDrawn_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QRect>("repainted"); // empty: the whole window
    QFont points(QStringLiteral("DejaVu Serif"));
    points.setPointSizeF(9.5);
    QTest::newRow("window font") << Form::windowFont() << QColor(192, 192, 192) << QColor(Qt::black)
                                 << QRect();
    QTest::newRow("urgent colours") << Form::windowFont() << QColor(Qt::red) << QColor(Qt::yellow) << QRect();
    QTest::newRow("font in points") << points << QColor(0, 128, 128) << QColor(Qt::white) << QRect();
    QTest::newRow("part of each caption repainted")
        << Form::windowFont() << QColor(192, 192, 192) << QColor(Qt::black) << QRect(50, 36, 510, 60);
}

void tst_drawnArea::copiedCaptionsLookAsDrawn()
{
    QFETCH(QFont, font);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QFETCH(QRect, repainted);

    auto look = [&](bool copies) {
        DrawnArea::setCaptionPictures(false);
        DrawnArea::setCaptionPictures(copies);
        Window w(font, background, text);
        w.window.show();
        if (!QTest::qWaitForWindowExposed(&w.window))
            return QImage();
        settle();
        if (!repainted.isNull()) {
            // Paint over the window first, so that only the repainted part shows the captions.
            for (DrawnArea *area : w.areas)
                for (DrawnControl *c : area->controls())
                    c->hide();
            settle();
            for (DrawnArea *area : w.areas)
                for (DrawnControl *c : area->controls())
                    c->show();
            w.window.repaint(repainted);
            settle();
        }
        if (copies && DrawnArea::keptCaptionPictures() != 4)
            return QImage();
        return shownOnScreen(&w.window);
    };
    const QImage drawn = look(false);
    QVERIFY(!drawn.isNull());
    QCOMPARE(DrawnArea::keptCaptionPictures(), 0);
    const QImage copied = look(true);
    QVERIFY2(!copied.isNull(), "the captions with a background of their own are kept, the others not");
    QCOMPARE(copied, drawn);
    // The second area, drawn from the copies alone, shows what the first does.
    QCOMPARE(copied.copy(320, 0, 320, 120), copied.copy(0, 0, 320, 120));
}

QTEST_MAIN(tst_drawnArea)
#include "tst_drawnArea.moc"
