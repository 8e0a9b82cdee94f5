#include "e2e/computer.h"

#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "e2e/officeNetwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QtEndian>

namespace e2e
{

namespace
{
// The program's windows on screen (their ids); xdotool ends with 1 when there is none.
QStringList programWindows(const testSupport::XDisplay &display)
{
    QByteArray out;
    display.runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                     QStringLiteral("dorvane")},
                    &out);
    return QString::fromLatin1(out).split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

Computer::Computer(const QString &userName, const OfficeNetwork &network, int index)
    : m_userName(userName), m_ns(network.ns(index)), m_address(network.address(index)),
      m_display(std::make_unique<testSupport::XDisplay>())
{
    m_program = std::make_unique<testSupport::ProgramRunner>(m_dir.path(), m_ns);
    m_program->setDisplay(m_display->name());
}

Computer::~Computer()
{
    m_program.reset(); // ends the copy before its display goes
}

bool Computer::ok() const
{
    return m_dir.isValid() && m_display->ok();
}

QString Computer::error() const
{
    return m_dir.isValid() ? m_display->error() : QStringLiteral("no temporary program directory");
}

QString Computer::path(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

QString Computer::bookLine() const
{
    return m_userName + u',' + m_address.toString() + QStringLiteral(",X");
}

bool Computer::prepare(const QStringList &book, const QList<QPair<int, QString>> &lineOverrides)
{
    testSupport::YourDataLines data;
    data.set(1, m_userName).set(2, m_address.toString()).set(15, QStringLiteral("pictures only"));
    for (const auto &[line, value] : lineOverrides)
        data.set(line, value);
    return data.writeTo(m_dir.path()) &&
           testSupport::writeAll(path(QStringLiteral("employee.dat")), testSupport::crlfLines(book));
}

bool Computer::start()
{
    return m_program->start();
}

bool Computer::isRunning() const
{
    return m_program->isRunning();
}

void Computer::kill()
{
    m_program->kill();
}

qint64 Computer::processId() const
{
    return m_program->processId();
}

bool Computer::waitForEnd(int timeoutMs)
{
    return m_program->waitForEnd(timeoutMs);
}

QString Computer::output()
{
    return m_program->output();
}

QStringList Computer::windows(const QString &pattern) const
{
    return m_display->windowsNamed(pattern);
}

QString Computer::waitForWindow(const QString &pattern, int timeoutMs) const
{
    return m_display->waitForWindow(pattern, timeoutMs);
}

bool Computer::waitForGone(const QString &pattern, int timeoutMs) const
{
    return m_display->waitForGone(pattern, timeoutMs);
}

bool Computer::keys(const QString &window, const QStringList &keys) const
{
    return m_display->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
           m_display->xdotool(
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
}

bool Computer::type(const QString &window, const QString &text) const
{
    if (!m_display->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}))
        return false;
    // A character the keyboard map lacks (a "u" with umlaut) is typed on a spare key that xdotool
    // gives it for the moment of the key press: the program must read the changed map before
    // the key is taken back, so such a key is held longer than the others.
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = from;
        const bool plain = text[from].unicode() < 0x80;
        while (to < text.size() && (text[to].unicode() < 0x80) == plain)
            ++to;
        const QString part = text.mid(from, to - from);
        if (plain ? !m_display->type(part)
                  : !m_display->xdotool(
                        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1000"), part}))
            return false;
        from = to;
    }
    return true;
}

bool Computer::closeWindow(const QString &window) const
{
    auto gone = [&] { return !windows(QStringLiteral(".")).contains(window); };
    for (int tries = 0; tries < 3; ++tries) {
        // A window that closes meanwhile can no longer be given the keyboard.
        if (!keys(window, {QStringLiteral("alt+F4")}) && gone())
            return true;
        if (QTest::qWaitFor(gone, 3000))
            return true;
    }
    return false;
}

bool Computer::click(const QString &window, const QPoint &at, int button) const
{
    return m_display->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
           m_display->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                               QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                               QString::number(button)});
}

bool Computer::trayCommand(int item) const
{
    // No notification area under openbox: the small "Dorvane" window stands in for the icon.
    const QString standIn = waitForWindow(QStringLiteral("^Dorvane$"));
    const qsizetype before = programWindows(*m_display).size();
    if (standIn.isEmpty() || !click(standIn, QPoint(40, 30), 3))
        return false;
    // The menu is open once it is on screen.
    if (!QTest::qWaitFor([&] { return programWindows(*m_display).size() > before; }, 10000))
        return false;
    QStringList presses(item + 1, QStringLiteral("Down"));
    presses << QStringLiteral("Return");
    return m_display->xdotool(
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + presses);
}

QImage Computer::screen() const
{
    return grabScreen(*m_display);
}

QString Computer::keepScreen(const QString &label) const
{
    QTest::qWait(200); // the last paint reaches the screen
    const QString file = screenshotPath(m_userName, label);
    const QImage shot = screen();
    if (shot.isNull() || !shot.save(file))
        qWarning("screenshot %s could not be saved", qPrintable(file));
    return file;
}

QStringList Computer::files(const QString &folder, const QString &filter) const
{
    return QDir(path(folder)).entryList({filter}, QDir::Files, QDir::Name);
}

bool Computer::waitForFiles(const QString &folder, const QString &filter, int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return files(folder, filter).size() == count; }, timeoutMs);
}

void startAnnAndBob(std::unique_ptr<OfficeNetwork> &network, std::unique_ptr<Computer> &ann,
                    std::unique_ptr<Computer> &bob, QString *skip)
{
    network = std::make_unique<OfficeNetwork>(QList<int>{1, 2});
    if (!network->ok()) {
        *skip = QStringLiteral("no network namespaces: ") + network->error();
        return;
    }
    ann = std::make_unique<Computer>(QStringLiteral("Ann"), *network, 0);
    bob = std::make_unique<Computer>(QStringLiteral("Bob"), *network, 1);
    if (!ann->ok() || !bob->ok()) {
        *skip = QStringLiteral("no X display with a window manager: ") + ann->error() + bob->error();
        return;
    }
    QVERIFY(ann->prepare({bob->bookLine()}));
    QVERIFY(bob->prepare({}));
    QVERIFY2(ann->start(), qPrintable(ann->output()));
    QVERIFY2(bob->start(), qPrintable(bob->output()));
}

void startAnnForBob(std::unique_ptr<OfficeNetwork> &network, std::unique_ptr<Computer> &ann, QString *skip)
{
    network = std::make_unique<OfficeNetwork>(QList<int>{1, 2});
    if (!network->ok()) {
        *skip = QStringLiteral("no network namespaces: ") + network->error();
        return;
    }
    ann = std::make_unique<Computer>(QStringLiteral("Ann"), *network, 0);
    if (!ann->ok()) {
        *skip = QStringLiteral("no X display with a window manager: ") + ann->error();
        return;
    }
    QVERIFY(ann->prepare({QStringLiteral("Bob,") + network->address(1).toString() + QStringLiteral(",X")}));
    QVERIFY2(ann->start(), qPrintable(ann->output()));
}

QString screenshotPath(const QString &userName, const QString &label)
{
    static int taken = 0;
    const QString test = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QDir folder(QCoreApplication::applicationDirPath() + QLatin1Char('/') + test +
                QStringLiteral("_screens"));
    if (taken == 0)
        folder.removeRecursively();
    QDir().mkpath(folder.path());
    ++taken;
    const QString name = QStringLiteral("%1-%2-%3-%4.png")
                             .arg(taken, 2, 10, QLatin1Char('0'))
                             .arg(QString::fromLatin1(QTest::currentTestFunction()), userName, label);
    return folder.filePath(name);
}

namespace
{

// A window dump of xwd as a picture; a null image when it is not one of the screens these tests
// make.
QImage fromXwd(const QByteArray &dump)
{
    // The header: 25 big-endian 32-bit numbers and the window's name, then the colour map
    // (12 bytes an entry), then the pixels as the server holds them.
    constexpr int fields = 25, headerSize = 0, format = 2, width = 4, height = 5, byteOrder = 7,
                  bitsPerPixel = 11, bytesPerLine = 12, redMask = 14, colours = 19;
    if (dump.size() < fields * 4)
        return QImage();
    auto field = [&](int i) { return qFromBigEndian<quint32>(dump.constData() + 4 * i); };
    const qint64 start = qint64(field(headerSize)) + qint64(field(colours)) * 12;
    const int w = int(field(width)), h = int(field(height)), stride = int(field(bytesPerLine));
    // The screens of these tests: 24-bit colour, least significant byte first, in 32-bit pixels
    // or packed in three bytes.
    if (field(format) != 2 || field(byteOrder) != 0 || field(redMask) != 0xff0000 ||
        start + qint64(stride) * h > dump.size())
        return QImage();
    const auto *pixels = reinterpret_cast<const uchar *>(dump.constData() + start);
    if (field(bitsPerPixel) == 32)
        return QImage(pixels, w, h, stride, QImage::Format_RGB32).copy();
    if (field(bitsPerPixel) == 24)
        return QImage(pixels, w, h, stride, QImage::Format_BGR888).copy();
    return QImage();
}

// One window's own contents; a null image when it cannot be read.
QImage dumpWindow(const testSupport::XDisplay &display, const QString &window)
{
    QByteArray dump;
    if (!display.runTool(QStringLiteral("xwd"), {QStringLiteral("-id"), window, QStringLiteral("-silent")},
                         &dump))
        return QImage();
    return fromXwd(dump);
}

} // namespace

QImage grabScreen(const testSupport::XDisplay &display)
{
    QByteArray dump, tree;
    if (!display.runTool(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")}, &dump))
        return QImage();
    QImage screen = fromXwd(dump);
    // The screen's own picture may hold black where some of the program's windows are (its
    // menus and dialogs among them), while each window still gives its own contents. So the
    // program's windows on screen are drawn again over it from the bottom up, each after the
    // top-level window that holds it (the window manager's frame), so frames keep their place
    // in the stack.
    if (screen.isNull() || !display.runTool(QStringLiteral("xwininfo"),
                                            {QStringLiteral("-root"), QStringLiteral("-tree")}, &tree))
        return screen;
    QSet<quint64> onScreen;
    for (const QString &id : programWindows(display))
        onScreen.insert(id.toULongLong());
    // "     0x400116 "name": ("class" "class")  214x90+256+210  +256+210", deeper windows further in.
    static const QRegularExpression line(
        QStringLiteral(R"(^( *)0x([0-9a-f]+) .*\s\d+x\d+[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)$)"));
    struct WindowAt {
        QString id;
        QPoint at;
    };
    QList<QList<WindowAt>> stack; // top-level windows top first, each with the program's windows in it
    qsizetype topIndent = -1;
    for (const QString &text : QString::fromLatin1(tree).split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        const quint64 id = m.captured(2).toULongLong(nullptr, 16);
        const WindowAt w{QString::number(id), QPoint(m.captured(3).toInt(), m.captured(4).toInt())};
        if (topIndent < 0 || m.capturedLength(1) <= topIndent) {
            topIndent = m.capturedLength(1);
            stack.append({w});
        }
        if (onScreen.contains(id))
            stack.last().append(w);
    }
    QPainter painter(&screen);
    for (auto top = stack.crbegin(); top != stack.crend(); ++top) {
        if (top->size() < 2)
            continue; // none of the program's windows on screen in it
        for (const WindowAt &w : *top)
            painter.drawImage(w.at, dumpWindow(display, w.id));
    }
    return screen;
}

} // namespace e2e
