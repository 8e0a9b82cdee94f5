// The send-time dialog on an X display under a window manager, used as a person uses it with
// real pointer and key events: a day clicked in the calendar, the spinner's arrows, a minute
// typed with a stray letter and completed on leaving, AM/PM switched by the arrow keys, Tab
// through the controls, Enter on OK, Esc and the close box.
#include "app/frmServer.h"
#include "common/serverHarness.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "compose/frmNewMessage.h"
#include "compose/frmSendTime.h"
#include "platform/ProgramContext.h"
#include "platform/UpDown.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "store/ProgramState.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <memory>

using testSupport::XDisplay;

class tst_frmSendTimeOnDisplay : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    testSupport::FixedClock m_clock;
    std::unique_ptr<ProgramContext> m_context;
    QPointer<frmNewMessage> m_draft;
    QPointer<frmSendTime> m_dialog;

    const XDisplay &x() const { return *XDisplay::current(); }
    QString queuePath() const { return m_dir.filePath("fMessage.dat"); }
    static QWidget *focused() { return QApplication::focusWidget(); }
    bool click(QWidget *w)
    {
        return x().pointerTo(w->mapToGlobal(w->rect().center())) &&
               x().xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    // A draft to Ann, and the dialog its Send Later shows, managed and active.
    frmSendTime *openDialog()
    {
        m_draft = new frmNewMessage;
        m_draft->show();
        m_draft->lstEmployees->item(0)->setSelected(true);
        m_draft->txtMessage->setPlainText("See you at noon");
        m_dialog = frmSendTime::instance();
        m_dialog->sendLater(m_draft, m_draft->recipientAddresses());
        if (!XDisplay::waitForManaged(m_dialog))
            return nullptr;
        return m_dialog;
    }
    bool dialogGone() const { return !m_dialog || m_dialog->isUnloading(); }

private slots:
    void initTestCase()
    {
        DORVANE_REQUIRE_X();
        QVERIFY(m_dir.isValid());
        ProgramOptions options;
        options.mainDir = m_dir.path();
        options.clock = &m_clock;
        m_context = std::make_unique<ProgramContext>(options);
        testSupport::startupWindow(); // the queue is the start-up window's
        QVERIFY(testSupport::writeAll(m_dir.filePath("employee.dat"), "Ann,10.0.0.1,X\r\n"));
    }
    void cleanupTestCase()
    {
        delete frmServer::instance();
        m_context.reset();
    }
    void cleanup()
    {
        programState().sendQueue.timer().stop();
        for (Form *f : Form::forms())
            if (f != frmServer::instance())
                f->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(queuePath());
    }

    void aPersonQueuesAMessage()
    {
        frmSendTime *dialog = openDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(dialog->hr));

        // Tomorrow, Saturday: the last cell of the first row.
        QVERIFY(click(dialog->d[7]));
        QTRY_COMPARE(dialog->selectedDay, 7);
        QCOMPARE(dialog->Tag(7), QStringLiteral("9/5/2026"));

        // The hour: two steps up from 10.
        QVERIFY(click(dialog->hr));
        QTRY_COMPARE(dialog->timeField, QStringLiteral("hour"));
        QVERIFY(click(dialog->upDown->upButton()));
        QTRY_COMPARE(dialog->hr->text(), QStringLiteral("11"));
        QVERIFY(click(dialog->upDown->upButton()));
        QTRY_COMPARE(dialog->hr->text(), QStringLiteral("12"));

        // The minute typed anew: the letter is dropped, the digit completed on leaving.
        QVERIFY(click(dialog->min));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(dialog->min));
        for (const char *key : {"End", "BackSpace", "BackSpace"})
            QVERIFY(x().key(QString::fromLatin1(key)));
        QVERIFY(x().type(QStringLiteral("a7")));
        QTRY_COMPARE(dialog->min->text(), QStringLiteral("7"));
        QVERIFY(x().key(QStringLiteral("Tab")));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(dialog->upDown));
        QCOMPARE(dialog->min->text(), QStringLiteral("07"));

        // AM/PM, switched with the arrow keys on the spinner that took the focus.
        QVERIFY(click(dialog->am_pm));
        QTRY_COMPARE(dialog->timeField, QStringLiteral("ampm"));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(dialog->upDown));
        QVERIFY(x().key(QStringLiteral("Up")));
        QTRY_COMPARE(dialog->am_pm->text(), QStringLiteral("PM"));
        XDisplay::keep(x().screenshot(dialog->frameGeometry()), QStringLiteral("sendTimeDialog"));

        QVERIFY(x().key(QStringLiteral("Tab")));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(dialog->cmdOk));
        QVERIFY(x().key(QStringLiteral("Return")));
        QTRY_VERIFY(dialogGone());
        QVERIFY(!m_draft || m_draft->isUnloading());
        const Result<QStringList> read = legacy::readLines(queuePath());
        QVERIFY(read);
        const QStringList lines = *read;
        QCOMPARE(lines.mid(1, 2), (QStringList{"9/5/2026,12:07:00 PM", ",10.0.0.1"}));
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    // Tab and Shift+Tab run hour, minute, spinner, OK, Cancel; Esc presses Cancel wherever the
    // focus is, and the draft stays.
    void tabOrderAndEscape_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::newRow("from the hour box") << 0;
        QTest::newRow("from the spinner") << 2;
        QTest::newRow("from OK") << 3;
    }
    void tabOrderAndEscape()
    {
        QFETCH(int, tabs);
        frmSendTime *dialog = openDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(dialog->hr));
        const QList<QWidget *> chain{dialog->hr, dialog->min, dialog->upDown, dialog->cmdOk,
                                     dialog->cmdCancel};
        for (int i = 1; i < chain.size(); ++i) {
            QVERIFY(x().key(QStringLiteral("Tab")));
            QTRY_COMPARE(focused(), chain[i]);
        }
        for (int i = chain.size() - 2; i >= tabs; --i) {
            QVERIFY(x().key(QStringLiteral("shift+Tab")));
            QTRY_COMPARE(focused(), chain[i]);
        }
        QVERIFY(x().key(QStringLiteral("Escape")));
        QTRY_VERIFY(dialogGone());
        QVERIFY(m_draft && !m_draft->isUnloading());
        QVERIFY(!QFile::exists(queuePath()));
    }

    // The close box closes the dialog and writes nothing.
    void closeBox()
    {
        frmSendTime *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(x().key(QStringLiteral("alt+F4")));
        QTRY_VERIFY(dialogGone());
        QVERIFY(m_draft && !m_draft->isUnloading());
        QVERIFY(!QFile::exists(queuePath()));
    }
};

DORVANE_TEST_ON_X_MAIN(tst_frmSendTimeOnDisplay)
#include "tst_frmSendTimeOnDisplay.moc"
