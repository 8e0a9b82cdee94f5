#include "common/xDisplay.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testSupport
{

namespace
{
XDisplay *currentDisplay = nullptr;

// The server and the window manager end with the test process, however it ends.
void endWithParent(QProcess *process)
{
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stop(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}
} // namespace

XDisplay::XDisplay(const QStringList &serverOptions)
{
    m_ok = startServer(serverOptions) && startWindowManager();
    if (!m_ok) {
        stop(m_windowManager);
        stop(m_server);
    }
    currentDisplay = this;
}

XDisplay::~XDisplay()
{
    if (currentDisplay == this)
        currentDisplay = nullptr;
    stop(m_windowManager);
    stop(m_server);
}

XDisplay *XDisplay::current()
{
    return currentDisplay;
}

std::unique_ptr<QProcess> XDisplay::startHelper(const QString &name, const QStringList &args)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        m_error = name + QStringLiteral(" is not installed");
        return nullptr;
    }
    auto process = std::make_unique<QProcess>();
    endWithParent(process.get());
    if (!m_name.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        process->setProcessEnvironment(env);
    }
    process->start(program, args);
    if (!process->waitForStarted(5000)) {
        m_error = name + QStringLiteral(" did not start: ") + process->errorString();
        return nullptr;
    }
    return process;
}

bool XDisplay::startServer(const QStringList &options)
{
    // Each server takes a display number through the lock file the X server keeps in /tmp for an
    // explicit number: one that another server holds is refused at once, and the next is tried.
    // (-displayfd takes the first number whose socket is free in this network namespace only, and
    // takes no lock: servers started in different namespaces then share a number, and the later
    // one replaces the socket file in /tmp/.X11-unix through which the copies running in network
    // namespaces of their own reach the earlier one.) The numbers tried start at a place of this
    // process's own, so that tests side by side seldom meet.
    constexpr int firstNumber = 100, numbers = 400;
    const int start = int(QCoreApplication::applicationPid() % numbers);
    QString refused;
    for (int i = 0; i < numbers; ++i) {
        const int number = firstNumber + (start + i) % numbers;
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        m_server = startHelper(QStringLiteral("Xvfb"),
                               QStringList{QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                           QStringLiteral("-noreset")} +
                                   options);
        if (!m_server)
            return false;
        // Ready once it accepts connections on its socket file.
        const QByteArray socketPath = QStringLiteral("/tmp/.X11-unix/X%1").arg(number).toLocal8Bit();
        const auto accepts = [&socketPath] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socketPath.constData(),
                        qMin(size_t(socketPath.size()), sizeof address.sun_path - 1));
            const bool connected =
                ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
            ::close(fd);
            return connected;
        };
        QDeadlineTimer deadline(15000);
        while (m_server->state() == QProcess::Running && !deadline.hasExpired() && !accepts())
            m_server->waitForFinished(20);
        if (m_server->state() == QProcess::Running && accepts()) {
            m_name = QLatin1Char(':') + QString::number(number);
            return true;
        }
        refused = QString::fromLocal8Bit(m_server->readAllStandardError());
        if (m_server->state() == QProcess::Running) {
            m_error =
                QStringLiteral("Xvfb did not accept connections on display :%1: ").arg(number) + refused;
            return false;
        }
        m_server.reset();
    }
    m_error = QStringLiteral("Xvfb found no free display: ") + refused;
    return false;
}

bool XDisplay::startWindowManager()
{
    // The window manager is ready once its start-up is over: it has taken in the windows already
    // there and next waits for events. The sign it puts on the root window comes earlier, as soon
    // as it has taken the screen, and a window mapped between the two may never be shown: while
    // openbox takes in the windows there, it reads the events that wait, the request to map the
    // new window among them, and its main loop then waits for new events only; the request stays
    // unhandled until the next event of any kind (on a busy machine the first window of a test
    // waited in vain to be shown). Openbox runs its start-up command right before its main loop:
    // the command leaves a mark, the sign to go on.
    QTemporaryDir marks;
    if (!marks.isValid()) {
        m_error = QStringLiteral("no folder for the window manager's start-up mark");
        return false;
    }
    const QString ready = marks.filePath(QStringLiteral("ready"));
    m_windowManager =
        startHelper(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                                QStringLiteral("touch '%1'").arg(ready)});
    if (!m_windowManager)
        return false;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && m_windowManager->state() == QProcess::Running) {
        if (QFileInfo::exists(ready))
            return true;
        m_windowManager->waitForFinished(50);
    }
    m_error = QStringLiteral("openbox did not finish its start-up: ") +
              QString::fromLocal8Bit(m_windowManager->readAllStandardError());
    return false;
}

bool XDisplay::holdWindowManager(bool held) const
{
    if (!m_windowManager || m_windowManager->state() != QProcess::Running)
        return false;
    return ::kill(pid_t(m_windowManager->processId()), held ? SIGSTOP : SIGCONT) == 0;
}

bool XDisplay::runTool(const QString &program, const QStringList &args, QByteArray *out) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    tool.setProcessEnvironment(env);
    tool.start(program, args);
    if (!tool.waitForFinished(15000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    if (out)
        *out = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QStringList XDisplay::windowsNamed(const QString &pattern, bool onScreen) const
{
    QStringList args{QStringLiteral("search")};
    if (onScreen)
        args << QStringLiteral("--onlyvisible");
    args << QStringLiteral("--name") << pattern;
    QByteArray out;
    // xdotool ends with 1 when nothing matches: an empty list.
    runTool(QStringLiteral("xdotool"), args, &out);
    return QString::fromLatin1(out).split(u'\n', Qt::SkipEmptyParts);
}

QString XDisplay::waitForWindow(const QString &pattern, int timeoutMs) const
{
    QString found;
    const bool came = QTest::qWaitFor(
        [&] {
            const QStringList ids = windowsNamed(pattern);
            found = ids.size() == 1 ? ids.first() : QString();
            return !found.isEmpty();
        },
        timeoutMs);
    return came ? found : QString();
}

bool XDisplay::waitForGone(const QString &pattern, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return windowsNamed(pattern).isEmpty(); }, timeoutMs);
}

bool XDisplay::xdotool(const QStringList &args) const
{
    const bool done = runTool(QStringLiteral("xdotool"), args);
    // Let the events the X server now sends reach the widgets.
    QCoreApplication::processEvents();
    QTest::qWait(50);
    return done;
}

bool XDisplay::type(const QString &text) const
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

bool XDisplay::key(const QString &keys) const
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), keys});
}

bool XDisplay::pointerTo(const QPoint &global) const
{
    if (!xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}))
        return false;
    return QTest::qWaitFor([&] { return QCursor::pos() == global; }, 10000);
}

QImage XDisplay::screenshot(const QRect &area) const
{
    QCoreApplication::processEvents();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    const QRect r = area.isNull() ? screen->geometry() : area;
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

QString XDisplay::keep(const QImage &image, const QString &name)
{
    const QString path = QDir(QStringLiteral(DORVANE_BUILD_DIR)).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

QRect XDisplay::frameOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameGeometry() : window->frameGeometry();
}

bool XDisplay::waitForManaged(QWidget *window)
{
    // The limits are far beyond a healthy run's (well under a second): they only end a wait for
    // a window that never comes, and a machine busy with other tests may take seconds.
    if (!QTest::qWaitForWindowExposed(window, 30000))
        return false;
    // The window manager frames the window (a window without a frame, such as the counter box,
    // keeps its geometry: waiting for a frame would only wait out the limit).
    if (!(window->windowFlags() & Qt::FramelessWindowHint))
        (void)QTest::qWaitFor([&] { return frameOf(window) != window->geometry(); }, 10000);
    // A request to activate a window the window manager has not taken in yet is dropped, and one
    // from the program may be refused as stealing the focus: it is asked again until it holds,
    // from the second time on also as a pager asks (which the window manager always follows).
    QDeadlineTimer deadline(30000);
    bool active = false;
    for (int asked = 0; !active && !deadline.hasExpired(); ++asked) {
        window->activateWindow();
        if (asked > 0 && current())
            current()->runTool(QStringLiteral("xdotool"),
                               {QStringLiteral("windowactivate"), QString::number(window->winId())});
        active = QTest::qWaitForWindowActive(window, 1000);
    }
    QTest::qWait(100); // the frame and the first paint settle
    return active;
}

void prepareXDisplay(XDisplay &display)
{
    if (display.ok()) {
        qputenv("DISPLAY", display.name().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

} // namespace testSupport
