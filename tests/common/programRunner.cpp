#include "common/programRunner.h"

#include "common/leftovers.h"
#include "common/netns.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

namespace testSupport
{

ProgramRunner::ProgramRunner(const QString &programDir, const QString &ns) : m_dir(programDir), m_ns(ns)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    endWithTest(m_process);
}

ProgramRunner::~ProgramRunner()
{
    stop();
}

bool ProgramRunner::launch()
{
    const QString home = QDir(m_dir).filePath(QStringLiteral(".home"));
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (m_display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
    }
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_dir);
    if (m_ns.isEmpty())
        m_process.start(QStringLiteral(DORVANE_BIN), {});
    else
        m_process.start(QStringLiteral("ip"),
                        {QStringLiteral("netns"), QStringLiteral("exec"), m_ns, QStringLiteral(DORVANE_BIN)});
    return m_process.waitForStarted(10000);
}

bool ProgramRunner::start(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // A copy that ran here before may still hold the port for a moment after it has ended: a
    // program it started and that is still on its way out (an update that failed to start) keeps
    // the copy's listener open until it is gone. A copy started meanwhile would find the port
    // taken and end, and the old listener would pass for the new copy's. The new copy starts
    // once the port is free (or, when it stays taken, starts all the same and finds it so).
    while (portTaken(m_ns, 9001) && timer.elapsed() < timeoutMs)
        QThread::msleep(20);
    if (!launch())
        return false;
    while (timer.elapsed() < timeoutMs) {
        if (m_process.state() != QProcess::Running)
            return false;
        if (isListening(m_ns, QHostAddress(QHostAddress::LocalHost), 9001)) {
            // Requests are served once start-up is over: a probe that gets its answer (or is
            // closed, when there are no settings yet) shows that.
            return tcpExchange(m_ns, QHostAddress(QHostAddress::LocalHost), 9001, "searchNet", false,
                               int(qMax<qint64>(1000, timeoutMs - timer.elapsed())))
                .closedByPeer;
        }
        m_process.waitForFinished(100);
    }
    return false;
}

bool ProgramRunner::waitForStartUpFiles(int timeoutMs)
{
    const QStringList sounds = QDir(QStringLiteral(DORVANE_SOURCE_DIR "/resources/sounds"))
                                   .entryList({QStringLiteral("*.wav")}, QDir::Files);
    const QDir written(QDir(m_dir).filePath(QStringLiteral("Sounds")));
    const auto allWritten = [&] {
        for (const QString &sound : sounds) {
            // A sound is written under a temporary name, then renamed into place.
            if (!QFileInfo(written.filePath(sound)).exists() &&
                !QFileInfo(written.filePath(sound)).isSymLink())
                return false;
            if (!written
                     .entryList({QLatin1Char('.') + sound + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)
                     .isEmpty())
                return false;
        }
        return true;
    };
    QElapsedTimer timer;
    timer.start();
    while (!allWritten()) {
        if (!isRunning() || timer.elapsed() > timeoutMs)
            return false;
        m_process.waitForFinished(50);
    }
    return true;
}

bool ProgramRunner::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

bool ProgramRunner::waitForEnd(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    return m_process.waitForFinished(timeoutMs);
}

bool ProgramRunner::goneOrAnswering(int timeoutMs)
{
    if (!isRunning())
        return true;
    const auto probe =
        tcpExchange(m_ns, QHostAddress(QHostAddress::LocalHost), 9001, "searchNet", false, timeoutMs);
    if (!probe.answer.isEmpty())
        return true;
    return waitForEnd(timeoutMs);
}

void ProgramRunner::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

void ProgramRunner::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ProgramRunner::output()
{
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

} // namespace testSupport
