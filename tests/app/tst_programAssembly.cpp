// The program's assembly: the message manager's command reaches the manager only through the
// opener the assembly puts on the program context, and a context the assembly never saw stops
// the program at the command instead of doing nothing.
#include "app/ProgramAssembly.h"
#include "common/managerFixture.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "toolbar/SharedCommands.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace
{
// Set in the copy of this test that runs the command on a context without the assembly.
const char *const unassembledChild = "DORVANE_TEST_UNASSEMBLED";
} // namespace

class tst_programAssembly : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { fixture.tearDownDirectory(); }

    // From a window the wait pointer is on the caller while the manager loads, and goes with
    // it; from the notification area's menu it lies over the whole program.
    void managerCommandOpensTheManager_data()
    {
        QTest::addColumn<bool>("fromWindow");
        QTest::newRow("from a window") << true;
        QTest::newRow("from no window") << false;
    }
    void managerCommandOpensTheManager()
    {
        QFETCH(bool, fromWindow);
        fixture.setUpDirectory();
        QWidget caller;
        Qt::CursorShape whileLoading = Qt::ArrowCursor;
        const auto opener = fixture.context->options().openMessageManager;
        QVERIFY(opener);
        fixture.context->options().openMessageManager = [&] {
            const QCursor *over = QGuiApplication::overrideCursor();
            whileLoading = fromWindow ? caller.cursor().shape() : over ? over->shape() : Qt::ArrowCursor;
            opener();
        };
        sharedCommands::openMessageManager(fromWindow ? &caller : nullptr);
        QPointer<frmOpenFile> manager = Form::existingSingle<frmOpenFile>();
        QVERIFY(manager && manager->isLoaded());
        QCOMPARE(whileLoading, Qt::WaitCursor);
        QCOMPARE(caller.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
        // Again: the open manager is unloaded and a new one loaded.
        sharedCommands::openMessageManager(fromWindow ? &caller : nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!manager);
        QVERIFY(Form::existingSingle<frmOpenFile>() && Form::existingSingle<frmOpenFile>()->isLoaded());
    }

    void unassembledContextStopsAtTheCommand()
    {
        if (qEnvironmentVariableIsSet(unassembledChild)) {
            QTemporaryDir dir;
            ProgramOptions options;
            options.mainDir = dir.path();
            ProgramContext context(options);
            sharedCommands::openMessageManager();
            QFAIL("the command ran without an opener");
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(unassembledChild), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("unassembledContextStopsAtTheCommand")});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray said = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, said.constData());
        QVERIFY2(said.contains("opener is not in place"), said.constData());
        QVERIFY2(!said.contains("the command ran without an opener"), said.constData());
    }

private:
    testSupport::ManagerFixture fixture;
};

QTEST_MAIN(tst_programAssembly)
#include "tst_programAssembly.moc"
