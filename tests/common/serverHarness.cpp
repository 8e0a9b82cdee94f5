/*
 * Runs the start-up window in the test process. ServerHarness builds a program context on a
 * scratch or given directory, with a fixed clock and the AnsweringRunner, which records every
 * dialog and form the program asks for and answers it. The constructor changes the current
 * directory; the destructor unloads all forms and then restores that directory. The TCP helpers
 * connect to whatever port the loaded window's socket listens on, and unloadEveryForm tears the
 * windows down between tests.
 */
#include "common/serverHarness.h"

#include "app/ProgramAssembly.h"
#include "common/testSupport.h"
#include "messages/frmServerWindow.h"
#include "platform/Form.h"
#include "platform/socketControl.h"
#include "store/ProgramState.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>

namespace testSupport
{

int AnsweringRunner::run(QDialog *dialog, const QString &purpose)
{
    ShownDialog seen{purpose, dialog->windowTitle(), QString()};
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        seen.text = box->text();
    shown.append(seen);
    // Questions get questionAnswer, with 0 meaning No, and never reach the other callback.
    if (purpose == QLatin1String("question"))
        return questionAnswer ? questionAnswer : int(QMessageBox::No);
    if (other)
        return other(dialog, purpose);
    // Without a callback, a message box returns its default button, or Ok when it has none; any
    // other dialog is accepted.
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        return box->defaultButton() ? int(box->standardButton(box->defaultButton())) : int(QMessageBox::Ok);
    return QDialog::Accepted;
}

void AnsweringRunner::runForm(Form *form, const QString &purpose)
{
    shown.append(ShownDialog{purpose, form->windowTitle(), QString()});
    // Clicking a button may delete the form, so the later steps go through a guard that becomes
    // null then.
    QPointer<Form> guard(form);
    form->show();
    if (purpose == QLatin1String("agreement")) {
        switch (agreement) {
        case Agreement::Yes:
            // Command2 answers Yes and Command1 answers No, going by how the choices are mapped
            // here.
            form->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
            break;
        case Agreement::No:
            form->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
            break;
        case Agreement::CloseBox:
            form->close();
            break;
        case Agreement::EnterOnYes:
        case Agreement::EnterOnNo: {
            auto *button = form->findChild<QPushButton *>(
                QLatin1String(agreement == Agreement::EnterOnYes ? "Command2" : "Command1"));
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Return);
            break;
        }
        }
    }
    // Any other window shown modally (the password prompt ...) is closed by its frame.
    if (guard && guard->isVisible())
        guard->close();
    // The form may refuse close(), so a form that is still visible is hidden as well.
    if (guard && guard->isVisible())
        guard->hide();
}

int AnsweringRunner::count(const QString &purpose) const
{
    int n = 0;
    for (const ShownDialog &d : shown)
        n += d.purpose == purpose;
    return n;
}

namespace
{
// A start-up window made by a touch after the shut-down (not loaded): the next test makes its
// own.
void dropStrayServer()
{
    frmServer *stray = frmServer::instance();
    if (stray && !stray->isLoaded())
        delete stray;
}
} // namespace

void unloadEveryForm()
{
    // Runs up to three rounds, each over a fresh snapshot taken in reverse order. From the second
    // round on, message windows get mustReply cleared and their window state reset. The last round
    // unloads with the session reason instead of the code reason.
    for (int round = 0; round < 3 && !Form::forms().isEmpty(); ++round) {
        const QList<Form *> forms = Form::forms();
        for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
            QPointer<Form> form(*it);
            // Skips forms deleted earlier in the round or already unloading.
            if (!form || form->isUnloading())
                continue;
            if (round > 0) {
                // Message windows that still wait for an acknowledgement or a password.
                if (auto *window = qobject_cast<frmServerWindow *>(form.data())) {
                    window->mustReply = Flag(false);
                    window->setWindowState(Qt::WindowNoState);
                }
            }
            form->unload(round == 2 ? CloseReason::Session : CloseReason::Code);
        }
    }
    // Deferred deletions are flushed both before and after processing events, since processing can
    // post new ones; the stray start-up window is dropped last.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dropStrayServer();
}

std::function<bool(const QUrl &)> notingOpener(QList<QUrl> *opened)
{
    return [opened](const QUrl &url) {
        opened->append(url);
        return true;
    };
}

frmServer *startupWindow()
{
    if (frmServer *server = frmServer::instance())
        return server;
    return new frmServer();
}

ServerHarness::ServerHarness(const QString &programDir)
    : m_path(programDir.isEmpty() ? m_temporary.path() : programDir)
{
    m_oldCurrent = QDir::currentPath();
    QDir::setCurrent(m_path);
    options.mainDir = m_path;
    // Port 0 leaves the choice of port to the system; port() reads the actual port back from the
    // window's socket.
    options.port = 0;
    options.waveDevice = QStringLiteral("null");
    options.autostartDir = m_temporary.filePath(QStringLiteral("home/.config/autostart"));
    options.applicationsDir = m_temporary.filePath(QStringLiteral("home/.local/share/applications"));
    options.listenerLimits.idleMs = 500;
    options.listenerLimits.totalMs = 5000;
    options.ownAddresses = []() { return QList<QHostAddress>{QHostAddress(QStringLiteral("10.0.0.1"))}; };
    // The computer's own address, as the settings window looks it up.
    options.localIp = []() { return QStringLiteral("10.0.0.1"); };
    options.dialogs = &runner;
    options.clock = &clock;
    // The program is assembled only after every option above is set.
    assembleProgram(context);
}

ServerHarness::~ServerHarness()
{
    unloadEveryForm();
    QDir::setCurrent(m_oldCurrent);
}

QString ServerHarness::path(const QString &relative) const
{
    return QDir(m_path).filePath(relative);
}

void ServerHarness::writeSettings(const QString &name, const QString &address, const QString &notifyStyle)
{
    writeAll(path(QStringLiteral("yourdata.dat")),
             crlfLines({name, address, QStringLiteral("noSound"), QStringLiteral("noUrgentSound"),
                        notifyStyle, QStringLiteral("noPasswordForUser"), QStringLiteral("16777215"),
                        QStringLiteral("0"), QStringLiteral("255"), QStringLiteral("16777215"),
                        QStringLiteral("TrashFolder"), QStringLiteral("NoAdd"), QStringLiteral("SaveSent"),
                        QStringLiteral("0"), QStringLiteral("pictures only")}));
}

frmServer *ServerHarness::start()
{
    // A start-up window that was never loaded is deleted before a new one is made.
    dropStrayServer();
    m_server = new frmServer();
    m_server->load();
    if (settleFiles)
        programState().fileWork.finish();
    return m_server;
}

frmServer *ServerHarness::startAndReopen()
{
    start();
    (void)QTest::qWaitFor([this] { return !m_server || !m_server->reopeningUnread(); }, 60000);
    return m_server;
}

quint16 ServerHarness::port() const
{
    // 0 while there is no window or no socket.
    return m_server && m_server->winsock ? m_server->winsock->LocalPort() : 0;
}

std::unique_ptr<QTcpSocket> ServerHarness::connect(const QHostAddress &from)
{
    auto socket = std::make_unique<QTcpSocket>();
    QHostAddress target(QHostAddress::LocalHost);
    // A null source binds nothing and goes to localhost; a loopback source also goes to localhost,
    // and any other source goes to 10.0.0.1.
    if (!from.isNull()) {
        socket->bind(from);
        if (!from.isLoopback())
            target = QHostAddress(QStringLiteral("10.0.0.1"));
    }
    socket->connectToHost(target, port());
    // The caller gets null when the connection is not made within 10 s.
    if (!socket->waitForConnected(10000))
        return nullptr;
    return socket;
}

void ServerHarness::send(const QByteArray &bytes, const QHostAddress &from)
{
    auto socket = connect(from);
    if (!socket)
        return;
    socket->write(bytes);
    socket->waitForBytesWritten(5000);
    socket->disconnectFromHost();
    // Waits only when the disconnect did not complete at once.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->waitForDisconnected(5000);
}

QByteArray ServerHarness::ask(const QByteArray &bytes, const QHostAddress &from)
{
    auto socket = connect(from);
    // A marker returned in place of an answer, so a failed connection shows up in a comparison.
    if (!socket)
        return QByteArray("<no connection>");
    socket->write(bytes);
    socket->waitForBytesWritten(5000);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms, for at most 20 s, while the peer keeps the connection open. The final
    // readAll catches bytes that came with the close.
    while (socket->state() == QAbstractSocket::ConnectedState && timer.elapsed() < 20000) {
        QTest::qWait(20);
        answer += socket->readAll();
    }
    answer += socket->readAll();
    return answer;
}

} // namespace testSupport
