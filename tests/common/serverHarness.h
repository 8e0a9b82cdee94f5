#pragma once
// Runs the start-up window inside a test process: a temporary program directory as the current
// directory, a free listening port, a dialog runner that answers every modal dialog and
// records it, a fixed clock, and plain TCP clients for the requests.
#include "app/frmServer.h"
#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/dates.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

class QTcpSocket;

namespace testSupport
{

// A dialog the program showed.
struct ShownDialog {
    QString purpose;
    QString title;
    QString text;
};

// Answers the program's modal dialogs: the agreement with its "Yes" (or "No", or the close
// box), questions with the configured button, everything else with its default button.
class AnsweringRunner : public DialogRunner
{
public:
    // EnterOnYes, EnterOnNo: the focus moved to the button and Enter pressed there.
    enum class Agreement { Yes, No, CloseBox, EnterOnYes, EnterOnNo };
    Agreement agreement = Agreement::Yes;
    int questionAnswer = 0; // QMessageBox::Yes or QMessageBox::No (0: No)
    QList<ShownDialog> shown;
    // Called for dialogs of any other purpose; returns the result code (default: 1, accepted).
    std::function<int(QDialog *, const QString &)> other;

    int run(QDialog *dialog, const QString &purpose) override;
    void runForm(Form *form, const QString &purpose) override;
    int count(const QString &purpose) const;
};

class FixedClock : public dates::Clock
{
public:
    QDateTime at = QDateTime(QDate(2026, 9, 4), QTime(10, 30, 15));
    QDateTime now() const override { return at; }
};

// One start-up window in a fresh program directory, with a program context of its own for the
// harness's life.
class ServerHarness
{
    QTemporaryDir m_temporary;
    QString m_path;
    QString m_oldCurrent;
    QPointer<frmServer> m_server;

public:
    // programDir: an existing program directory to use; empty: a fresh temporary one.
    explicit ServerHarness(const QString &programDir = QString());
    ~ServerHarness(); // unloads every window and restores the current directory

    QString dir() const { return m_path; }
    QString path(const QString &relative) const;
    // Writes yourdata.dat with these first lines (the rest defaults that need no password).
    void writeSettings(const QString &name, const QString &address, const QString &notifyStyle = "popUp");

    AnsweringRunner runner;
    FixedClock clock;
    ProgramContext context;
    ProgramOptions &options = context.options();

    // Makes and loads the start-up window with the options (in the program directory), then,
    // with settleFiles, waits until the files start-up writes off the windows' thread (the
    // sounds) are written, so that a test sees the directory as start-up leaves it.
    frmServer *start();
    bool settleFiles = true;
    // start(), then waits until the unread messages of the last run have been reopened.
    frmServer *startAndReopen();
    frmServer *server() const { return m_server; }
    quint16 port() const;

    // Sends bytes and closes; returns at once.
    void send(const QByteArray &bytes, const QHostAddress &from = QHostAddress());
    // Sends bytes, keeps the connection open and returns what comes back before the listener
    // closes the connection.
    QByteArray ask(const QByteArray &bytes, const QHostAddress &from = QHostAddress());
    // A connection of its own, connected (optionally from a given local address).
    std::unique_ptr<QTcpSocket> connect(const QHostAddress &from = QHostAddress());
};

// Unloads every loaded window (also those that refuse with the code reason, by the session
// reason) and lets deferred deletions happen.
void unloadEveryForm();

// The start-up window for tests of other windows that use it (its menu,
// startSettings): the one that exists, else a new one, not loaded.
frmServer *startupWindow();

// An opener for ProgramOptions::openUrl that notes each web page or file in *opened instead of
// opening it.
std::function<bool(const QUrl &)> notingOpener(QList<QUrl> *opened);

} // namespace testSupport
