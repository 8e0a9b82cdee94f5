#pragma once
// A real X display for tests whose behaviour depends on a window manager, on real key and mouse
// events or on painting on X: an Xvfb server on a display number it picks itself (so tests may
// run side by side), with openbox managing its windows. The test's main() starts it before the
// QApplication, which then runs on it with the xcb platform; Xvfb and openbox end with the
// object, and also when the test process dies.
//
//   DORVANE_TEST_ON_X_MAIN(tst_x)   in place of QTEST_MAIN(tst_x)
//   DORVANE_REQUIRE_X();            first line of initTestCase(): skips every test, with the
//                                   reason, when no display could be started
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

class QWidget;

namespace testSupport
{

class XDisplay
{
public:
    // serverOptions go to Xvfb as they are ("-bs": the server keeps no copy of covered windows,
    // which must then paint what comes into view again).
    explicit XDisplay(const QStringList &serverOptions = {});
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString name() const { return m_name; } // ":93"

    // The display of this test process (nullptr before DORVANE_TEST_ON_X_MAIN made one).
    static XDisplay *current();

    // Runs xdotool on this display (real key and pointer events through the X server).
    // False when it failed.
    bool xdotool(const QStringList &args) const;
    // Types the text and presses keys as a person would, with a short pause between keys.
    bool type(const QString &text) const;
    bool key(const QString &keys) const; // "Tab", "shift+Tab", "Escape", "Return" ...
    // Moves the real pointer to a point of the screen and waits until the move has arrived.
    bool pointerTo(const QPoint &global) const;

    // The screen as the X server shows it now (window manager frames included).
    QImage screenshot(const QRect &area = QRect()) const;
    // Saves a picture beside the build for a person to look at; returns the path.
    static QString keep(const QImage &image, const QString &name);

    // Waits until the window manager has mapped and placed the window and it is active.
    static bool waitForManaged(QWidget *window);
    // The window's frame as the window manager has it now. QWidget::frameGeometry() keeps the
    // frame it saw at the window's last move or resize: a frame put around a window without moving
    // it (one placed by its client area before it was framed) is not seen there until the next.
    static QRect frameOf(const QWidget *window);

    // Holds the window manager still (the process stops) or lets it go on: while it is held, a
    // window that is shown waits to be framed. False when there is no window manager running.
    bool holdWindowManager(bool held) const;

    // Runs an X tool on this display; its standard output goes to *out. False when it failed.
    bool runTool(const QString &program, const QStringList &args, QByteArray *out = nullptr) const;

    // The top-level windows whose title matches the pattern (a regular expression): those on
    // screen, or every one.
    QStringList windowsNamed(const QString &pattern, bool onScreen = true) const;
    // Waits until exactly one such window is on screen and returns it ("" when none came).
    QString waitForWindow(const QString &pattern, int timeoutMs = 15000) const;
    // Waits until no such window is on screen.
    bool waitForGone(const QString &pattern, int timeoutMs = 10000) const;

private:
    // Starts a helper program (on this display once it has a name); nullptr, with the reason
    // in m_error, when it cannot start.
    std::unique_ptr<QProcess> startHelper(const QString &name, const QStringList &args);
    bool startServer(const QStringList &options);
    bool startWindowManager();

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QString m_name;
    bool m_ok = false;
    QString m_error;
};

// Starts the display and points the xcb platform at it (or, when it cannot start, the
// offscreen platform, so that the tests can report why they skip).
void prepareXDisplay(XDisplay &display);

} // namespace testSupport

#define DORVANE_REQUIRE_X()                                                                                  \
    do {                                                                                                     \
        const testSupport::XDisplay *x_ = testSupport::XDisplay::current();                                  \
        if (!x_ || !x_->ok())                                                                                \
            QSKIP(qPrintable(QStringLiteral("no X display with a window manager: ") +                        \
                             (x_ ? x_->error() : QStringLiteral("not started"))));                           \
    } while (false)

#define DORVANE_TEST_ON_X_MAIN(TestObject) DORVANE_TEST_ON_X_MAIN_WITH(TestObject)
// The same with options for the X server (e.g. QStringLiteral("-bs")).
#define DORVANE_TEST_ON_X_MAIN_WITH(TestObject, ...)                                                         \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        testSupport::XDisplay display(QStringList{__VA_ARGS__});                                             \
        testSupport::prepareXDisplay(display);                                                               \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
