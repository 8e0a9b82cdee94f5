// The message manager's Find: the find dialog (its form, keys and life apart from the
// manager) and the search it runs in the folder shown: every line of a stored file, the lines
// of a queued message found again after the queue changed, the selection that survives the
// return to the manager once. Fixtures are hand-written files in a temporary program directory.
#include "common/managerFixture.h"
#include "common/promptAnswers.h"
#include "common/queueSamples.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "folders/frmFind.h"
#include "folders/frmOpenFile.h"
#include "platform/frmMessageBox.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using testSupport::StoredMessage;

namespace
{

class OtherWindow : public Form
{
public:
    OtherWindow() : Form(QStringLiteral("Other")) { resize(120, 80); }
};

} // namespace

class tst_frmOpenFileFind : public QObject, private testSupport::ManagerFixture
{
    Q_OBJECT

    // Three read messages in Received: Lunch at noon (Ann, Acme, 10:30:15 AM, a two-line
    // text), Budget (Bob, Globex, 11:45:00 AM) and Holiday (Carla, urgent, 2:05:09 PM).
    void writeReceived()
    {
        StoredMessage lunch;
        lunch.subject = "Lunch at noon";
        lunch.company = "Acme";
        lunch.text = QStringList{"Bring the", "menu please"};
        QVERIFY(write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes", lunch.bytes()));
        StoredMessage budget;
        budget.names = "Bob";
        budget.subject = "Budget";
        budget.company = "Globex";
        budget.time = "11:45:00 AM";
        budget.text = QStringList{"Numbers"};
        QVERIFY(write("OldMessages/9_3_2026-11_45_00_AM-10.0.0.9.mes", budget.bytes()));
        StoredMessage holiday;
        holiday.subject = "Holiday";
        holiday.person = "Carla";
        holiday.urgent = " 1 ";
        holiday.time = "2:05:09 PM";
        QVERIFY(write("OldMessages/9_2_2026-2_05_09_PM-10.0.0.7.mes", holiday.bytes()));
    }

    static frmFind *openDialog(frmOpenFile *m)
    {
        m->mnuFind->trigger();
        frmFind *dialog = Form::existingSingle<frmFind>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    static void find(frmFind *dialog, const QString &text)
    {
        dialog->txtFind->setText(text);
        QTest::mouseClick(dialog->cmdFind, Qt::LeftButton);
    }

private slots:
    void init() { setUpDirectory(); }
    void cleanup() { tearDownDirectory(); }

    void theDialog()
    {
        writeReceived();
        frmOpenFile *m = open();
        QPointer<frmFind> dialog = openDialog(m);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Find Messages");
        QCOMPARE(dialog->size(), QSize(305, 74));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(dialog->parentWidget(), nullptr);
        QCOMPARE(dialog->Label1->text(), "Find:");
        QCOMPARE(dialog->cmdFind->text(), "Find");
        QCOMPARE(dialog->cmdCancel->text(), "Cancel");
        // Centred on the screen, the text box empty and holding the focus.
        const QRect screen = QApplication::primaryScreen()->geometry();
        QVERIFY(qAbs(dialog->frameGeometry().center().x() - screen.center().x()) <= 2);
        QVERIFY(qAbs(dialog->frameGeometry().center().y() - screen.center().y()) <= 2);
        QCOMPARE(dialog->txtFind->text(), QString());
        QCOMPARE(dialog->focusWidget(), dialog->txtFind);
        // Tab goes from the text box to Find and to Cancel.
        QCOMPARE(dialog->txtFind->nextInFocusChain(), dialog->cmdFind);
        QCOMPARE(dialog->cmdFind->nextInFocusChain(), dialog->cmdCancel);
    }

    void findSelectsTheRowsThatHoldTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("selected"); // subjects, in list order (newest first)
        const QStringList all{"Lunch at noon", "Budget", "Holiday"};
        QTest::newRow("subject word, other letter case") << "lunch" << QStringList{"Lunch at noon"};
        QTest::newRow("company") << "GLOBEX" << QStringList{"Budget"};
        QTest::newRow("sender's name") << "bob" << QStringList{"Budget"};
        QTest::newRow("time line") << "2:05:09" << QStringList{"Holiday"};
        QTest::newRow("caller's name") << "carla" << QStringList{"Holiday"};
        QTest::newRow("second text line") << "MENU" << QStringList{"Lunch at noon"};
        QTest::newRow("across a line break") << "the menu" << QStringList{};
        QTest::newRow("nowhere") << "zebra" << QStringList{};
        QTest::newRow("empty text") << "" << all;
        QTest::newRow("a date line") << "9/4/2026" << all;
    }
    void findSelectsTheRowsThatHoldTheText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, selected);
        writeReceived();
        frmOpenFile *m = open();
        QCOMPARE(subjects(m), (QStringList{"Lunch at noon", "Budget", "Holiday"}));
        frmFind *dialog = openDialog(m);
        QVERIFY(dialog);
        find(dialog, text);
        QCOMPARE(subjects(m, true), selected);
        QCOMPARE(m->txtFind, "find");
        // The result is the selection alone; the dialog stays for the next search.
        QCOMPARE(frmMessageBox::shownText(), QString());
        QVERIFY(dialog->isVisible());
        QCOMPARE(subjects(m).size(), 3);
    }

    // After Find, the first found line holds the focus: the caption, the view and Delete (its
    // menu item and its toolbar button) act on the lines shown selected.
    void theFirstFoundLineTakesTheFocus_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("button"); // 0: the menu item Delete Message; else the toolbar's
        QTest::addColumn<QList<int>>("found");
        QTest::addColumn<QString>("shown"); // in the caption and the view; "" none
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("selectedAfter");
        const QStringList all{"M0", "M1", "M2", "Needle one", "M4", "Needle two"};
        QTest::newRow("two lines, Delete Message")
            << "needle" << 0 << QList<int>{3, 5} << "" << QStringList{"M0", "M1", "M2", "M4"} << "M2";
        QTest::newRow("two lines, toolbar button")
            << "NEEDLE" << 7 << QList<int>{3, 5} << "" << QStringList{"M0", "M1", "M2", "M4"} << "M2";
        QTest::newRow("one line") << "needle one" << 0 << QList<int>{3} << "Needle one"
                                  << QStringList{"M0", "M1", "M2", "M4", "Needle two"} << "M4";
        QTest::newRow("the last line") << "two" << 7 << QList<int>{5} << "Needle two"
                                       << QStringList{"M0", "M1", "M2", "Needle one", "M4"} << "M4";
        QTest::newRow("nothing found: Delete does nothing")
            << "zebra" << 0 << QList<int>{} << "" << all << "";
    }
    void theFirstFoundLineTakesTheFocus()
    {
        QFETCH(QString, text);
        QFETCH(int, button);
        QFETCH(QList<int>, found);
        QFETCH(QString, shown);
        QFETCH(QStringList, left);
        QFETCH(QString, selectedAfter);
        QVERIFY(ManagerFixture::writeReceived({"M0", "M1", "M2", "Needle one", "M4", "Needle two"}));
        frmOpenFile *m = open();
        QCOMPARE(m->lstMessages->currentRow(), 0);
        QCOMPARE(m->windowTitle(), "M0 - Received - Messages - Dorvane(tm)");
        find(openDialog(m), text);
        QList<int> selected;
        for (int i = 0; i < m->lstMessages->count(); ++i)
            if (m->lstMessages->item(i)->isSelected())
                selected.append(i);
        QCOMPARE(selected, found);
        QCOMPARE(m->lstMessages->currentRow(), found.isEmpty() ? 0 : found.first());
        // One found message is shown; several, or none, show no message.
        QCOMPARE(m->windowTitle(),
                 (shown.isEmpty() ? QString() : shown + " - ") + "Received - Messages - Dorvane(tm)");
        if (shown.isEmpty())
            QCOMPARE(m->txtMessage->toPlainText(), QString());
        else
            QVERIFY(m->txtMessage->toPlainText().contains(shown));
        for (const QString &other : QStringList{"M0", "Needle one", "Needle two"})
            if (other != shown)
                QVERIFY(!m->txtMessage->toPlainText().contains(other));

        if (button)
            m->toolbarButton_Click(button);
        else
            m->mnuDeleteMessage->trigger();
        QCOMPARE(subjects(m), left);
        QCOMPARE(subjects(m, true), selectedAfter.isEmpty() ? QStringList() : QStringList{selectedAfter});
        QCOMPARE(QDir(path("OldMessages")).entryList(QDir::Files).size(), left.size());
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    // Each run of adjacent found lines is selected as one range, and the commands take the
    // selected lines from it in list order: the work on a selection grows with its ranges.
    void adjacentFoundLinesAreOneRange_data()
    {
        QTest::addColumn<QList<int>>("holding"); // the lines whose message holds the text
        QTest::addColumn<int>("ranges");
        QTest::newRow("every line") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 1;
        QTest::newRow("three runs") << QList<int>{0, 1, 2, 4, 5, 7} << 3;
        QTest::newRow("lines apart") << QList<int>{1, 3, 6} << 3;
        QTest::newRow("the last two") << QList<int>{6, 7} << 1;
        QTest::newRow("none") << QList<int>{} << 0;
    }
    void adjacentFoundLinesAreOneRange()
    {
        QFETCH(QList<int>, holding);
        QFETCH(int, ranges);
        QStringList lines;
        for (int k = 0; k < 8; ++k)
            lines.append(holding.contains(k) ? QStringLiteral("Needle %1").arg(k)
                                             : QStringLiteral("M%1").arg(k));
        QVERIFY(ManagerFixture::writeReceived(lines));
        frmOpenFile *m = open();
        find(openDialog(m), "needle");
        QCOMPARE(m->lstMessages->selectionModel()->selection().size(), ranges);
        QCOMPARE(m->listed().take().lines, std::vector<int>(holding.begin(), holding.end()));
        QCOMPARE(subjects(m, true).size(), holding.size());
    }

    void aMessageGoneSinceTheListingIsNotSelected()
    {
        writeReceived();
        frmOpenFile *m = open();
        frmFind *dialog = openDialog(m);
        QVERIFY(QFile::remove(path("OldMessages/9_3_2026-11_45_00_AM-10.0.0.9.mes")));
        find(dialog, "");
        QCOMPARE(subjects(m, true), (QStringList{"Lunch at noon", "Holiday"}));
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    void findSearchesTheFolderShownNow()
    {
        writeReceived();
        StoredMessage sent;
        sent.subject = "Lunch order";
        QVERIFY(write("OldMessages/Sent/9_5_2026-8_00_00_AM-10.0.0.5.mes", sent.bytes()));
        frmOpenFile *m = open();
        frmFind *dialog = openDialog(m);
        find(dialog, "lunch");
        QCOMPARE(subjects(m, true), QStringList{"Lunch at noon"});
        showFolder(m, "Sent");
        find(dialog, "lunch");
        QCOMPARE(subjects(m), QStringList{"Lunch order"});
        QCOMPARE(subjects(m, true), QStringList{"Lunch order"});
        // An empty folder: nothing to read, nothing selected.
        showFolder(m, "Trash");
        find(dialog, "");
        QCOMPARE(m->lstMessages->selectedItems().size(), 0);
    }

    void unsentRowsFindTheirQueuedMessage()
    {
        using testSupport::queueEntryLines;
        // In queue order Alpha, Beta, Gamma; by date (newest first) Beta, Alpha, Gamma.
        QVERIFY(write("fMessage.dat",
                      testSupport::crlfLines(queueEntryLines("9/5/2026,9:00:00 AM", ",10.0.0.5", "Alpha") +
                                             queueEntryLines("9/6/2026,9:00:00 AM", ",10.0.0.9", "Beta") +
                                             queueEntryLines("9/4/2026,9:00:00 AM", ",10.0.0.5", "Gamma",
                                                             {"Gamma's own words"}))));
        frmOpenFile *m = open();
        showFolder(m, "Unsent Messages");
        QCOMPARE(subjects(m), (QStringList{"Beta", "Alpha", "Gamma"}));
        frmFind *dialog = openDialog(m);
        find(dialog, "gamma's own");
        QCOMPARE(subjects(m, true), QStringList{"Gamma"});
        find(dialog, "9/6/2026,9:00"); // the schedule line is searched
        QCOMPARE(subjects(m, true), QStringList{"Beta"});
        find(dialog, "NewMessageDate"); // the tags are not
        QCOMPARE(subjects(m, true), QStringList{});

        // The scheduled sender takes Alpha out: the list still shows it, Find no longer does,
        // and Gamma is found at its new place in the queue.
        QVERIFY(programState().sendQueue.store().takeOut(queueFile::EntryLocator::at(0)).ok());
        QCOMPARE(subjects(m).size(), 3);
        find(dialog, "acme");
        QCOMPARE(subjects(m, true), (QStringList{"Beta", "Gamma"}));
        find(dialog, "gamma");
        QCOMPARE(subjects(m, true), QStringList{"Gamma"});
        // No queue file: nothing is selected.
        QVERIFY(QFile::remove(path("fMessage.dat")));
        find(dialog, "");
        QCOMPARE(subjects(m, true), QStringList{});
    }

    void theResultSurvivesTheReturnToTheManagerOnce()
    {
        writeReceived();
        frmOpenFile *m = open();
        frmFind *dialog = openDialog(m);
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(dialog));
        find(dialog, "a"); // Lunch at noon (Ann), Budget (Globex), Holiday
        find(dialog, "o"); // Lunch at noon, Budget (Bob), Holiday
        find(dialog, "noon");
        QCOMPARE(subjects(m, true), QStringList{"Lunch at noon"});
        // Back to the manager: the found row stays selected, the flag is cleared.
        m->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(m));
        QCOMPARE(m->txtFind, QString());
        QCOMPARE(subjects(m, true), QStringList{"Lunch at noon"});
        // A later activation lists the folder anew: its first row is selected.
        dialog->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(dialog));
        m->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(m));
        QCOMPARE(subjects(m, true), QStringList{"Lunch at noon"});
        dialog->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(dialog));
        find(dialog, "budget");
        QCOMPARE(subjects(m, true), QStringList{"Budget"});
        auto *other = new OtherWindow;
        other->show();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(other));
        m->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(m));
        QCOMPARE(subjects(m, true), QStringList{"Budget"}); // the handshake keeps it once
        other->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(other));
        m->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(m));
        QCOMPARE(subjects(m, true), QStringList{"Lunch at noon"});
    }

    void keys()
    {
        writeReceived();
        frmOpenFile *m = open();
        QPointer<frmFind> dialog = openDialog(m);
        QVERIFY(dialog);
        // Enter in the text box searches, as the Find button does.
        QTest::keyClicks(dialog->txtFind, "budget");
        QTest::keyClick(dialog->txtFind, Qt::Key_Return);
        QCOMPARE(subjects(m, true), QStringList{"Budget"});
        QVERIFY(dialog->isVisible());
        QTest::keyClick(dialog->txtFind, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(subjects(m, true), QStringList{"Budget"});
        // Esc is Cancel: the dialog goes, the manager keeps its selection.
        QTest::keyClick(dialog->txtFind, Qt::Key_Escape);
        QVERIFY(!dialog || dialog->isUnloading());
        QCOMPARE(subjects(m, true), QStringList{"Budget"});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        // The next Find opens it again, empty.
        dialog = openDialog(m);
        QVERIFY(dialog);
        QCOMPARE(dialog->txtFind->text(), QString());
        // Enter on the focused Cancel button closes it too.
        dialog->cmdCancel->setFocus();
        QTest::keyClick(dialog->cmdCancel, Qt::Key_Return);
        QVERIFY(!dialog || dialog->isUnloading());
    }

    void closingTheManagerLeavesTheDialogOpen()
    {
        writeReceived();
        frmOpenFile *m = open();
        QPointer<frmFind> dialog = openDialog(m);
        QVERIFY(m->unload(CloseReason::User));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog && dialog->isVisible());
        // Find opens the manager again and searches the list it then shows.
        find(dialog, "holiday");
        frmOpenFile *again = Form::existingSingle<frmOpenFile>();
        QVERIFY(again && again->isVisible());
        QCOMPARE(subjects(again, true), QStringList{"Holiday"});
        QVERIFY(dialog->isVisible());
    }

    void findOnAClosedManagerPassesItsPassword_data()
    {
        QTest::addColumn<QString>("answer"); // as testSupport::PromptAnswers::answer takes it
        QTest::addColumn<bool>("opens");
        QTest::newRow("right password") << "ok:Secret" << true;
        QTest::newRow("wrong password") << "ok:Guess" << false;
        QTest::newRow("Cancel") << "cancel" << false;
    }
    void findOnAClosedManagerPassesItsPassword()
    {
        QFETCH(QString, answer);
        QFETCH(bool, opens);
        writeReceived();
        QVERIFY(testSupport::YourDataLines()
                    .set(6, makePasswordCodeWith("Secret", 1000))
                    .set(15, "pictures only")
                    .writeTo(dir->path()));
        // The dialog stays open after the manager was closed.
        auto *dialog = Form::single<frmFind>();
        dialog->show();
        testSupport::PromptAnswers answers;
        answers.answer(answer);
        find(dialog, "budget");
        QCOMPARE(answers.shown, 1);
        frmOpenFile *m = Form::existingSingle<frmOpenFile>();
        QVERIFY(m);
        QCOMPARE(m->isVisible(), opens);
        QCOMPARE(subjects(m, true), opens ? QStringList{"Budget"} : QStringList{});
        QVERIFY(dialog->isVisible());
    }
};

QTEST_MAIN(tst_frmOpenFileFind)
#include "tst_frmOpenFileFind.moc"
