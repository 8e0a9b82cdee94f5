#pragma once
// Starts the real program (DORVANE_BIN) in a program directory, optionally inside a network
// namespace, with QT_QPA_PLATFORM=offscreen (or on an X display) and HOME in a scratch folder,
// waits until it listens on port 9001, and stops it again (always, also when a test fails; when
// the test process ends without the destructor, the program ends with it: see leftovers.h).
#include <QHostAddress>
#include <QProcess>
#include <QString>

namespace testSupport
{

class ProgramRunner
{
public:
    // programDir must exist; ns is the network namespace to run in ("" for the test's own).
    explicit ProgramRunner(const QString &programDir, const QString &ns = QString());
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner &) = delete;
    ProgramRunner &operator=(const ProgramRunner &) = delete;

    // Runs the program on this X display (xcb platform) instead of offscreen; set before start().
    void setDisplay(const QString &display) { m_display = display; }

    // Starts the program and waits until its start-up is over: port 9001 of 127.0.0.1 (in its
    // namespace) accepts connections and a probe has been served. It starts once nothing holds
    // that port any more (a copy that ran there before lets it go). False when it did not start,
    // ended, or was not ready within timeoutMs.
    bool start(int timeoutMs = 30000);
    // Starts the program and returns at once, without waiting for its start-up.
    bool launch();
    // Waits until the files that start-up writes while the program already serves are written:
    // every default sound stands in Sounds/ (or whatever the user put at its name), none is
    // half-way. From then on the program directory changes only by what the program is asked to
    // do. False when that did not come within timeoutMs.
    bool waitForStartUpFiles(int timeoutMs = 20000);
    // Ends the program at once, as a crash would (SIGKILL), and waits until it has gone.
    void kill();
    bool isRunning() const;
    // Waits until the program has ended by itself.
    bool waitForEnd(int timeoutMs = 20000);
    // The program has either ended or still answers the probe on port 9001 (it needs its
    // settings for that); one on its way out is given timeoutMs to end. A program that runs on
    // without listening is neither.
    bool goneOrAnswering(int timeoutMs = 10000);
    void stop();
    int exitCode() const { return m_process.exitCode(); }
    qint64 processId() const { return m_process.processId(); }
    // What the program wrote to stdout and stderr so far.
    QString output();
    QString ns() const { return m_ns; }

private:
    QString m_dir, m_ns, m_display;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace testSupport
