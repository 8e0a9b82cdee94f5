// The real program on an X display with a window manager (Xvfb and openbox), used as a person
// would: the window manager restores and closes windows, keys are typed and buttons clicked
// through the X server (xdotool). The program runs in a network namespace of the test's own.
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/recipient.h"
#include "common/sampleMessage.h"
#include "common/serverWindowFixture.h"
#include "common/xDisplay.h"
#include "settings/yourData.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testSupport::NetnsPair;
using testSupport::ProgramRunner;
using testSupport::XDisplay;
using testSupport::YourDataLines;

namespace
{

// What an X tool prints on the test's display (empty when it fails).
QString xTool(const QString &program, const QStringList &args)
{
    QByteArray out;
    XDisplay::current()->runTool(program, args, &out);
    return QString::fromLocal8Bit(out);
}

// The test display's window lookups, by title.
QStringList windowsNamed(const QString &pattern, bool onScreen)
{
    return XDisplay::current()->windowsNamed(pattern, onScreen);
}

// The window manager's state of a window: "Normal", "Iconic", or "" once withdrawn.
QString wmState(const QString &window)
{
    const QString out =
        xTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
    const auto match = QRegularExpression(QStringLiteral("window state: (\\w+)")).match(out);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString activeWindow()
{
    return xTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

// A window's client area on the screen and the window manager's frame around it (left,
// right, top, bottom).
struct Placement {
    QRect client;
    QList<int> frame;
};
Placement placement(const QString &window)
{
    Placement p;
    const QString info = xTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto number = [&](const char *label) {
        const auto m = QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    p.client = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                     number("Height"));
    const QString extents =
        xTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    const auto m = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
    for (int i = 1; i <= 4; ++i)
        p.frame << (m.hasMatch() ? m.captured(i).toInt() : 0);
    return p;
}

// Exactly one window of that title on screen ("" when none came), or none left.
QString waitForWindow(const QString &pattern)
{
    return XDisplay::current()->waitForWindow(pattern);
}

bool waitForGone(const QString &pattern)
{
    return XDisplay::current()->waitForGone(pattern);
}

// Clicks the close box at the right end of the window manager's title bar.
bool clickCloseBox(const QString &window)
{
    const Placement p = placement(window);
    const int right = p.frame.value(1), top = p.frame.value(2);
    if (p.client.isEmpty() || top <= 0)
        return false;
    const QPoint closeBox(p.client.right() + right - 9, p.client.top() - top / 2);
    return XDisplay::current()->xdotool({QStringLiteral("mousemove"), QString::number(closeBox.x()),
                                         QString::number(closeBox.y()), QStringLiteral("click"),
                                         QStringLiteral("1")});
}

// Gives the window the focus and types into it.
bool typeInto(const QString &window, const QString &text, const QString &key)
{
    const XDisplay *x = XDisplay::current();
    return x->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
           (text.isEmpty() || x->type(text)) && x->key(key);
}

// The share of the area's pixels that are not the empty screen's black.
double drawnShare(const QImage &image, const QRect &area)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    qint64 drawn = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            drawn += (image.pixel(x, y) & 0xffffff) != 0;
    return double(drawn) / (qint64(r.width()) * r.height());
}

} // namespace

class sys_desktop : public QObject
{
    Q_OBJECT
    std::unique_ptr<NetnsPair> net;

    QString hereAddress() const { return net->hereAddress().toString(); }

private slots:
    void initTestCase()
    {
        DORVANE_REQUIRE_X();
        net = std::make_unique<NetnsPair>();
        QVERIFY2(net->ok(), qPrintable(net->error()));
    }
    void cleanupTestCase() { net.reset(); }

    // "min" style with a password: restoring the minimised message window from the window
    // manager asks the password; a wrong one puts it back into the taskbar, the right one
    // shows it, and it stays shown.
    void minimisedMessageOpensWithThePassword()
    {
        QTemporaryDir dir;
        QVERIFY(YourDataLines()
                    .set(2, hereAddress())
                    .set(5, "min")
                    .set(6, makePasswordCodeWith(QStringLiteral("Secret"), 1000))
                    .writeTo(dir.path()));
        ProgramRunner program(dir.path(), net->here());
        program.setDisplay(XDisplay::current()->name());
        QVERIFY2(program.start(), qPrintable(program.output()));

        QStringList fields = testSupport::sampleFields();
        fields[0] = QStringLiteral("Ann");
        fields[1] = net->thereAddress().toString();
        const auto sent = testSupport::tcpExchange(net->there(), net->hereAddress(), 9001,
                                                   fields.join(QStringLiteral("`~`")).toLatin1(), true);
        QVERIFY(sent.connected);

        // It arrives minimised: a taskbar entry, nothing on screen.
        QString message;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList ids = windowsNamed(QStringLiteral("^From: Ann"), false);
                         message = ids.size() == 1 ? ids.first() : QString();
                         return !message.isEmpty() && wmState(message) == QLatin1String("Iconic");
                     },
                     15000),
                 qPrintable(program.output()));

        // The taskbar's restore, with the wrong letter case: back into the taskbar.
        QVERIFY(XDisplay::current()->xdotool({QStringLiteral("windowactivate"), message}));
        QString prompt = waitForWindow(QStringLiteral("^Password$"));
        QVERIFY(!prompt.isEmpty());
        // Unreadable meanwhile: the program asks the window manager to minimise it again before
        // the prompt shows, and the window manager does so in its own time (on a loaded machine,
        // more than two seconds, once more than five).
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("^From: Ann"), true).isEmpty(), 15000);
        QVERIFY(!windowsNamed(QStringLiteral("^Password$"), true).isEmpty());
        QVERIFY(typeInto(prompt, QStringLiteral("secret"), QStringLiteral("Return")));
        QVERIFY(waitForGone(QStringLiteral("^Password$")));
        QTest::qWait(1000);
        QCOMPARE(wmState(message), QStringLiteral("Iconic"));

        // Restored again, with the right password: shown, active, and it stays so.
        QVERIFY(XDisplay::current()->xdotool({QStringLiteral("windowactivate"), message}));
        prompt = waitForWindow(QStringLiteral("^Password$"));
        QVERIFY(!prompt.isEmpty());
        QVERIFY(typeInto(prompt, QStringLiteral("Secret"), QStringLiteral("Return")));
        QVERIFY(waitForGone(QStringLiteral("^Password$")));
        QTRY_COMPARE(wmState(message), QStringLiteral("Normal"));
        QTest::qWait(1000); // the window manager has had every chance to minimise it again
        QCOMPARE(wmState(message), QStringLiteral("Normal"));
        QCOMPARE(windowsNamed(QStringLiteral("^From: Ann"), true), QStringList{message});
        QTRY_COMPARE(activeWindow(), message);

        const QImage screen = XDisplay::current()->screenshot();
        XDisplay::keep(screen, QStringLiteral("sys_desktop_restored"));
        QVERIFY(drawnShare(screen, placement(message).client) > 0.9);
        QVERIFY(program.isRunning());
    }

    // The small "Dorvane" window that stands in for a missing notification area: its close
    // box asks "Stop Dorvane"; No keeps the program, Yes ends it.
    void standInCloseBoxAsksToStop()
    {
        QTemporaryDir dir;
        QVERIFY(YourDataLines().set(2, hereAddress()).writeTo(dir.path()));
        ProgramRunner program(dir.path(), net->here());
        program.setDisplay(XDisplay::current()->name());
        QVERIFY2(program.start(), qPrintable(program.output()));

        const QString standIn = waitForWindow(QStringLiteral("^Dorvane$"));
        QVERIFY2(!standIn.isEmpty(), "the desktop shows no stand-in for the notification area");

        QVERIFY(clickCloseBox(standIn));
        QString question = waitForWindow(QStringLiteral("^Stop Dorvane$"));
        QVERIFY2(!question.isEmpty(), "the close box asked nothing");
        XDisplay::keep(XDisplay::current()->screenshot(), QStringLiteral("sys_desktop_stop_question"));
        QVERIFY(typeInto(question, QString(), QStringLiteral("n")));
        QVERIFY(waitForGone(QStringLiteral("^Stop Dorvane$")));
        QTest::qWait(500);
        QVERIFY(program.isRunning());
        QCOMPARE(windowsNamed(QStringLiteral("^Dorvane$"), true), QStringList{standIn});

        QVERIFY(clickCloseBox(standIn));
        question = waitForWindow(QStringLiteral("^Stop Dorvane$"));
        QVERIFY(!question.isEmpty());
        QVERIFY(typeInto(question, QString(), QStringLiteral("y")));
        QVERIFY2(program.waitForEnd(), qPrintable(program.output()));
        QCOMPARE(program.exitCode(), 0);
    }

    // "Close Dorvane" in the "countBox" style while a message to acknowledge waits in the box:
    // its window refuses, comes onto the screen and is made active, with the notice above it; the
    // program keeps listening, its stand-in and its counter box. Acknowledged, the next close
    // ends the program. At no moment does it run on without listening.
    void refusedCloseShowsTheMessageAndKeepsListening()
    {
        QTemporaryDir dir;
        QVERIFY(YourDataLines().set(1, "Dora").set(2, hereAddress()).set(5, "countBox").writeTo(dir.path()));
        testSupport::Recipient sender; // the acknowledgement goes to the sender's computer
        bool listening = false;
        QVERIFY(testSupport::runInNamespace(
            net->there(), [&] { listening = sender.listen(net->thereAddress().toString()); }));
        QVERIFY(listening);
        ProgramRunner program(dir.path(), net->here());
        program.setDisplay(XDisplay::current()->name());
        QVERIFY2(program.start(), qPrintable(program.output()));
        const QString standIn = waitForWindow(QStringLiteral("^Dorvane$"));
        QVERIFY2(!standIn.isEmpty(), "the desktop shows no stand-in for the notification area");

        QStringList fields = testSupport::sampleFields();
        fields[0] = QStringLiteral("Ann");
        fields[1] = net->thereAddress().toString();
        fields[3] = QStringLiteral("1"); // to be acknowledged
        const auto sent = testSupport::tcpExchange(net->there(), net->hereAddress(), 9001,
                                                   fields.join(QStringLiteral("`~`")).toLatin1(), true);
        QVERIFY(sent.connected);
        // Counted: the counter box (also titled "Dorvane") beside the stand-in, no message window.
        QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("^Dorvane$"), true).size(), 2, 15000);
        QVERIFY(windowsNamed(QStringLiteral("^From: Ann"), false).isEmpty());

        QVERIFY(clickCloseBox(standIn));
        const QString question = waitForWindow(QStringLiteral("^Stop Dorvane$"));
        QVERIFY2(!question.isEmpty(), "the close box asked nothing");
        QVERIFY(typeInto(question, QString(), QStringLiteral("y")));
        QVERIFY(waitForGone(QStringLiteral("^Stop Dorvane$")));

        const QString message = waitForWindow(QStringLiteral("^From: Ann"));
        QVERIFY2(!message.isEmpty(), qPrintable(program.output()));
        const QString notice = waitForWindow(QStringLiteral("^Error$"));
        QVERIFY(!notice.isEmpty());
        QTRY_COMPARE(activeWindow(), message);
        for (int k = 0; k < 5; ++k) {
            QVERIFY2(program.goneOrAnswering(), qPrintable(program.output()));
            QTest::qWait(300);
        }
        QVERIFY(program.isRunning());
        const auto probe =
            testSupport::tcpExchange(net->there(), net->hereAddress(), 9001, "searchNet", false);
        QCOMPARE(probe.answer, QString("Dora <%1>").arg(hereAddress()).toLatin1());
        const QStringList named = windowsNamed(QStringLiteral("^Dorvane$"), true);
        QCOMPARE(named.size(), 2);
        QVERIFY(named.contains(standIn));
        const QImage screen = XDisplay::current()->screenshot();
        XDisplay::keep(screen, QStringLiteral("sys_desktop_refused_close"));
        QVERIFY(drawnShare(screen, placement(message).client) > 0.9);

        // The notice read, the message acknowledged from its window's keys: the close goes
        // through.
        QVERIFY(typeInto(notice, QString(), QStringLiteral("Return")));
        QVERIFY(waitForGone(QStringLiteral("^Error$")));
        QVERIFY(typeInto(message, QString(), QStringLiteral("ctrl+a")));
        QTRY_VERIFY_WITH_TIMEOUT(sender.finished(1), 15000);
        // The message window lies over the stand-in: brought to the front first, as a person would.
        QVERIFY(XDisplay::current()->xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), standIn}));
        QVERIFY(clickCloseBox(standIn));
        const QString again = waitForWindow(QStringLiteral("^Stop Dorvane$"));
        QVERIFY(!again.isEmpty());
        QVERIFY(typeInto(again, QString(), QStringLiteral("y")));
        QVERIFY2(program.waitForEnd(), qPrintable(program.output()));
        QCOMPARE(program.exitCode(), 0);
    }
};

DORVANE_TEST_ON_X_MAIN(sys_desktop)
#include "sys_desktop.moc"
