// The new-message window: activation (settings, colours, toolbar style and layout, recipient
// lists), the send commands following the selection, Send Now's prefix, address list,
// payload and refusals, and the fixed window size.
#include "common/sampleMessage.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "compose/Forwarding.h"
#include "compose/frmNewMessage.h"
#include "platform/ProgramContext.h"
#include "platform/WindowPaint.h"
#include "platform/frmMessageBox.h"
#include "store/messagePayload.h"
#include "toolbar/ImageToolbar.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

namespace
{

// Separator between the fields of the wire text. filledPayload and the empty-fields case below
// join nineteen fields with it, so a whole payload holds eighteen of these.
const QString S = QStringLiteral("`~`");
// Put before the text when a group is chosen or more than one colleague is. The sendNow rows show
// this: one colleague gets no prefix, and a group whose only member is Eve still gets it. A text
// that already starts with it gets no second one.
const QString prefix = QStringLiteral("GROUP MESSAGE:\r\n\r\n");

// The address book most cases use: Eve is in all ten groups, Bob in none.
const QStringList standardBook{
    "Ann,10.0.0.1,0", "Bob,10.0.0.12,X", "Cid,10.0.0.3,01", "Dee,10.0.0.4,1", "Eve,10.0.0.5,0123456789",
};
// Ten group names for groups.dat. The group digits in the address book are indexes into this list,
// so "0" is Sales and "9" is Ten.
const QStringList tenGroups{"Sales", "Support", "Three", "Four", "Five",
                            "Six",   "Seven",   "Eight", "Nine", "Ten"};

// The smallest program window, with no controls of its own. switchViaOtherForm shows one so that a
// window of the program, not another application, takes activation from the new-message window.
class OtherWindow : public Form
{
public:
    OtherWindow() : Form(QStringLiteral("Other")) { resize(120, 80); }
};

// Design places of the controls below the toolbar strip (compact layout, pixels).
QList<QPair<QWidget *, QRect>> designPlaces(frmNewMessage *w)
{
    // Places in the compact layout. In the expanded layout ("pictures and text") each of these
    // moves 11 pixels down and keeps its size; see checkPlaces(11) in layoutNeverDrifts.
    return {
        {w->tabs, QRect(4, 30, 82, 184)},
        {w->chkUrgent, QRect(112, 30, 65, 17)},
        {w->chkMustReply, QRect(192, 30, 113, 17)},
        {w->subjectLabel, QRect(104, 49, 41, 17)},
        {w->txtSubject, QRect(148, 49, 161, 19)},
        {w->nameLabel, QRect(112, 70, 33, 17)},
        {w->txtName, QRect(148, 70, 161, 19)},
        {w->companyLabel, QRect(96, 91, 49, 17)},
        {w->txtCompany, QRect(148, 91, 161, 19)},
        {w->accountNumLabel, QRect(88, 112, 57, 17)},
        {w->txtAccountNum, QRect(148, 112, 85, 19)},
        {w->phoneNumLabel, QRect(96, 133, 49, 17)},
        {w->txtPhoneNum, QRect(148, 133, 85, 19)},
        {w->extLabel, QRect(243, 133, 25, 17)},
        {w->txtExt, QRect(269, 133, 40, 19)},
        {w->faxNumLabel, QRect(112, 154, 33, 17)},
        {w->txtFaxNum, QRect(148, 154, 85, 19)},
        {w->chkManualFax, QRect(236, 156, 75, 17)},
        {w->chkTelephoned, QRect(96, 175, 81, 17)},
        {w->chkPleaseCall, QRect(205, 175, 81, 17)},
        {w->chkCameToSeeYou, QRect(96, 191, 105, 17)},
        {w->chkReturnedYourCall, QRect(205, 191, 113, 17)},
        {w->chkWantsToSeeYou, QRect(96, 207, 105, 17)},
        {w->chkWillCallAgain, QRect(205, 207, 89, 17)},
        {w->messageLabel, QRect(8, 216, 49, 17)},
        {w->txtMessage, QRect(6, 232, 305, 89)},
    };
}

// Toolbar pictures never move.
QList<QPair<QWidget *, QRect>> stripPlaces(frmNewMessage *w)
{
    // Buttons 1 to 4 in their three styles: pictures only (but), text only (text) and pictures and
    // text (tp), each with a hover look (…Over).
    QList<QPair<QWidget *, QRect>> out;
    for (int i = 1; i <= 4; ++i) {
        // Picture buttons are 34 pixels apart and text buttons 53. For i = 3 the picture button
        // starts at x = 11 + 68 = 79 and the text button at 11 + 106 = 117.
        out.append({w->but(i), QRect(11 + 34 * (i - 1), 3, 27, 21)});
        out.append({w->text(i), QRect(11 + 53 * (i - 1), 3, 46, 21)});
        out.append({w->tp(i), QRect(11 + 53 * (i - 1), 3, 46, 32)});
        // A hover look starts one pixel further left and up than its button and is four pixels
        // wider and taller: but(1) is (11,3,27,21) and butOver(1) is (10,2,31,25).
        out.append({w->butOver(i), QRect(10 + 34 * (i - 1), 2, 31, 25)});
        out.append({w->textOver(i), QRect(10 + 53 * (i - 1), 2, 50, 25)});
        out.append({w->tpOver(i), QRect(10 + 53 * (i - 1), 2, 50, 36)});
    }
    // The disabled looks cover button 1, one for each style index (0 pictures, 1 text, 2 both), in
    // the same place as that style's hover look.
    out.append({w->sendDisable[0], QRect(10, 2, 31, 25)});
    out.append({w->sendDisable[1], QRect(10, 2, 50, 25)});
    out.append({w->sendDisable[2], QRect(10, 2, 50, 36)});
    // laterDisable covers button 4 in the hover place: 10 + 34·3 = 112 for pictures, and 10 + 53·3
    // = 169 for text and for pictures with text.
    out.append({w->laterDisable[0], QRect(112, 2, 31, 25)});
    out.append({w->laterDisable[1], QRect(169, 2, 50, 25)});
    out.append({w->laterDisable[2], QRect(169, 2, 50, 36)});
    out.append({w->brannockLogo, QRect(288, 2, 31, 25)});
    out.append({w->brannockLogoBig, QRect(279, 2, 40, 36)});
    out.append({w->Line1, QRect(0, 0, 489, 1)});
    out.append({w->Line2, QRect(0, 1, 489, 1)});
    return out;
}

} // namespace

// Runs on the default Qt platform through QTEST_MAIN and does not start its own X display.
// Activation and mouse cases therefore wait with QTRY on whatever that platform gives.
class tst_frmNewMessage : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Every order the windows hand to the sender in the running test, in the order they came.
    // Tests read its size to tell a send from a refusal.
    QList<Delivery::Order> handOffs;
    std::unique_ptr<ProgramContext> m_context;         // one per test
    // Built in init after the context and reset in cleanup before it, so the callback never
    // outlives the handOffs it appends to.
    std::unique_ptr<sending::OrderTaker> m_orderTaker; // takes what the windows hand over

    void writeYourData(const QString &style, const QString &name = QStringLiteral("Me"),
                       const QString &address = QStringLiteral("10.0.0.99"),
                       const QString &back = QStringLiteral(" 14201087 "),
                       const QString &fore = QStringLiteral("-2147483640 "))
    {
        QVERIFY(testSupport::YourDataLines()
                    .set(1, name)
                    .set(2, address)
                    .set(7, back)
                    .set(8, fore)
                    .set(12, "AutoAddUpdate")
                    .set(15, style)
                    .writeTo(dir.path()));
    }
    void writeBook(const QStringList &lines)
    {
        QVERIFY(testSupport::writeAll(dir.filePath("employee.dat"), testSupport::crlfLines(lines)));
    }
    // Pads the list with empty lines to ten. The window does not list empty names: three names
    // give a group list of three, as activationFillsListsAndGroupSlots checks.
    void writeGroups(QStringList names)
    {
        while (names.size() < 10)
            names.append(QString());
        QVERIFY(testSupport::writeAll(dir.filePath("groups.dat"), testSupport::crlfLines(names)));
    }
    // A loaded window that has had its first activation.
    frmNewMessage *shownWindow()
    {
        auto *w = new frmNewMessage;
        w->show();
        return w;
    }
    // Each row must exist, because item() of a row past the end gives no item to select.
    static void select(QListWidget *list, const QList<int> &rows)
    {
        for (int r : rows)
            list->item(r)->setSelected(true);
    }
    // Sets urgent and three of the seven message boxes (Telephoned, Wants to see you, Will call
    // again). filledPayload expects these as the "1"s among the flag fields.
    static void fillFields(frmNewMessage *w)
    {
        w->chkUrgent->setChecked(true);
        w->txtSubject->setText("Subj");
        w->txtName->setText("Caller");
        w->txtCompany->setText("Co");
        w->txtAccountNum->setText("Acc");
        w->txtPhoneNum->setText("555");
        w->txtExt->setText("12");
        w->txtFaxNum->setText("556");
        w->chkTelephoned->setChecked(true);
        w->chkWantsToSeeYou->setChecked(true);
        w->chkWillCallAgain->setChecked(true);
        w->txtMessage->setPlainText("line1\nline2");
    }
    // Nineteen fields: own name and address (0, 1), urgent and must-reply (2, 3), the seven text
    // boxes (4 to 10), the seven message flags, and the text last.
    static QString filledPayload(const QString &text)
    {
        return "Me" + S + "10.0.0.99" + S + "1" + S + "0" + S + "Subj" + S + "Caller" + S + "Co" + S + "Acc" +
               S + "555" + S + "12" + S + "556" + S + "1" + S + "0" + S + "1" + S + "0" + S + "0" + S + "1" +
               S + "0" + S + text;
    }
    // Makes another window of the program active, then this one again.
    static void switchViaOtherForm(frmNewMessage *w)
    {
        // The other window is one of the program's forms. Switching back to w from it runs w's
        // activation again, which a switch from a foreign widget does not (see
        // switchingWindowsAndApplications).
        auto *other = new OtherWindow;
        other->show();
        QTRY_COMPARE(Form::activeForm(), other);
        w->activateWindow();
        // Waits for the program's own record of the active form as well as Qt's active window, so
        // the activation has run before the caller checks its effects.
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(w));
        QTRY_VERIFY(w->isActiveWindow());
        // Unloaded after w is active again, so that closing it cannot change which window is
        // active.
        other->unload();
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    // One ProgramContext per test, rooted at the directory all tests share. The three data files
    // are removed and written again, so a test that changed or deleted one leaves nothing for the
    // next.
    void init()
    {
        ProgramOptions options;
        options.mainDir = dir.path();
        m_context = std::make_unique<ProgramContext>(options);
        m_orderTaker = std::make_unique<sending::OrderTaker>(
            [this](const Delivery::Order &order) { handOffs.append(order); });
        handOffs.clear();
        for (const char *name : {"yourdata.dat", "employee.dat", "groups.dat"})
            QFile::remove(dir.filePath(name));
        writeYourData("pictures only");
        writeBook(standardBook);
        writeGroups(tenGroups);
    }
    // Forms are unloaded first, then leftover plain widgets such as the foreign window are
    // scheduled for deletion. Deferred deletes run before the order taker and context go, so no
    // window still exists that uses them.
    void cleanup()
    {
        for (Form *f : Form::forms())
            f->unload();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!qobject_cast<Form *>(w))
                w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_orderTaker.reset();
        m_context.reset();
    }

    // ---- Design state ----

    void designState()
    {
        // Not shown, so no activation has run: this is the state the window is built in.
        auto *w = new frmNewMessage;
        QCOMPARE(w->windowTitle(), QStringLiteral("Dorvane(tm) - New Message"));
        QVERIFY(!w->mnuSendNow->isEnabled());
        QVERIFY(!w->mnuSendLater->isEnabled());
        QCOMPARE(w->mnuSendNow->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(w->tabs->tabText(0), QStringLiteral("To:"));
        QCOMPARE(w->tabs->tabText(1), QStringLiteral("Groups"));
        QCOMPARE(w->tabs->currentIndex(), 0);
        QCOMPARE(w->lstEmployees->selectionMode(), QAbstractItemView::MultiSelection);
        QVERIFY(w->chkUrgent->font().bold());
        // Height() and Width() are in twips (see the heightTwips column below), not pixels.
        QCOMPARE(w->Height(), 5565);
        QCOMPARE(w->Width(), 4920);
        for (const auto &[control, rect] : designPlaces(w))
            QCOMPARE(control->geometry(), rect);
        for (const auto &[control, rect] : stripPlaces(w))
            QCOMPARE(control->geometry(), rect);
        for (int k = 0; k < 3; ++k) {
            QVERIFY(w->sendDisable[k]->isHidden());
            QVERIFY(w->laterDisable[k]->isHidden());
        }
        QVERIFY(!w->but(1)->isHidden());
        QVERIFY(w->tp(1)->isHidden());
        QVERIFY(!w->brannockLogo->isHidden());
        QVERIFY(w->brannockLogoBig->isHidden());
        // Loading alone reads no toolbar style; only an activation does.
        w->load();
        QCOMPARE(w->toolbarStyle, ToolbarStyle::Unset);
    }

    // Starts in the message text, then walks the focus chain once round. Only the listed controls
    // are recorded, each at its first appearance, so widgets in between do not matter but the
    // order of these does.
    void tabOrderStartsInTheText()
    {
        auto *w = shownWindow();
        QTRY_VERIFY(w->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->txtMessage));
        const QList<QWidget *> expected{
            w->txtMessage,       w->txtSubject,       w->txtName,       w->txtCompany,
            w->txtAccountNum,    w->txtPhoneNum,      w->txtExt,        w->txtFaxNum,
            w->chkManualFax,     w->chkUrgent,        w->chkMustReply,  w->chkTelephoned,
            w->chkCameToSeeYou,  w->chkWantsToSeeYou, w->chkPleaseCall, w->chkReturnedYourCall,
            w->chkWillCallAgain, w->lstEmployees};
        QList<QWidget *> seen;
        QWidget *at = w->txtMessage;
        do {
            if (expected.contains(at) && !seen.contains(at))
                seen.append(at);
            at = at->nextInFocusChain();
        } while (at != w->txtMessage);
        QCOMPARE(seen, expected);
    }

    // ---- Activation ----

    void activationFillsListsAndGroupSlots()
    {
        // The third column holds group digits: "X" means no group, "039" means groups 0, 3 and 9.
        writeBook({"Ann,10.0.0.1,X", "Bob,10.0.0.2,039", "Cid,10.0.0.3,0123456789"});
        writeGroups({"Sales", "Support", "Three"});
        auto *w = shownWindow();
        QCOMPARE(w->lstEmployees->count(), 3);
        QCOMPARE(w->lstEmployees->item(1)->text(), QStringLiteral("Bob"));
        QCOMPARE(w->employeeAddresses[2], QStringLiteral("10.0.0.3"));
        QCOMPARE(w->lstGroups->count(), 3);
        QCOMPARE(w->lstGroups->item(2)->text(), QStringLiteral("Three"));
        // Slot 0 is unused (-1). Slots 1 to 10 hold the person's group indexes and end at the
        // first -1. A person in no group has 10 in slot 1.
        const std::array<int, 11> none{-1, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        const std::array<int, 11> three{-1, 0, 3, 9, -1, -1, -1, -1, -1, -1, -1};
        const std::array<int, 11> all{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QCOMPARE(w->memberGroups[0], none);
        QCOMPARE(w->memberGroups[1], three);
        QCOMPARE(w->memberGroups[2], all);
        QCOMPARE(w->ownName, QStringLiteral("Me"));
        QCOMPARE(w->ownAddress, QStringLiteral("10.0.0.99"));
    }

    void damagedOrMissingFiles_data()
    {
        QTest::addColumn<bool>("bookExists");
        QTest::addColumn<QStringList>("book");
        QTest::addColumn<int>("listed");
        QTest::addColumn<QList<int>>("slotsOfFirst"); // slots 1.. until -1

        QStringList many;
        // 150 entries named P000 to P149; the window lists only the first 101.
        for (int i = 0; i < 150; ++i)
            many.append(QStringLiteral("P%1,10.0.1.%2,0").arg(i, 3, 10, QLatin1Char('0')).arg(i));
        QTest::newRow("missing book") << false << QStringList() << 0 << QList<int>();
        QTest::newRow("empty book") << true << QStringList() << 0 << QList<int>();
        // Characters that are not digits are skipped: "0a3" gives groups 0 and 3.
        QTest::newRow("non-digit group character")
            << true << QStringList{"Ann,10.0.0.1,0a3"} << 1 << QList<int>{0, 3};
        // Only the first ten digits count, giving 0 to 9.
        QTest::newRow("more than ten digits") << true << QStringList{"Ann,10.0.0.1,01234567890123"} << 1
                                              << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        // A line with a name only is listed with no group (10 in slot 1).
        QTest::newRow("short line") << true << QStringList{"Ann"} << 1 << QList<int>{10};
        QTest::newRow("more than 101 lines") << true << many << 101 << QList<int>{0};
    }
    void damagedOrMissingFiles()
    {
        QFETCH(bool, bookExists);
        QFETCH(QStringList, book);
        QFETCH(int, listed);
        QFETCH(QList<int>, slotsOfFirst);
        if (bookExists)
            writeBook(book);
        else
            QFile::remove(dir.filePath("employee.dat"));
        auto *w = shownWindow();
        QCOMPARE(w->lstEmployees->count(), listed);
        QCOMPARE(w->lstGroups->count(), 10);
        QVERIFY(!w->mnuSendNow->isEnabled());
        if (listed > 0) {
            QList<int> found;
            // Collects slots 1 to 10 up to the first -1, in the same form as the slotsOfFirst
            // column.
            for (int k = 1; k <= 10 && w->memberGroups[0][k] != -1; ++k)
                found.append(w->memberGroups[0][k]);
            QCOMPARE(found, slotsOfFirst);
        }
        // The 101st entry, P100, is the last one kept.
        if (listed == 101)
            QCOMPARE(w->employeeNames[100], QStringLiteral("P100"));
    }

    void missingSettingsAndGroupsStillWork()
    {
        QFile::remove(dir.filePath("yourdata.dat"));
        QFile::remove(dir.filePath("groups.dat"));
        auto *w = shownWindow();
        QCOMPARE(w->ownName, QString());
        QCOMPARE(w->lstEmployees->count(), 5);
        QCOMPARE(w->lstGroups->count(), 0);
        // The background used when the settings file is missing.
        QCOMPARE(windowPaint::backgroundOf(w->client), QColor(255, 176, 216));
        QCOMPARE(w->Height(), 5565);
    }

    void activationRereadsTheFiles()
    {
        auto *w = shownWindow();
        // Background " 255 " (red) and text colour " 16777215 " (white), written while the window
        // stays active.
        writeYourData("pictures only", "Renamed", "10.0.0.98", " 255 ", " 16777215 ");
        writeBook({"Zed,10.0.0.7,X"});
        writeGroups({"Only"});
        // Nothing changes before the next activation.
        QCOMPARE(w->ownName, QStringLiteral("Me"));
        QCOMPARE(w->lstEmployees->count(), 5);
        switchViaOtherForm(w);
        QCOMPARE(w->ownName, QStringLiteral("Renamed"));
        QCOMPARE(w->ownAddress, QStringLiteral("10.0.0.98"));
        QCOMPARE(w->lstEmployees->count(), 1);
        QCOMPARE(w->lstEmployees->item(0)->text(), QStringLiteral("Zed"));
        QCOMPARE(w->lstGroups->count(), 1);
        // Only activation through another program window, in switchViaOtherForm, read the new
        // files.
        QCOMPARE(windowPaint::backgroundOf(w->client), QColor(255, 0, 0));
        QCOMPARE(windowPaint::backgroundOf(w->tabs), QColor(255, 0, 0));
        QCOMPARE(w->nameLabel->palette().color(QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(w->chkUrgent->palette().color(QPalette::WindowText), QColor(255, 255, 255));
        QCOMPARE(w->extLabel->palette().color(QPalette::WindowText), QColor(255, 255, 255));
        // The text boxes keep their own colours.
        QVERIFY(w->txtSubject->palette().color(QPalette::Base) != QColor(255, 0, 0));
    }

    void switchingWindowsAndApplications()
    {
        auto *w = new frmNewMessage;
        // Filled the way Forward fills it, before the window is shown.
        w->setWindowTitle("Forward message from: Ann");
        w->txtSubject->setText("Fwd: Lunch");
        w->txtName->setText("Caller");
        w->chkPleaseCall->setChecked(true);
        w->txtMessage->setPlainText("see below\nthanks");
        w->show();
        QTRY_VERIFY(w->isActiveWindow());
        select(w->lstEmployees, {0});
        select(w->lstGroups, {1});

        // Another application: a window that is not one of the program's forms.
        auto *foreign = new QWidget;
        foreign->resize(100, 100);
        foreign->show();
        foreign->activateWindow();
        QTRY_VERIFY(foreign->isActiveWindow());
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        // Coming back from another application keeps the selection and the send commands.
        QCOMPARE(w->lstEmployees->selectedItems().size(), 1);
        QCOMPARE(w->lstGroups->selectedItems().size(), 1);
        QVERIFY(w->mnuSendNow->isEnabled());

        // Another window of the program: the lists are rebuilt with nothing chosen.
        switchViaOtherForm(w);
        QCOMPARE(w->lstEmployees->selectedItems().size(), 0);
        QCOMPARE(w->lstGroups->selectedItems().size(), 0);
        QVERIFY(!w->mnuSendNow->isEnabled());
        QVERIFY(!w->sendDisable[0]->isHidden());

        QCOMPARE(w->windowTitle(), QStringLiteral("Forward message from: Ann"));
        QCOMPARE(w->txtSubject->text(), QStringLiteral("Fwd: Lunch"));
        QCOMPARE(w->txtName->text(), QStringLiteral("Caller"));
        QVERIFY(w->chkPleaseCall->isChecked());
        // messageText() gives the text with CRLF line breaks.
        QCOMPARE(w->messageText(), QStringLiteral("see below\r\nthanks"));
    }

    // ---- Send commands follow the selection ----

    void sendCommandsFollowSelection_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("index");
        QTest::newRow("pictures only") << "pictures only" << 0;
        QTest::newRow("text only") << "text only" << 1;
        QTest::newRow("pictures and text") << "pictures and text" << 2;
    }
    void sendCommandsFollowSelection()
    {
        QFETCH(QString, style);
        QFETCH(int, index);
        writeYourData(style);
        auto *w = shownWindow();
        QCOMPARE(w->styleIndex, index);
        // True when both disabled looks of style k are shown, that is when the send commands of
        // that style look unusable.
        auto overlaysShown = [w](int k) {
            return !w->sendDisable[k]->isHidden() && !w->laterDisable[k]->isHidden();
        };
        for (int k = 0; k < 3; ++k)
            QCOMPARE(overlaysShown(k), k == index);
        QVERIFY(!w->mnuSendNow->isEnabled());

        w->lstGroups->item(3)->setSelected(true);
        QVERIFY(w->mnuSendNow->isEnabled());
        QVERIFY(w->mnuSendLater->isEnabled());
        QVERIFY(w->sendDisable[index]->isHidden());
        QVERIFY(w->laterDisable[index]->isHidden());

        // The employee is chosen before the group is let go, so the selection is never empty in
        // between and the commands stay enabled throughout.
        w->lstEmployees->item(1)->setSelected(true);
        w->lstGroups->item(3)->setSelected(false);
        QVERIFY(w->mnuSendNow->isEnabled());
        // Deselecting the last chosen item: back to the no-selection state.
        w->lstEmployees->item(1)->setSelected(false);
        QVERIFY(!w->mnuSendNow->isEnabled());
        QVERIFY(!w->mnuSendLater->isEnabled());
        QVERIFY(overlaysShown(index));
    }

    void ctrlSSendsOnlyWithASelection()
    {
        auto *w = shownWindow();
        QTRY_VERIFY(w->isActiveWindow());
        // With no recipient chosen, Ctrl+S hands nothing over and the window stays.
        QTest::keyClick(w->txtMessage, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(handOffs.isEmpty());
        QVERIFY(w->isVisible());
        // A real click on the first row chooses it.
        QListWidget *list = w->lstEmployees;
        // A click on the row's centre in the viewport, so the list's own mouse handling does the
        // choosing.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(list->selectedItems().size(), 1);
        QTest::keyClick(w->txtMessage, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(handOffs.size(), 1);
        // A successful send hides the window instead of unloading it.
        QVERIFY(!w->isVisible());
    }

    // Send Now hides the window; shown again ("Create a New Message..."), it runs its
    // activation: the address book is read again and no recipient is chosen, so Ctrl+S does
    // not send the same message again.
    void shownAgainAfterSendNowStartsOver()
    {
        auto *w = shownWindow();
        QTRY_VERIFY(w->isActiveWindow());
        select(w->lstEmployees, {0});
        w->mnuSendNow->trigger();
        QCOMPARE(handOffs.size(), 1);
        QVERIFY(!w->isVisible());
        writeBook({"Zed,10.0.0.7,X"});
        w->show();
        QVERIFY(w->isVisible());
        QCOMPARE(w->lstEmployees->count(), 1);
        QCOMPARE(w->lstEmployees->item(0)->text(), QStringLiteral("Zed"));
        QVERIFY(w->lstEmployees->selectedItems().isEmpty());
        QVERIFY(!w->mnuSendNow->isEnabled());
        // A second send would add a second order; the count stays at one.
        w->mnuSendNow->trigger(); // what Ctrl+S does
        QCOMPARE(handOffs.size(), 1);
    }

    // ---- Send Now ----

    void sendNow_data()
    {
        QTest::addColumn<QList<int>>("colleagues");
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("prefixed");
        QTest::addColumn<QString>("addresses");

        QTest::newRow("one colleague")
            << QList<int>{0} << QList<int>{} << "line1\nline2" << false << "10.0.0.1";
        // Two colleagues without any group still get the group prefix.
        QTest::newRow("two colleagues, no prefix matching")
            << QList<int>{0, 1} << QList<int>{} << "line1\nline2" << true << "10.0.0.1,10.0.0.12";
        QTest::newRow("one colleague and a group") << QList<int>{1} << QList<int>{0} << "line1\nline2" << true
                                                   << "10.0.0.12,10.0.0.1,10.0.0.3,10.0.0.5";
        QTest::newRow("a group only")
            << QList<int>{} << QList<int>{1} << "line1\nline2" << true << "10.0.0.3,10.0.0.4,10.0.0.5";
        QTest::newRow("colleague also in the chosen group")
            << QList<int>{0} << QList<int>{0} << "line1\nline2" << true << "10.0.0.1,10.0.0.3,10.0.0.5";
        QTest::newRow("two overlapping groups") << QList<int>{} << QList<int>{0, 1} << "line1\nline2" << true
                                                << "10.0.0.1,10.0.0.3,10.0.0.5,10.0.0.4";
        // Eve's tenth group digit is 9, so group index 9 finds her. A group with one member still
        // gets the prefix.
        QTest::newRow("member of all ten groups, found by the tenth")
            << QList<int>{} << QList<int>{9} << "line1\nline2" << true << "10.0.0.5";
        // The typed text already starts with the prefix, with LF breaks; after CRLF conversion it
        // matches the prefix, and no second one is added.
        QTest::newRow("prefix already there")
            << QList<int>{0, 1} << QList<int>{} << "GROUP MESSAGE:\n\nline1\nline2" << true
            << "10.0.0.1,10.0.0.12";
    }
    void sendNow()
    {
        QFETCH(QList<int>, colleagues);
        QFETCH(QList<int>, groups);
        QFETCH(QString, typed);
        QFETCH(bool, prefixed);
        QFETCH(QString, addresses);

        auto *w = shownWindow();
        fillFields(w);
        w->txtMessage->setPlainText(typed);
        select(w->lstEmployees, colleagues);
        select(w->lstGroups, groups);
        w->mnuSendNow->trigger();

        QCOMPARE(handOffs.size(), 1);
        const auto &h = handOffs.first();
        // The typed LF breaks go out as CRLF.
        const QString text = (prefixed ? prefix : QString()) + "line1\r\nline2";
        // The sender joins the message it is handed to the wire text the window always sent.
        QCOMPARE(payload::join(h.message), filledPayload(text));
        // Nineteen fields give eighteen separators, so no field has added or lost one.
        QCOMPARE(payload::join(h.message).count(S), 18);
        QCOMPARE(h.addresses, addresses.split(','));
        QCOMPARE(w->addressList, addresses.split(','));
        // The first address of the list, in the same order as the order's addresses.
        QCOMPARE(w->firstAddress, addresses.section(',', 0, 0));
        // The window waits hidden for the sender; the prefix stays in its text.
        QVERIFY(!w->isVisible());
        QVERIFY(w->isLoaded());
        QCOMPARE(w->messageText(), text);
        // The busy cursor, if any, is gone once the window has handed the order over.
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        // A recipient that cannot be reached gets the message back (an entry kept for it).
        QVERIFY(h.keepFailed);
    }

    void emptyFieldsGiveEmptyValues()
    {
        auto *w = shownWindow();
        select(w->lstEmployees, {4});
        w->mnuSendNow_Click();
        QCOMPARE(handOffs.size(), 1);
        // Eve is selected; only own name and address are filled. Urgent and must-reply are "0",
        // the seven boxes are empty, the seven flags are "0", and the text is empty after the last
        // separator.
        QCOMPARE(payload::join(handOffs[0].message), "Me" + S + "10.0.0.99" + S + "0" + S + "0" + S + S + S +
                                                         S + S + S + S + S + "0" + S + "0" + S + "0" + S +
                                                         "0" + S + "0" + S + "0" + S + "0" + S);
    }

    void textTravelsAsTyped_data()
    {
        QTest::addColumn<QString>("filled");
        QTest::addColumn<QString>("sent");
        // A lone CR and a lone LF each become CRLF; an existing CRLF stays as it is and is not
        // doubled.
        QTest::newRow("line breaks") << "a\nb\r\nc\rd"
                                     << "a\r\nb\r\nc\r\nd";
        QTest::newRow("empty lines kept") << "a\n\n\nb\n"
                                          << "a\r\n\r\n\r\nb\r\n";
        QTest::newRow("non-breaking blank and tab")
            << QStringLiteral("1\u00a0000\tx") << QStringLiteral("1\u00a0000\tx");
        // The text is the last field, so a separator inside it is sent and not refused.
        QTest::newRow("separator inside the text") << "a`~`b"
                                                   << "a`~`b";
    }
    void textTravelsAsTyped()
    {
        QFETCH(QString, filled);
        QFETCH(QString, sent);
        auto *w = shownWindow();
        w->txtMessage->setPlainText(filled);
        QCOMPARE(w->messageText(), sent);
        select(w->lstEmployees, {0});
        w->mnuSendNow_Click();
        QCOMPARE(handOffs.size(), 1);
        // Compared at the end of the payload, right after the last separator, so the text must
        // match in full.
        QVERIFY(payload::join(handOffs[0].message).endsWith(S + sent));
    }

    // A value that travels before the text and holds the separator (or ends with "`~", which the
    // separator after it completes) would reach the recipients scrambled: Send Now refuses it,
    // naming the field as the window shows it. Nothing is handed over and the window stays as it
    // was, without the group prefix; once the field is mended the message goes. The own name
    // and address come from the settings, a forwarded message's values from the message.
    void separatorInAFieldIsRefused_data()
    {
        QTest::addColumn<QString>("road"); // "typed", "forwarded" or "settings"
        QTest::addColumn<int>("field");    // the payload field's index
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("notice");
        // The notice for a box that holds the whole separator somewhere in its value.
        const auto holds = [](const QString &where) {
            return where + " holds \"`~`\", which cannot be sent. Remove it and try again.";
        };
        QTest::newRow("subject") << "typed" << 4 << "Price `~` list" << holds("The \"Subject\" box");
        QTest::newRow("caller's name") << "typed" << 5 << "`~`Carl" << holds("The \"Name\" box");
        QTest::newRow("company") << "typed" << 6 << "Acme`~`" << holds("The \"Company\" box");
        QTest::newRow("account") << "typed" << 7 << "A`~`17" << holds("The \"Account #\" box");
        QTest::newRow("phone") << "typed" << 8 << "555`~`0100" << holds("The \"Phone #\" box");
        QTest::newRow("extension") << "typed" << 9 << "`~`" << holds("The \"Ext.\" box");
        QTest::newRow("fax") << "typed" << 10 << "555 `~` 0101" << holds("The \"Fax #\" box");
        // Ending with "`~" is refused too, because the separator sent after the field would
        // complete it.
        QTest::newRow("subject ending with backtick tilde")
            << "typed" << 4 << "Price `~"
            << "The \"Subject\" box ends with \"`~\", which cannot be sent. Remove it and try again.";
        QTest::newRow("forwarded company")
            << "forwarded" << 6 << "Acme `~` Sons" << holds("The \"Company\" box");
        QTest::newRow("forwarded subject")
            << "forwarded" << 4 << "Price `~` list" << holds("The \"Subject\" box");
        // Own name and address come from the settings, so the notice asks for a change there.
        QTest::newRow("own name")
            << "settings" << 0 << "Ann`~`Lee"
            << "Your name in the settings"
               " holds \"`~`\", which cannot be sent. Change it in the settings and try again.";
        QTest::newRow("own address")
            << "settings" << 1 << "10.0.0.99`~`"
            << "Your IP address in the settings"
               " holds \"`~`\", which cannot be sent. Change it in the settings and try again.";
    }
    void separatorInAFieldIsRefused()
    {
        QFETCH(QString, road);
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, notice);
        if (road == "settings")
            writeYourData("pictures only", field == 0 ? value : QStringLiteral("Me"),
                          field == 1 ? value : QStringLiteral("10.0.0.99"));
        frmNewMessage *w = nullptr;
        if (road == "forwarded") {
            // Sample fields with one replaced, forwarded through the same path as the program
            // uses. The forwarded window is the single instance frmNewMessage::instance() returns.
            payload::Fields f;
            const QStringList sample = testSupport::sampleFields();
            std::copy(sample.begin(), sample.end(), f.begin());
            f[size_t(field)] = value;
            forwarding::forwardMessage(payload::fromFields(f));
            w = frmNewMessage::instance();
            QVERIFY(w->isVisible());
            // Forwarding puts "Fwd: " before the subject, so the box holds the value with it.
            if (field == 4)
                value = "Fwd: " + value;
        } else {
            w = shownWindow();
        }
        // Payload field index to the box that shows it. Fields 0 and 1 have no box.
        const QMap<int, QLineEdit *> boxes{{4, w->txtSubject},    {5, w->txtName},     {6, w->txtCompany},
                                           {7, w->txtAccountNum}, {8, w->txtPhoneNum}, {9, w->txtExt},
                                           {10, w->txtFaxNum}};
        if (road == "typed")
            boxes[field]->setText(value);
        w->txtMessage->setPlainText("hello");
        // Two colleagues, so a send that goes through gets the group prefix.
        select(w->lstEmployees, {0, 2});
        frmMessageBox::Mes(QString());
        w->mnuSendNow_Click();

        QVERIFY(handOffs.isEmpty());
        QVERIFY(w->isVisible());
        QCOMPARE(frmMessageBox::shownText(), notice);
        // The refused value is left in its box for the user to mend.
        if (boxes.contains(field))
            QCOMPARE(boxes[field]->text(), value);
        // No prefix yet: the separator check refuses before the prefix is added.
        QCOMPARE(w->messageText(), QStringLiteral("hello"));
        // A settings value cannot be mended in a box, so the case ends at the refusal.
        if (road == "settings")
            return;

        boxes[field]->setText("mended");
        w->mnuSendNow_Click();
        QCOMPARE(handOffs.size(), 1);
        QCOMPARE(payload::fields(handOffs[0].message)[size_t(field)], QStringLiteral("mended"));
        // The prefix appears once: the refused attempt left the text without it.
        QCOMPARE(handOffs[0].message.txtMessage, prefix + "hello");
    }

    // A forwarded or reopened message of any size is shown whole and at once: a long run with
    // nowhere to break a line wraps anywhere, every other text at word ends; the text goes out
    // as it came.
    void largeTextOpensAtOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrapsAnywhere");
        // Twenty characters repeated fifty times: 1000 characters of short words on each side of
        // the long run.
        const QString words = QStringLiteral("Budget walk at ten. ").repeated(50);
        const qsizetype limit = frmNewMessage::longestWordWrapped;
        // A run longer than longestWordWrapped switches the whole box to wrapping anywhere; a run
        // exactly at the limit keeps word wrapping.
        QTest::newRow("a line of a million characters") << QString(1000000, u'x') << true;
        QTest::newRow("a run one over the limit") << words + QString(limit + 1, u'x') + u' ' + words << true;
        QTest::newRow("a run at the limit") << words + QString(limit, u'x') + u' ' + words << false;
        QTest::newRow("joined by no-break spaces") << QStringLiteral("ab\u00a0").repeated(limit) << true;
        QTest::newRow("a million line breaks") << QString(1000000, u'\n') << false;
        // A thousand copies of the 1000-character word text: a million characters with short
        // words.
        QTest::newRow("a million characters of words") << words.repeated(1000) << false;
    }
    void largeTextOpensAtOnce()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrapsAnywhere);
        Message message;
        message.txtMessage = text;
        QElapsedTimer shown;
        shown.start();
        frmNewMessage *w = frmNewMessage::openWith(message);
        // Lets the document layout run before its size is read.
        QCoreApplication::processEvents();
        const QSizeF laidOut = w->txtMessage->document()->documentLayout()->documentSize();
        // A healthy run takes a second or two (under the sanitizers on a busy machine, a million
        // line breaks took a minute); the fault held the window for minutes.
        QVERIFY2(shown.elapsed() < 150000, qPrintable(QString::number(shown.elapsed())));
        QVERIFY(laidOut.height() > 0);
        QCOMPARE(w->txtMessage->wordWrapMode(),
                 wrapsAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Only LF becomes CRLF on the way out; everything else comes back as it went in.
        QCOMPARE(w->messageText(), QString(text).replace(u'\n', QStringLiteral("\r\n")));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("book");
        QTest::addColumn<QList<int>>("colleagues");
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("prefixed");

        // groups.dat still lists ten groups, so one can be chosen with an empty book. The prefix
        // is already in the text when the refusal comes.
        QTest::newRow("empty book, a group chosen") << QStringList() << QList<int>{} << QList<int>{0}
                                                    << "Goto settings to add employees to your list." << true;
        QTest::newRow("empty book, nothing chosen")
            << QStringList() << QList<int>{} << QList<int>{} << "Goto settings to add employees to your list."
            << false;
        QTest::newRow("nothing chosen") << standardBook << QList<int>{} << QList<int>{}
                                        << "You must select a person to send to!" << false;
        // Only Bob is in a group, and that is group 1; group 0 (Sales) has no members.
        QTest::newRow("group without members")
            << QStringList{"Ann,10.0.0.1,X", "Bob,10.0.0.2,1"} << QList<int>{} << QList<int>{0}
            << "There are no employees in that group!" << true;
    }
    void refusals()
    {
        QFETCH(QStringList, book);
        QFETCH(QList<int>, colleagues);
        QFETCH(QList<int>, groups);
        QFETCH(QString, notice);
        QFETCH(bool, prefixed);
        writeBook(book);
        auto *w = shownWindow();
        w->txtSubject->setText("kept");
        w->txtMessage->setPlainText("hello");
        select(w->lstEmployees, colleagues);
        select(w->lstGroups, groups);
        w->mnuSendNow_Click();

        QCOMPARE(frmMessageBox::shownText(), notice);
        QVERIFY(handOffs.isEmpty());
        QVERIFY(w->isVisible());
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(w->txtSubject->text(), QStringLiteral("kept"));
        // The text keeps the prefix if it was added before the refusal, that is when a group was
        // chosen.
        QCOMPARE(w->messageText(), (prefixed ? prefix : QString()) + "hello");
    }

    // An address-book entry without an address is left out of the recipients' addresses (the
    // list keeps its form: no empty place, no comma at either end) and reported by name as a
    // recipient whose setting is wrong; the window comes back so that the message is not lost.
    void entryWithoutAddress_data()
    {
        QTest::addColumn<QList<int>>("colleagues");
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QString>("addresses"); // empty: nothing is handed over
        // Eve has no address. Ann and Eve chosen give Ann's address alone, with no empty place or
        // trailing comma.
        QTest::newRow("after a colleague") << QList<int>{0, 1} << QList<int>{} << "10.0.0.1";
        QTest::newRow("before a colleague") << QList<int>{1, 2} << QList<int>{} << "10.0.0.2";
        // Eve alone leaves no address, so nothing is handed over, but the notice still names her.
        QTest::newRow("alone") << QList<int>{1} << QList<int>{} << "";
        // Sales has Ann and Eve as members; only Ann's address goes.
        QTest::newRow("member of the chosen group") << QList<int>{} << QList<int>{0} << "10.0.0.1";
        QTest::newRow("chosen and member") << QList<int>{1} << QList<int>{0} << "10.0.0.1";
    }
    void entryWithoutAddress()
    {
        QFETCH(QList<int>, colleagues);
        QFETCH(QList<int>, groups);
        QFETCH(QString, addresses);
        writeBook({"Ann,10.0.0.1,0", "Eve,,0", "Bob,10.0.0.2,X"});
        auto *w = shownWindow();
        w->txtMessage->setPlainText("hello");
        select(w->lstEmployees, colleagues);
        select(w->lstGroups, groups);
        w->mnuSendNow_Click();

        QCOMPARE(
            frmMessageBox::shownText(),
            QStringLiteral("Your setting for Eve are incorrect or their IP address is not on the network!"));
        if (addresses.isEmpty()) {
            QVERIFY(handOffs.isEmpty());
        } else {
            QCOMPARE(handOffs.size(), 1);
            QCOMPARE(handOffs[0].addresses, addresses.split(','));
            QCOMPARE(w->addressList, addresses.split(','));
        }
        // The window stays visible even when an order was handed over, unlike a plain send, so the
        // message is kept for another try.
        QVERIFY(w->isVisible());
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(w->messageText().endsWith("hello"));
    }

    void prefixNeverAddedTwice()
    {
        writeBook({"Ann,10.0.0.1,X", "Bob,10.0.0.2,1"});
        auto *w = shownWindow();
        w->txtMessage->setPlainText("hello");
        // Sales has no members in this book; the refusal leaves the prefix already in the text.
        select(w->lstGroups, {0}); // no members
        w->mnuSendNow_Click();
        QCOMPARE(frmMessageBox::shownText(), QStringLiteral("There are no employees in that group!"));
        QVERIFY(w->isVisible());
        // Group 0 stays chosen and group 1 is added, so Bob is the only address. The text still
        // starts with the prefix once.
        select(w->lstGroups, {1});
        w->mnuSendNow_Click();
        QCOMPARE(handOffs.size(), 1);
        QVERIFY(payload::join(handOffs[0].message).endsWith(S + prefix + "hello"));
        QCOMPARE(handOffs[0].addresses, QStringList{QStringLiteral("10.0.0.2")});
    }

    // ---- Layout and size ----

    void layoutNeverDrifts()
    {
        auto *w = shownWindow();
        auto checkPlaces = [w](int shift) {
            for (const auto &[control, rect] : designPlaces(w))
                QCOMPARE(control->geometry(), rect.translated(0, shift));
            for (const auto &[control, rect] : stripPlaces(w))
                QCOMPARE(control->geometry(), rect);
            // The toolbar frame grows and the line below it moves by the same shift as the
            // controls: at 11 the frame is 36 high and Line4 sits at y 38.
            QCOMPARE(w->Frame1->geometry(), QRect(0, 2, 489, 25 + shift));
            QCOMPARE(w->Line4->geometry(), QRect(0, 27 + shift, 465, 1));
        };
        for (int round = 0; round < 10; ++round) {
            writeYourData("pictures and text");
            w->Form_Activate();
            // Activating again in the same style changes no place, so ten rounds can catch a shift
            // that builds up.
            w->Form_Activate(); // a second activation in the same style moves nothing
            QVERIFY(w->isExpanded());
            QCOMPARE(w->Height(), 5753);
            checkPlaces(11);
            QVERIFY(!w->tp(1)->isHidden() && w->but(1)->isHidden() && w->text(1)->isHidden());
            QVERIFY(!w->brannockLogoBig->isHidden() && w->brannockLogo->isHidden());
            QVERIFY(!w->sendDisable[2]->isHidden());

            // Odd rounds use text only (index 1), even rounds pictures only (index 0), so every
            // change of style is tried both ways.
            writeYourData(round % 2 ? "text only" : "pictures only");
            w->Form_Activate();
            QVERIFY(!w->isExpanded());
            QCOMPARE(w->Height(), 5565);
            checkPlaces(0);
            QCOMPARE(w->text(1)->isHidden(), round % 2 == 0);
            QCOMPARE(w->but(1)->isHidden(), round % 2 == 1);
            QVERIFY(w->tp(1)->isHidden());
            QVERIFY(!w->brannockLogo->isHidden() && w->brannockLogoBig->isHidden());
            QVERIFY(!w->sendDisable[round % 2]->isHidden());
            QVERIFY(w->sendDisable[2]->isHidden());
        }
        // 318 pixels wide and 325 high below the menu bar in the compact layout.
        QCOMPARE(w->size(), QSize(318, w->menuBar->sizeHint().height() + 325));
        // A return to the compact layout from the compact layout, or a second shift, moves nothing.
        w->resizeForm();
        checkPlaces(0);
        w->toolbarShift();
        w->toolbarShift();
        checkPlaces(11);
        w->resizeForm();
        checkPlaces(0);
    }

    void hoverLookDoesNotChangeTheLayout()
    {
        writeYourData("pictures and text");
        auto *w = shownWindow();
        // Button 1 in its hover look while the window is activated again.
        w->tp(1)->hide();
        w->tpOver(1)->show();
        w->Form_Activate();
        QVERIFY(w->isExpanded());
        // 232 + 11 and 30 + 11: the expanded places, not a doubled shift.
        QCOMPARE(w->txtMessage->y(), 243);
        QCOMPARE(w->tabs->y(), 41);
        // Activation in the same style does not put the normal picture back over the hover look.
        QVERIFY(w->tp(1)->isHidden()); // no picture is changed in the same style
        QVERIFY(!w->sendDisable[2]->isHidden());
    }

    void minimisedActivationSizesOnRestore()
    {
        auto *w = shownWindow();
        const int menuHeight = w->menuBar->sizeHint().height();
        w->showMinimized();
        QTRY_VERIFY(w->windowState() & Qt::WindowMinimized);
        writeYourData("pictures and text");
        // The style changes while the window is minimised.
        w->Form_Activate();
        // The controls move at once; the window gets its height when it is restored.
        QVERIFY(w->isExpanded());
        QCOMPARE(w->txtMessage->y(), 243);
        // The height in twips is not changed until the window is restored.
        QCOMPARE(w->Height(), 5565);
        w->showNormal();
        // 13 pixels taller than the compact 325 once restored.
        QTRY_COMPARE(w->size(), QSize(318, menuHeight + 338));
        QCOMPARE(w->Height(), 5753);
    }

    void unknownStyleChangesNothing()
    {
        // The style text is matched case by case, so this is an unknown style and the default
        // index 0 is used.
        writeYourData("Pictures And Text");
        auto *w = shownWindow();
        QCOMPARE(w->styleIndex, 0);
        QVERIFY(!w->isExpanded());
        QVERIFY(!w->but(1)->isHidden());
        QVERIFY(!w->sendDisable[0]->isHidden());
        QCOMPARE(w->Height(), 5565);
        // An unknown style after the expanded layout keeps the layout and its height.
        writeYourData("pictures and text");
        w->Form_Activate();
        // An unknown style after the expanded one keeps index 2, the expanded places and the
        // taller height.
        writeYourData("garbage");
        w->Form_Activate();
        QVERIFY(w->isExpanded());
        QCOMPARE(w->styleIndex, 2);
        QCOMPARE(w->Height(), 5753);
        QCOMPARE(w->txtMessage->y(), 243);
    }

    void draggedBorderSnapsBack_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("heightTwips");
        QTest::addColumn<int>("clientHeight");
        QTest::newRow("compact") << "text only" << 5565 << 325;
        QTest::newRow("expanded") << "pictures and text" << 5753 << 338;
    }
    void draggedBorderSnapsBack()
    {
        QFETCH(QString, style);
        QFETCH(int, heightTwips);
        QFETCH(int, clientHeight);
        writeYourData(style);
        auto *w = shownWindow();
        const QSize designSize(318, w->menuBar->sizeHint().height() + clientHeight);
        QTRY_COMPARE(w->size(), designSize);
        // Dragged larger and smaller, the window goes back to the size of its layout each time.
        w->resize(500, 700);
        QTRY_COMPARE(w->size(), designSize);
        w->resize(200, 150);
        QTRY_COMPARE(w->size(), designSize);
        QCOMPARE(w->Height(), heightTwips);
        QCOMPARE(w->Width(), 4920);
        QCOMPARE(w->client->height(), clientHeight);

        // Minimised: nothing is set; restored: back to the size of the layout.
        w->showMinimized();
        QTRY_VERIFY(w->windowState() & Qt::WindowMinimized);
        w->showNormal();
        QTRY_COMPARE(w->size(), designSize);
    }
};

// Normal QTest main with a QApplication on the default platform, unlike the X-display test's
// DORVANE_TEST_ON_X_MAIN.
QTEST_MAIN(tst_frmNewMessage)
#include "tst_frmNewMessage.moc"
