// The new-message window's commands besides Send Now: Send Later (its refusals, the recipient
// line it hands to the send-time dialog, a pending change of a send time giving way), printing
// the draft (read back from PDF), Close, Settings, Help, About, the logos, the File menu on a
// right click, and the keys of the seven one-line boxes.
#include "app/ProgramAssembly.h"
#include "common/pdfReader.h"
#include "common/printAnswers.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "compose/frmNewMessage.h"
#include "compose/frmPrint.h"
#include "compose/frmSendTime.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/webPages.h"
#include "settings/frmAbout.h"
#include "settings/frmSettings.h"
#include "store/messagePayload.h"
#include "toolbar/ImageToolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <memory>

using testSupport::PrintAnswers;

namespace
{

// Sales: Ann and Cy; Support: Cy and Dee; Empty: nobody. Bob and Eve are in no group.
const QStringList book{"Ann,10.0.0.1,0", "Bob,10.0.0.12,X", "Cy,10.0.0.3,01", "Dee,10.0.0.4,1",
                       "Eve,10.0.0.5,X"};
// groups.dat gets these three names first, so their rows in the Groups list are 0, 1 and 2 in this
// order, and the row indices in the data tables refer to them.
const QStringList groups{"Sales", "Support", "Empty"};

// Gathers the rows that are currently selected by walking every item in row order. The result is
// therefore always ascending, whatever order the rows were selected in.
QList<int> selectedRows(const QListWidget *list)
{
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            rows.append(i);
    return rows;
}

// What a command must leave as it was: the message, the caption, both selections and whether
// the window is shown.
QString windowState(const frmNewMessage *w)
{
    // Selected rows of the To: list and the Groups list go into one comma list, employees first.
    // Any change of selection in either list therefore changes the string.
    QStringList rows;
    for (const QListWidget *list : {w->lstEmployees, w->lstGroups})
        for (int r : selectedRows(list))
            rows.append(QString::number(r));
    // The four parts are joined with '|'. The last part is 'v' or 'h' for shown or hidden, so a
    // command that hides the window also fails the comparison.
    return payload::join(w->message()) + u'|' + w->windowTitle() + u'|' + rows.join(u',') + u'|' +
           (w->isVisible() ? u'v' : u'h');
}

// Only the greyed looks of the family on show stand over buttons 1 and 4.
bool overlaysMatch(const frmNewMessage *w, ButtonFamily shown)
{
    // Each of the three families has its own greyed overlay for the send button and for the Send
    // Later button. A family's overlays must be visible exactly when it is the family passed in,
    // and hidden for the other two.
    for (int k = 0; k < 3; ++k)
        if (w->sendDisable[size_t(k)]->isVisible() != (k == int(shown)) ||
            w->laterDisable[size_t(k)]->isVisible() != (k == int(shown)))
            return false;
    return true;
}

} // namespace

class tst_frmNewMessageCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Handed to the program context in init, so the date and time the draft prints are the same on
    // every run.
    testSupport::FixedClock clock;
    // Every URL the program asks to open lands here instead of in a browser or viewer, through the
    // opener given to the context.
    QList<QUrl> opened;
    // Orders the windows hand to the order taker. An empty list after a command proves that
    // nothing was sent.
    QList<Delivery::Order> handOffs;
    std::unique_ptr<ProgramContext> m_context;         // one per test
    std::unique_ptr<sending::OrderTaker> m_orderTaker; // takes what the windows hand over

    QString pdfPath() const { return dir.filePath(QStringLiteral("draft.pdf")); }
    // yourdata.dat of "Me" at 10.0.0.99 with the given toolbar style.
    bool writeStyle(const QString &style)
    {
        // Returns false if the file cannot be written. Callers wrap the call in QVERIFY so that a
        // failed write stops the test instead of running with stale settings.
        return testSupport::YourDataLines()
            .set(2, "10.0.0.99")
            .set(12, "AutoAddUpdate")
            .set(15, style)
            .writeTo(dir.path());
    }
    void writeFiles(const QStringList &bookLines)
    {
        QVERIFY(writeStyle("pictures only"));
        // The old address book is removed first, so an empty bookLines really leaves no
        // employee.dat. That is the state the empty-book refusal needs.
        QFile::remove(dir.filePath("employee.dat"));
        if (!bookLines.isEmpty())
            QVERIFY(testSupport::writeAll(dir.filePath("employee.dat"), testSupport::crlfLines(bookLines)));
        QStringList names = groups;
        // groups.dat is padded with blank names up to ten lines, so the file always has the same
        // length while only the first three groups carry a name.
        while (names.size() < 10)
            names.append(QString());
        QVERIFY(testSupport::writeAll(dir.filePath("groups.dat"), testSupport::crlfLines(names)));
    }
    // A shown window that has had its activation, active with the keyboard focus.
    frmNewMessage *shownWindow()
    {
        // instance() gives the single new-message window, and a new one after the old one was
        // unloaded.
        auto *w = frmNewMessage::instance();
        w->show();
        w->activateWindow();
        // If the window never becomes active, nullptr makes the caller's QVERIFY fail rather than
        // letting key and focus checks run against an inactive window.
        if (!QTest::qWaitForWindowActive(w))
            return nullptr;
        return w;
    }
    static void choose(frmNewMessage *w, const QList<int> &colleagues, const QList<int> &chosenGroups)
    {
        // Only adds selections and never clears any, so a second call extends the existing choice.
        // sendLaterAddsAndTakesOverAChange depends on this.
        for (int r : colleagues)
            w->lstEmployees->item(r)->setSelected(true);
        for (int r : chosenGroups)
            w->lstGroups->item(r)->setSelected(true);
    }
    static void fill(frmNewMessage *w, const QString &subject)
    {
        // Fills every one-line box and ticks all four check boxes, so the print test can look for
        // each value on the page.
        w->txtSubject->setText(subject);
        w->txtName->setText("Carl");
        w->txtCompany->setText("Acme");
        w->txtAccountNum->setText("A-77");
        w->txtPhoneNum->setText("555-0101");
        w->txtExt->setText("42");
        w->txtFaxNum->setText("555-0199");
        w->chkUrgent->setChecked(true);
        w->chkMustReply->setChecked(true);
        w->chkManualFax->setChecked(true);
        w->chkPleaseCall->setChecked(true);
        w->txtMessage->setPlainText("Call back\nbefore noon");
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void init()
    {
        ProgramOptions options;
        options.mainDir = dir.path();
        options.clock = &clock;
        options.openUrl = testSupport::notingOpener(&opened);
        // A fresh context per test, built over the temporary folder, so no settings or windows
        // carry over from one test to the next.
        m_context = std::make_unique<ProgramContext>(options);
        m_orderTaker = std::make_unique<sending::OrderTaker>(
            [this](const Delivery::Order &order) { handOffs.append(order); });
        assembleProgram(*m_context); // Old Messages opens the manager
        // Past start-up: loading the settings shows them.
        testSupport::startupWindow()->startSettings = true;
        // Cleared after the program is assembled, so anything opened or handed over during
        // start-up does not count against the test.
        opened.clear();
        handOffs.clear();
        // Every test starts from the full book of five people and the three groups. A test that
        // needs other files rewrites them itself.
        writeFiles(book);
        // Both files are removed so a PDF or help file left by an earlier test can't make an
        // existence check pass.
        QFile::remove(pdfPath());
        QFile::remove(dir.filePath("Dorvane.hlp"));
    }
    void cleanup()
    {
        // Forms are unloaded first, then the order taker, then the context, which is the reverse
        // of the order in which init created them.
        testSupport::unloadEveryForm();
        m_orderTaker.reset();
        m_context.reset();
    }

    // ---- Send Later ----

    void sendLater_data()
    {
        QTest::addColumn<QList<int>>("colleagues");
        QTest::addColumn<QList<int>>("chosenGroups");
        QTest::addColumn<QString>("line");
        // Row 4 is Eve. The address line begins with a comma before each address.
        QTest::newRow("one colleague") << QList<int>{4} << QList<int>{} << ",10.0.0.5";
        // Cy is chosen both alone and as a member of Sales. His address appears once, and Ann
        // follows as the only new member.
        QTest::newRow("a colleague also in a chosen group")
            << QList<int>{2} << QList<int>{0} << ",10.0.0.3,10.0.0.1";
        QTest::newRow("one address starts the other")
            << QList<int>{0, 1} << QList<int>{} << ",10.0.0.1,10.0.0.12";
        // Eve comes first. Sales then adds Ann and Cy, and Support adds only Dee because Cy is
        // already listed: .5, .1, .3, .4.
        QTest::newRow("colleagues, then each group's members")
            << QList<int>{4} << QList<int>{0, 1} << ",10.0.0.5,10.0.0.1,10.0.0.3,10.0.0.4";
        // A group with no members counts as a choice, so there is no refusal. The dialog opens
        // with an empty address line.
        QTest::newRow("only a group without members") << QList<int>{} << QList<int>{2} << "";
    }
    void sendLater()
    {
        QFETCH(QList<int>, colleagues);
        QFETCH(QList<int>, chosenGroups);
        QFETCH(QString, line);
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        // The send-time dialog must not exist yet, so the checks below prove that Send Later
        // created it.
        QVERIFY(!Form::existingSingle<frmSendTime>());
        choose(w, colleagues, chosenGroups);
        w->txtSubject->setText("Lunch");
        const QString before = windowState(w);
        w->mnuSendLater->trigger();

        frmSendTime *dialog = Form::existingSingle<frmSendTime>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // The dialog is a top-level window with no parent and is not modal, so the draft window
        // stays usable while it is open.
        QVERIFY(!dialog->parentWidget());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->txtToAddress, line);
        QCOMPARE(dialog->txtChangeDateTime, QString());
        // The dialog remembers which new-message window it serves.
        QCOMPARE(dialog->servedWindow(), w);
        QCOMPARE(frmMessageBox::shownText(), QString());
        // Send Later only hands the addresses over. Selection, caption, text and visibility stay
        // as they were.
        QCOMPARE(windowState(w), before); // no prefix, nothing hidden, nothing sent
        QVERIFY(handOffs.isEmpty());

        // The same Send Later again changes nothing.
        w->mnuSendLater_Click();
        // A repeat with the same selection reuses the open dialog. Every address is already on the
        // line, so nothing is added.
        QCOMPARE(Form::existingSingle<frmSendTime>(), dialog);
        QCOMPARE(dialog->txtToAddress, line);
    }

    void sendLaterRefusals_data()
    {
        QTest::addColumn<QStringList>("bookLines");
        QTest::addColumn<QList<int>>("chosenGroups");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty address book")
            << QStringList{} << QList<int>{0} << "Goto settings to add employees to your list.";
        // With a full book and no choice at all, the refusal is about the missing recipient.
        QTest::newRow("nobody chosen") << book << QList<int>{} << "You must select a person to send to!";
    }
    void sendLaterRefusals()
    {
        QFETCH(QStringList, bookLines);
        QFETCH(QList<int>, chosenGroups);
        QFETCH(QString, notice);
        writeFiles(bookLines);
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        // The empty-book row still chooses group 0. The book refusal is checked before any
        // selection is looked at.
        choose(w, {}, chosenGroups);
        const QString before = windowState(w);
        // The menu item is off without a choice; the command refuses all the same when run.
        w->mnuSendLater_Click();
        QCOMPARE(frmMessageBox::shownText(), notice);
        QVERIFY(!Form::existingSingle<frmSendTime>());
        QCOMPARE(windowState(w), before);
    }

    // A later Send Later adds the newly chosen recipients to those already handed over; one
    // that comes while the dialog waits to change a queued message's send time puts it back
    // into its ordinary mode first, so OK never writes this message over the queued one.
    void sendLaterAddsAndTakesOverAChange()
    {
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        // Eve first. choose only adds, so the second Send Later sees Eve and Ann together and
        // appends just Ann.
        choose(w, {4}, {});
        w->mnuSendLater_Click();
        choose(w, {0}, {});
        w->mnuSendLater_Click();
        frmSendTime *dialog = Form::existingSingle<frmSendTime>();
        QVERIFY(dialog);
        QCOMPARE(dialog->txtToAddress, QStringLiteral(",10.0.0.5,10.0.0.1"));

        // Puts the dialog into its change-a-queued-message mode. txtChangeDateTime becomes
        // "change" to mark that mode.
        dialog->changeSendTime(0, {",10.0.0.7", " 0 ", " 0 "});
        QCOMPARE(dialog->txtChangeDateTime, QStringLiteral("change"));
        w->mnuSendLater_Click();
        QCOMPARE(Form::existingSingle<frmSendTime>(), dialog);
        QCOMPARE(dialog->txtChangeDateTime, QString());
        // After the takeover, the line is rebuilt from the current selection in list order, Ann
        // (row 0) then Eve (row 4). It is not the earlier line with the queued message's address
        // kept.
        QCOMPARE(dialog->txtToAddress, QStringLiteral(",10.0.0.1,10.0.0.5"));
        QCOMPARE(dialog->servedWindow(), w);
    }

    // ---- Printing the draft ----

    void print_data()
    {
        QTest::addColumn<QList<int>>("colleagues");
        QTest::addColumn<QList<int>>("chosenGroups");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("printedSubject");
        // "To:" prints the chosen colleagues' names, then the chosen groups' names, joined with ",
        // ".
        QTest::newRow("two colleagues and a group") << QList<int>{1, 2} << QList<int>{0} << "Budget"
                                                    << "Bob, Cy, Sales"
                                                    << "Budget";
        // Groups are selected as Empty, then Support, but print in list order. Empty is printed
        // although it has no members.
        QTest::newRow("groups after colleagues, in list order")
            << QList<int>{4} << QList<int>{2, 1} << "Budget"
            << "Eve, Support, Empty"
            << "Budget";
        // With no recipients the To: value is empty, and an empty subject is printed as "(no
        // subject)".
        QTest::newRow("nobody chosen, no subject") << QList<int>{} << QList<int>{} << ""
                                                   << ""
                                                   << "(no subject)";
    }
    void print()
    {
        QFETCH(QList<int>, colleagues);
        QFETCH(QList<int>, chosenGroups);
        QFETCH(QString, subject);
        QFETCH(QString, to);
        QFETCH(QString, printedSubject);
        PrintAnswers answers;
        answers.pdf = pdfPath();
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        // A forwarding caption tests that the sender printed is the name from yourdata.dat and not
        // a name taken from the caption.
        w->setWindowTitle("Forward message from: Zed"); // the own name is printed all the same
        choose(w, colleagues, chosenGroups);
        fill(w, subject);
        // Taken before printing to check that the print dialog gives the keyboard focus back to
        // the same box.
        QWidget *focus = w->focusWidget();
        const QString before = windowState(w);

        w->mnuPrint->trigger();
        // PrintAnswers stands in for the print dialog. It is asked exactly once, with no
        // "selection" range offered and one copy, and it sends the output to the PDF path.
        QCOMPARE(answers.asked, 1);
        QVERIFY(!answers.selectionOffered);
        QCOMPARE(answers.copies, 1);
        QVERIFY(QFile::exists(pdfPath()));
        QCOMPARE(testSupport::pdfPageCount(pdfPath()), 1);
        const QList<testSupport::PdfWord> words = testSupport::pdfWords(pdfPath());
        // Looks up the printed word found at a position on the page, so each check reads the value
        // printed beside a field.
        auto valueAt = [&](double x, double y) { return testSupport::printedValueAt(words, x, y); };
        QCOMPARE(valueAt(2.2, 0.35), QStringLiteral("Me"));
        QCOMPARE(valueAt(2.2, 0.85), to);
        // This exact text holds only because the context was given the fixed clock in init.
        QCOMPARE(valueAt(3.0, 1.35), QStringLiteral("9/4/2026 - 10:30:15 AM"));
        QCOMPARE(valueAt(2.6, 2.55), printedSubject);
        QCOMPARE(valueAt(2.3, 3.05), QStringLiteral("Carl"));
        QCOMPARE(valueAt(2.9, 3.55), QStringLiteral("Acme"));
        QCOMPARE(valueAt(3.0, 4.05), QStringLiteral("A-77"));
        // The Manual Fax box ticked by fill adds "(manual fax)" after the fax number.
        QCOMPARE(valueAt(2.4, 5.05), QStringLiteral("555-0199 (manual fax)"));
        QCOMPARE(valueAt(0.5, 7.5), QStringLiteral("Call back"));
        const QString text = testSupport::pdfText(pdfPath());
        // The whole text goes into the failure message, so a failed run shows what was actually
        // printed.
        QVERIFY2(text.contains(QStringLiteral("Urgent")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Acknowledge")));
        QVERIFY(!text.contains(QStringLiteral("Zed")));

        // Nothing sent, nothing changed, no word.
        QCOMPARE(windowState(w), before);
        QCOMPARE(w->focusWidget(), focus);
        QVERIFY(handOffs.isEmpty());
        QCOMPARE(frmMessageBox::shownText(), QString());
        // Printing uses no frmPrint window, and none is left behind.
        QVERIFY(!Form::existingSingle<frmPrint>());
    }

    void printBlankSubject()
    {
        PrintAnswers answers;
        answers.pdf = pdfPath();
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        // A subject of one space is not treated as empty, so "(no subject)" must not replace it.
        w->txtSubject->setText(" ");
        w->mnuPrint_Click();
        QVERIFY(QFile::exists(pdfPath()));
        const QString text = testSupport::pdfText(pdfPath());
        QVERIFY2(!text.contains(QStringLiteral("(no subject)")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Me")));
    }

    // A cancel ends the command without a word; a printer that fails is reported. Either way
    // nothing is printed, sent or changed.
    void printCancelledOrFailing_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("printer fails") << false;
    }
    void printCancelledOrFailing()
    {
        QFETCH(bool, cancel);
        PrintAnswers answers;
        answers.accept = !cancel;
        // A path inside a folder that doesn't exist makes the PDF write fail while the dialog is
        // accepted.
        answers.pdf = cancel ? pdfPath() : dir.filePath(QStringLiteral("no/such/folder/draft.pdf"));
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        choose(w, {1}, {0});
        fill(w, "Budget");
        const QString before = windowState(w);
        w->mnuPrint_Click();
        QCOMPARE(answers.asked, 1);
        // In both cases no file may exist afterwards: the cancel writes nothing and the failed
        // write leaves nothing.
        QVERIFY(!QFile::exists(answers.pdf));
        QVERIFY(!Form::existingSingle<frmPrint>());
        // Only the failure is reported, and the message names the path it could not print to.
        QCOMPARE(frmMessageBox::shownText(),
                 cancel ? QString() : QStringLiteral("Unable to print the message to %1!").arg(answers.pdf));
        QCOMPARE(windowState(w), before);
        QVERIFY(handOffs.isEmpty());
        QVERIFY(answers.otherPurposes.isEmpty());
    }

    // ---- Close, Settings, Help, About, the logos, the message manager ----

    void closeDiscardsTheDraft()
    {
        // QPointer becomes null if the window is deleted, so the check below works whether Close
        // deletes it or only marks it as unloading.
        QPointer<frmNewMessage> w = shownWindow();
        QVERIFY(w);
        choose(w, {0}, {});
        fill(w, "Budget");
        w->mnuClose->trigger();
        // QTRY because the unload may finish after control returns to the event loop.
        QTRY_VERIFY(!w || w->isUnloading());
        QVERIFY(handOffs.isEmpty());
        // A new window comes from instance(). Its empty boxes and lists show the closed draft was
        // discarded and not kept for reuse.
        frmNewMessage *fresh = shownWindow();
        QVERIFY(fresh);
        QVERIFY(fresh != w.data());
        QCOMPARE(fresh->txtSubject->text(), QString());
        QCOMPARE(fresh->txtMessage->toPlainText(), QString());
        QVERIFY(selectedRows(fresh->lstEmployees).isEmpty());
    }

    void otherWindows()
    {
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        const QString before = windowState(w);

        w->mnuSettings->trigger();
        // Held in a QPointer so the next check can tell whether a second Settings replaced this
        // window or deleted it.
        QPointer<frmSettings> settings = Form::existingSingle<frmSettings>();
        QVERIFY(settings);
        QTRY_VERIFY(settings->isVisible());
        // A second Settings loads the window anew.
        w->mnuSettings_Click();
        QTRY_VERIFY(Form::existingSingle<frmSettings>() && Form::existingSingle<frmSettings>()->isVisible());
        // Passes if the first settings window is gone, is unloading, or is no longer the single
        // one. Any of these shows it was loaded anew.
        QVERIFY(!settings || settings->isUnloading() ||
                Form::existingSingle<frmSettings>() != settings.data());

        w->mnuAboutMessage->trigger();
        QVERIFY(Form::existingSingle<frmAbout>());
        QVERIFY(Form::existingSingle<frmAbout>()->isVisible());
        QVERIFY(!Form::existingSingle<frmAbout>()->isModal());

        // Old Messages opens the message manager. The cursor check shows the window doesn't keep a
        // busy cursor after the manager loads.
        w->mnuOpenMessage->trigger();
        QVERIFY(Form::existingSingle<frmOpenFile>());
        QVERIFY(Form::existingSingle<frmOpenFile>()->isLoaded());
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);

        // Help: the program directory's help file, or a word that it is missing.
        w->mnuDorvaneHelp->trigger();
        // init removed the help file, so the first Help only shows a notice naming the missing
        // file and opens nothing.
        QVERIFY(frmMessageBox::shownText().contains(QStringLiteral("Dorvane.hlp")));
        QVERIFY(opened.isEmpty());
        QVERIFY(testSupport::writeAll(dir.filePath("Dorvane.hlp"), "help"));
        QCOMPARE(w->mnuDorvaneHelp->shortcut(), QKeySequence(Qt::Key_F1));
        w->mnuDorvaneHelp_Click();
        // Once the file exists, Help (also bound to F1) asks to open it as a local file URL.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("Dorvane.hlp"))});
        QCOMPARE(windowState(w), before);
    }

    void logosOpenTheMakersPage_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("small logo") << "pictures only";
        QTest::newRow("large logo") << "pictures and text";
    }
    void logosOpenTheMakersPage()
    {
        QFETCH(QString, style);
        QVERIFY(writeStyle(style));
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        // The toolbar style decides which logo is on show: the small one for pictures only, the
        // large one for pictures and text.
        PictureBox *logo = style == QLatin1String("pictures only") ? w->brannockLogo : w->brannockLogoBig;
        QVERIFY(logo->isVisible());
        QCOMPARE(logo->toolTip(), QStringLiteral("Brannock Web Site"));
        QVERIFY(!logo->picture().isNull());
        const QPoint centre = logo->rect().center();
        // The real pointer is moved onto the logo as well, in case the click handling looks at
        // where the cursor actually is.
        QCursor::setPos(logo->mapToGlobal(centre));
        // A right click opens nothing. Only the left click below asks for the maker's page.
        QTest::mouseClick(logo, Qt::RightButton, {}, centre);
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(logo, Qt::LeftButton, {}, centre);
        QCOMPARE(opened, QList<QUrl>{QUrl(webPages::makerPage)});
    }

    // ---- The toolbar follows the family on show ----

    // A style text that applies nothing leaves the family on show, and the poll keeps testing
    // that family: its hover ends and its own rest picture comes back, never another family's.
    // A family taken off show takes its open hover with it.
    void toolbarPollsTheFamilyOnShow_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("later");
        QTest::addColumn<int>("shownBefore");
        QTest::addColumn<int>("shownAfter");
        // The style texts are matched exactly. "Text Only" differs in case, applies nothing, and
        // the text family stays on show.
        QTest::newRow("text only, then an unknown text")
            << "text only"
            << "Text Only" << int(ButtonFamily::text) << int(ButtonFamily::text);
        QTest::newRow("pictures and text, then an empty text")
            << "pictures and text"
            << "" << int(ButtonFamily::tp) << int(ButtonFamily::tp);
        // This row and the next really switch the family, so the family that had the open hover is
        // taken off show.
        QTest::newRow("text only, then pictures only")
            << "text only"
            << "pictures only" << int(ButtonFamily::text) << int(ButtonFamily::but);
        QTest::newRow("pictures and text, then text only")
            << "pictures and text"
            << "text only" << int(ButtonFamily::tp) << int(ButtonFamily::text);
    }
    void toolbarPollsTheFamilyOnShow()
    {
        QFETCH(QString, first);
        QFETCH(QString, later);
        QFETCH(int, shownBefore);
        QFETCH(int, shownAfter);
        QVERIFY(writeStyle(first));
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        ImageToolbar *bar = w->imageToolbar;
        const auto before = ButtonFamily(shownBefore), after = ButtonFamily(shownAfter);
        QCOMPARE(bar->polledFamily(), before);

        // A hover open on button 2 while the settings change.
        QCursor::setPos(bar->rest(before, 2)->mapToGlobal(QPoint(5, 5)));
        bar->hoverStart(before, 2, Qt::NoButton);
        QVERIFY(bar->hover(before, 2)->isVisible());
        QVERIFY(writeStyle(later));
        // Activation reads the style again from yourdata.dat and applies it.
        w->Form_Activate();
        QCOMPARE(bar->polledFamily(), after);
        for (int i = 1; i <= 4; ++i)
            for (ButtonFamily f : {ButtonFamily::but, ButtonFamily::text, ButtonFamily::tp})
                QCOMPARE(bar->rest(f, i)->isVisible(), f == after && !(f == before && i == 2));
        QVERIFY(overlaysMatch(w, after));

        // The pointer leaves: the poll ends the hover in the family on show.
        QCursor::setPos(w->txtMessage->mapToGlobal(QPoint(5, 5)));
        // One poll run directly, with the pointer over the message box, stands in for the timer
        // firing.
        bar->timer_Timer();
        for (int i = 1; i <= 4; ++i)
            for (ButtonFamily f : {ButtonFamily::but, ButtonFamily::text, ButtonFamily::tp}) {
                QCOMPARE(bar->rest(f, i)->isVisible(), f == after);
                QVERIFY(!bar->hover(f, i)->isVisible());
            }
        // With no hover left open, the poll stops its timer and clears button 2's hover flag.
        QVERIFY(!bar->timer->isActive());
        QVERIFY(!bar->hoverFlags[2]);
    }

    // ---- The File menu on a right click ----

    void rightClickPopsTheFileMenu_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("popsUp");
        QTest::addColumn<QList<int>>("colleaguesAfter");
        QTest::addColumn<QList<int>>("groupsAfter");
        QTest::newRow("right on the To: list")
            << "employees" << Qt::RightButton << true << QList<int>{2} << QList<int>{1};
        QTest::newRow("right on the Groups list")
            << "groups" << Qt::RightButton << true << QList<int>{2} << QList<int>{1};
        QTest::newRow("right on the background")
            << "background" << Qt::RightButton << true << QList<int>{2} << QList<int>{1};
        QTest::newRow("left on the To: list")
            << "employees" << Qt::LeftButton << false << QList<int>{0, 2} << QList<int>{1};
        QTest::newRow("left on the Groups list")
            << "groups" << Qt::LeftButton << false << QList<int>{2} << QList<int>{0, 1};
        QTest::newRow("left on the background")
            << "background" << Qt::LeftButton << false << QList<int>{2} << QList<int>{1};
        QTest::newRow("right on a label")
            << "label" << Qt::RightButton << false << QList<int>{2} << QList<int>{1};
    }
    void rightClickPopsTheFileMenu()
    {
        QFETCH(QString, where);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, popsUp);
        QFETCH(QList<int>, colleaguesAfter);
        QFETCH(QList<int>, groupsAfter);
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        choose(w, {2}, {1});
        QWidget *target = w->client;
        // A fixed point in the client area. The background row checks that no child widget covers
        // it.
        QPoint at(70, 222); // bare background between the lists, the labels and the text box
        if (where == QLatin1String("employees") || where == QLatin1String("groups")) {
            QListWidget *list = where == QLatin1String("employees") ? w->lstEmployees : w->lstGroups;
            // The lists sit on separate tabs, so the right tab is made current before its first
            // item is clicked.
            w->tabs->setCurrentIndex(list == w->lstEmployees ? 0 : 1);
            target = list->viewport();
            at = list->visualItemRect(list->item(0)).center();
        } else if (where == QLatin1String("label")) {
            target = w->subjectLabel;
            at = w->subjectLabel->rect().center();
        } else {
            QVERIFY(!w->client->childAt(at));
        }
        // Only the press is sent. The menu is checked while the button is down, then hidden before
        // the release so an open popup does not swallow the release.
        QTest::mousePress(target, button, {}, at);
        QCOMPARE(w->mnuFile->isVisible(), popsUp);
        if (popsUp)
            QVERIFY(w->mnuFile->geometry().contains(target->mapToGlobal(at) + QPoint(1, 1)));
        w->mnuFile->hide();
        QTest::mouseRelease(target, button, {}, at);
        // A right press leaves both selections as they were. A left press on item 0 adds row 0 to
        // the selection in that list, next to the row already chosen.
        QCOMPARE(selectedRows(w->lstEmployees), colleaguesAfter);
        QCOMPARE(selectedRows(w->lstGroups), groupsAfter);
    }

    // ---- The one-line boxes ----

    // Enter moves the focus on in the tab order and types nothing.
    void enterMovesOn_data()
    {
        QTest::addColumn<int>("box");
        const char *names[] = {"subject", "name", "company", "account", "phone", "extension", "fax"};
        for (int i = 0; i < 7; ++i)
            QTest::newRow(names[i]) << i;
    }
    void enterMovesOn()
    {
        QFETCH(int, box);
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        const QList<QLineEdit *> boxes = w->oneLineBoxes();
        QLineEdit *edit = boxes[box];
        // Enter moves on to the next one-line box. After the last box (fax) the next stop is the
        // Manual Fax check box.
        QWidget *next = box + 1 < boxes.size() ? static_cast<QWidget *>(boxes[box + 1]) : w->chkManualFax;
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
        edit->setText("12");
        // Both Return and the keypad Enter are tried. The focus is put back on the box before each
        // key because the previous key moved it away.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            edit->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
            QTest::keyClick(edit, key);
            QTRY_COMPARE(QApplication::focusWidget(), next);
            QCOMPARE(edit->text(), QStringLiteral("12"));
        }
        // The message box stays empty, so Enter was not passed on as a typed line break.
        QCOMPARE(w->txtMessage->toPlainText(), QString());
    }

    // A box whose text fills it takes only Backspace; the account box takes any length; pasted
    // text is never cut.
    void widthLimit_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<bool>("limited");
        const char *names[] = {"subject", "name", "company", "account", "phone", "extension", "fax"};
        for (int i = 0; i < 7; ++i)
            QTest::newRow(names[i]) << i << (i != 3);
    }
    void widthLimit()
    {
        QFETCH(int, box);
        QFETCH(bool, limited);
        frmNewMessage *w = shownWindow();
        QVERIFY(w);
        QLineEdit *edit = w->oneLineBoxes()[box];
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
        // Typed up to the edge: the last letter that fits still goes in.
        const QFontMetrics metrics(w->font());
        // Types 'w' until the text reaches 15 pixels short of the box width. The 200-key cap stops
        // the loop if a box never fills.
        int typed = 0;
        while (metrics.horizontalAdvance(edit->text()) < edit->width() - 15 && typed < 200) {
            QTest::keyClick(edit, Qt::Key_W);
            ++typed;
        }
        // At least one key must go in, and the loop must end before the cap. The text must be
        // exactly the letters typed.
        QVERIFY(typed > 0 && typed < 200);
        const QString full = edit->text();
        QCOMPARE(full, QString(typed, u'w'));

        QTest::keyClicks(edit, "ab1 ");
        // In a full box, ordinary letters, digits and spaces are refused. The account box (row 3)
        // has no width limit and takes them all.
        QCOMPARE(edit->text(), limited ? full : full + QStringLiteral("ab1 "));
        edit->setText(full);
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Backspace still works when the box is full, and one letter freed by it can be typed
        // again.
        QCOMPARE(edit->text(), full.chopped(1));
        QTest::keyClick(edit, Qt::Key_W);
        QCOMPARE(edit->text(), full);

        // Keys that type nothing still work in a full box, and a paste is not cut.
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        // Home then Delete removes the first letter even though the box is full.
        QCOMPARE(edit->text(), full.mid(1));
        edit->setText(full);
        edit->end(false);
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // A paste into a full box goes in whole, past the width that typed text may reach.
        QCOMPARE(edit->text(), full + QStringLiteral("pasted"));
    }
};

QTEST_MAIN(tst_frmNewMessageCommands)
#include "tst_frmNewMessageCommands.moc"
