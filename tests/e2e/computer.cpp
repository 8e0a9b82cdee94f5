#include "e2e/computer.h"

#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "e2e/officeNetwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

namespace e2e
{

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

void Computer::stop()
{
    m_program->stop();
}

bool Computer::isRunning() const
{
    return m_program->isRunning();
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
    QByteArray out;
    // xdotool ends with 1 when nothing matches: an empty list.
    m_display->runTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern}, &out);
    return QString::fromLatin1(out).split(u'\n', Qt::SkipEmptyParts);
}

QString Computer::waitForWindow(const QString &pattern, int timeoutMs) const
{
    QString found;
    const bool came = QTest::qWaitFor(
        [&] {
            const QStringList ids = windows(pattern);
            found = ids.size() == 1 ? ids.first() : QString();
            return !found.isEmpty();
        },
        timeoutMs);
    return came ? found : QString();
}

bool Computer::waitForGone(const QString &pattern, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return windows(pattern).isEmpty(); }, timeoutMs);
}

bool Computer::keys(const QString &window, const QStringList &keys) const
{
    return m_display->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
           m_display->xdotool(
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
}

bool Computer::type(const QString &window, const QString &text) const
{
    return m_display->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
           m_display->type(text);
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
    auto programWindows = [this] {
        QByteArray out;
        m_display->runTool(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--class"), QStringLiteral("dorvane")},
                           &out);
        return out.count('\n');
    };
    const qsizetype before = programWindows();
    if (standIn.isEmpty() || !click(standIn, QPoint(40, 30), 3))
        return false;
    // The menu is open once it is on screen.
    if (!QTest::qWaitFor([&] { return programWindows() > before; }, 10000))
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

QImage grabScreen(const testSupport::XDisplay &display)
{
    QByteArray dump;
    if (!display.runTool(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")}, &dump))
        return QImage();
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

} // namespace e2e
