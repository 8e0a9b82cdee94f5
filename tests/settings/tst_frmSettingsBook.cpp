// The settings window's address book and groups: the "Groups" and "Users" pages, the reload
// at every activation, "View All Groups" and what OK writes to employee.dat and groups.dat.
#include "app/frmServer.h"
#include "common/privateNetwork.h"
#include "common/serverHarness.h"
#include "common/settingsWindowSupport.h"
#include "common/testSupport.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "platform/wavePlayer.h"
#include "settings/addressBook.h"
#include "settings/frmGroups.h"
#include "settings/frmSettings.h"
#include "settings/yourData.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <functional>

using testSupport::messageBoxText;

namespace
{
// Hands every event of the objects it is installed on to a function.
class FunctionFilter : public QObject
{
public:
    // Keeps the function, which is then called for every event the filter sees.
    explicit FunctionFilter(std::function<void(QObject *, QEvent *)> function)
        : m_function(std::move(function))
    {
    }
    // The function only watches: returning false lets each event go on to its target as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        m_function(watched, event);
        return false;
    }

private:
    // Called with the watched object and the event, before the object itself gets the event.
    std::function<void(QObject *, QEvent *)> m_function;
};
} // namespace

// Each test runs in a fresh temporary directory with its own ProgramContext, built by init() and
// torn down by cleanup(). The files are prepared there first, and the settings window is then
// opened over them.
class tst_frmSettingsBook : public QObject
{
    Q_OBJECT

    testSupport::ScriptedDialogs dialogs;
    // Owned here: created in init() and deleted in cleanup(), so no test sees another test's
    // employee.dat or groups.dat.
    QTemporaryDir *m_dir = nullptr;
    std::unique_ptr<ProgramContext> m_context; // one per test

    QString dir() const { return m_dir->path(); }
    QString path(const QString &name) const { return QDir(dir()).filePath(name); }
    QByteArray file(const QString &name) const { return testSupport::readAll(path(name)); }
    // A missing or unreadable file reads as an empty list, because valueOr falls back to {}, so a
    // comparison fails instead of crashing.
    QStringList lines(const QString &name) const
    {
        QStringList out;
        out = legacy::readLines(path(name)).valueOr({});
        return out;
    }
    // Lines are written with CRLF endings, the same form the window writes back, so the byte
    // comparisons after OK can match the input exactly.
    void writeLines(const QString &name, const QStringList &content)
    {
        QVERIFY(testSupport::writeAll(path(name), testSupport::crlfLines(content)));
    }
    // Pads a groups.dat body to ten lines, one per group box; for example {"Sales"} becomes
    // "Sales" followed by nine empty strings. A list of ten or more comes back unchanged.
    static QStringList groupLines(const QStringList &named)
    {
        QStringList out = named;
        while (out.size() < 10)
            out.append(QString());
        return out;
    }

    // The window as "Settings..." opens it with yourdata.dat present and no password.
    frmSettings *openSaved()
    {
        // QVERIFY returns from the function it sits in, and openSaved returns a pointer, so the
        // check is wrapped in a lambda that returns void. yourdata.dat is created only when a test
        // has not written one already.
        if (!QFile::exists(path("yourdata.dat")))
            [&] {
                QVERIFY(saveYourData(dir(), yourData::firstSetupDefaults("Ann", "10.0.0.5", dir(), false)));
            }();
        // Set before load() so the window loads as it does when opened from "Settings...".
        testSupport::startupWindow()->startSettings = true;
        frmSettings *s = frmSettings::instance();
        s->load();
        // Turning to "Users" is what adds the own entry when the book is empty; see
        // missingEmployeesIsEmptyBook.
        s->tabs->setCurrentIndex(frmSettings::PageUsers);
        return s;
    }
    // groups.dat always gets ten lines, whatever number of names the test gives.
    frmSettings *openWithBook(const QStringList &employees, const QStringList &groups)
    {
        writeLines("employee.dat", employees);
        writeLines("groups.dat", groupLines(groups));
        return openSaved();
    }
    // Linear search by the shown text; -1 when no row has that name.
    static int rowOf(frmSettings *s, const QString &name)
    {
        for (int i = 0; i < s->lstEmployees->count(); ++i)
            if (s->lstEmployees->item(i)->text() == name)
                return i;
        return -1;
    }
    static void select(frmSettings *s, int row) { s->lstEmployees->setCurrentRow(row); }
    // The address boxes are indexed 1 to 4 and the octets 0 to 3, so octets needs four elements.
    // Each box is cleared first so the typed text replaces the old value instead of adding to it.
    static void typeAddress(frmSettings *s, const QStringList &octets)
    {
        for (int k = 1; k <= 4; ++k) {
            s->ip[k]->clear();
            QTest::keyClicks(s->ip[k], octets[k - 1]);
        }
    }
    // Goes through the same steps a user takes: New, name, address, ticks, Add. Group numbers run
    // from 1 to 10 and index chkGroup directly.
    static void addEntry(frmSettings *s, const QString &name, const QStringList &octets,
                         const QList<int> &groups)
    {
        s->cmdNew->click();
        QTest::keyClicks(s->txtName, name);
        typeAddress(s, octets);
        for (int k : groups)
            s->chkGroup[k]->setChecked(true);
        s->cmdAdd->click();
    }
    // A return to the window from another window of the program (the message box, say).
    void reactivate(frmSettings *s)
    {
        if (frmMessageBox *box = Form::existingSingle<frmMessageBox>()) {
            QTRY_VERIFY(box->isActiveWindow());
            box->cmdOk->click();
        }
        s->activateWindow();
        QTRY_VERIFY(s->isActiveWindow());
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(s));
    }

private slots:
    void initTestCase()
    {
        // "Search Network For Users" starts a search of the own range: it goes nowhere here.
        QString error;
        // The empty argument and the error text are passed straight on; on failure the reason is
        // shown with the failed check.
        QVERIFY2(testSupport::enterPrivateNetwork({}, &error), qPrintable(error));
    }
    // Deleted once, after every test has run.
    void cleanupTestCase() { delete frmServer::instance(); }
    void init()
    {
        // A fresh directory per test; isValid fails the test at once if it could not be created.
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        ProgramOptions options;
        options.mainDir = dir();
        // Matches the address of "Ann" in most of the books below, so the own entry and the stored
        // one agree.
        options.localIp = [] { return QStringLiteral("10.0.0.5"); };
        // A device name the player cannot open, so no sound plays during the tests.
        options.waveDevice = QStringLiteral("dorvane_no_such_device");
        options.dialogs = &dialogs;
        m_context = std::make_unique<ProgramContext>(options);
        // Answers scripted by an earlier test must not reach this one.
        dialogs.clear();
    }
    void cleanup()
    {
        // Forms are unloaded first, while the context and the directory they were opened with
        // still exist.
        testSupport::unloadAllForms();
        m_context.reset();
        delete m_dir;
        m_dir = nullptr;
    }

    // --- what OK writes ---------------------------------------------------------------------

    void okWritesSortedBook()
    {
        // Loaded with startSettings off and no yourdata.dat; it is switched on again before
        // showing the window.
        testSupport::startupWindow()->startSettings = false;
        frmSettings *s = frmSettings::instance();
        s->load();
        testSupport::startupWindow()->startSettings = true;
        s->show();
        QTest::keyClicks(s->txtYourName, "Ann");
        s->tabs->setCurrentIndex(frmSettings::PageGroups);
        QTest::keyClicks(s->txtGroup[1], "Sales");
        QTest::keyClicks(s->txtGroup[2], "Support");
        s->tabs->setCurrentIndex(frmSettings::PageUsers);
        // The single row is the own entry, added when the Users page is shown.
        QCOMPARE(s->lstEmployees->count(), 1);
        addEntry(s, "bob", {"10", "0", "0", "2"}, {});
        addEntry(s, "Alice", {"10", "0", "0", "1"}, {1, 2});
        QCOMPARE(s->lstEmployees->count(), 3);
        // The list keeps the order of adding, and only the file is sorted. Alice was ticked into
        // groups 1 and 2 and is written with the digits "01", one less than each group number,
        // while bob has no group and gets "X".
        QCOMPARE(s->lstEmployees->item(2)->text(), QStringLiteral("Alice")); // appended, not sorted
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(messageBoxText(), QString());
        QCOMPARE(file("employee.dat"),
                 QByteArray("Alice,10.0.0.1,01\r\nAnn,10.0.0.5,X\r\nbob,10.0.0.2,X\r\n"));
        // Two names and eight empty lines: groups.dat always holds ten lines.
        QCOMPARE(file("groups.dat"), QByteArray("Sales\r\nSupport\r\n") + QByteArray("\r\n").repeated(8));
    }

    // Each digit is a group number minus one, in rising order: groups 1 and 10 give "09", and
    // group 2 alone gives "1".
    void groupDigits_data()
    {
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QString>("digits");
        QTest::newRow("groups 1 and 10") << QList<int>{1, 10} << "09";
        QTest::newRow("no group") << QList<int>{} << "X";
        QTest::newRow("group 2") << QList<int>{2} << "1";
        QTest::newRow("all ten") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << "0123456789";
    }
    void groupDigits()
    {
        QFETCH(QList<int>, groups);
        QFETCH(QString, digits);
        // Bea's digit "4" means group 5, which the test unticks first so that only the row's
        // groups remain.
        frmSettings *s = openWithBook({"Bea,10.0.0.9,4"}, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
        select(s, 0);
        QVERIFY(s->chkGroup[5]->isChecked());
        s->chkGroup[5]->setChecked(false);
        for (int k : groups)
            s->chkGroup[k]->setChecked(true);
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(lines("employee.dat"), QStringList{"Bea,10.0.0.9," + digits});
    }

    // 101 entries are read and written back without any byte changing. The names are zero-padded
    // (User000 to User100), so the file order is already the sorted order.
    void fullBookRoundTrips()
    {
        QStringList book;
        for (int i = 0; i < 101; ++i) {
            QString digits;
            // Group g is included when bit g%7 of i is set and i+g is not a multiple of 3. For i =
            // 1: g = 0 gives bit 1 and remainder 1, so it is kept; g = 7 gives bit 0 of 1 and
            // remainder 2, so it is kept too. That makes "07".
            for (int g = 0; g < 10; ++g)
                if ((i >> (g % 7)) & 1 && (i + g) % 3)
                    digits += QString::number(g);
            book << QStringLiteral("User%1,10.0.%2.%3,%4")
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(i / 10)
                        .arg(i % 256)
                        .arg(digits.isEmpty() ? QStringLiteral("X") : digits);
        }
        const QStringList groups{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
        writeLines("employee.dat", book);
        writeLines("groups.dat", groups);
        const QByteArray employeesBefore = file("employee.dat");
        const QByteArray groupsBefore = file("groups.dat");
        frmSettings *s = openSaved();
        QCOMPARE(s->lstEmployees->count(), 101);
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(file("employee.dat"), employeesBefore);
        QCOMPARE(file("groups.dat"), groupsBefore);
    }

    // A book that lost its groups.dat still loads whole, and OK keeps every entry.
    void missingGroupsKeepsBook()
    {
        // Cy's "19" names groups 2 and 10, which have no names here, yet the digits come back as
        // they were.
        writeLines("employee.dat", {"Ann,10.0.0.5,X", "Bob,10.0.0.6,0", "Cy,10.0.0.7,19"});
        frmSettings *s = openSaved();
        QCOMPARE(s->lstEmployees->count(), 3);
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(lines("employee.dat"), (QStringList{"Ann,10.0.0.5,X", "Bob,10.0.0.6,0", "Cy,10.0.0.7,19"}));
        // A missing groups.dat is written as ten empty lines.
        QCOMPARE(lines("groups.dat"), groupLines({}));
    }

    void missingEmployeesIsEmptyBook()
    {
        writeLines("groups.dat", groupLines({"Sales"}));
        frmSettings *s = openSaved();
        QCOMPARE(messageBoxText(), QString());
        // Turning to "Users" with an empty book made the own entry its first row.
        QCOMPARE(s->lstEmployees->count(), 1);
        QCOMPARE(s->employeeAddresses.value(0), QStringLiteral("10.0.0.5"));
        QCOMPARE(s->txtGroup[1]->text(), QStringLiteral("Sales"));
    }

    // A 102nd entry is refused with a notice; nothing stored is lost.
    void fullBookRefusesAddition()
    {
        QStringList book;
        for (int i = 0; i < 101; ++i)
            book << QStringLiteral("U%1,10.0.0.%2,X").arg(i, 3, 10, QLatin1Char('0')).arg(i);
        frmSettings *s = openWithBook(book, {});
        s->cmdNew->click();
        QTest::keyClicks(s->txtName, "Extra");
        typeAddress(s, {"10", "1", "1", "1"});
        s->cmdAdd->click();
        QCOMPARE(messageBoxText(), addressBookFullNotice());
        QCOMPARE(s->lstEmployees->count(), 101);
        // The refusal does not leave new-entry mode. OK is disabled in that mode (see
        // newEntryModes), so Cancel New must come before OK.
        QVERIFY(s->cmdAdd->isEnabled()); // still in the new-entry mode
        s->cmdCancelNew->click();
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // The book was already in sorted order, so an unchanged file equals the input list.
        QCOMPARE(lines("employee.dat"), book);
    }

    // --- the "Groups" page -----------------------------------------------------------------

    void groupNameBoxes()
    {
        frmSettings *s = openSaved();
        // With no names saved, only box 1 takes input, and no tick box shows until a group has a
        // name.
        QVERIFY(s->txtGroup[1]->isEnabled() && !s->txtGroup[2]->isEnabled());
        QVERIFY(s->chkGroup[1]->isHidden());
        QTest::keyClicks(s->txtGroup[1], "Sa,les");
        // The comma is removed as the keys arrive, and the rest of the text is kept.
        QCOMPARE(s->txtGroup[1]->text(), QStringLiteral("Sales")); // the comma is refused
        // Naming a group enables the next box and shows that group's tick box; clearing the name
        // undoes both.
        QVERIFY(s->txtGroup[2]->isEnabled());
        QVERIFY(!s->chkGroup[1]->isHidden());
        s->txtGroup[1]->clear();
        QVERIFY(!s->txtGroup[2]->isEnabled());
        QVERIFY(s->chkGroup[1]->isHidden());
        QCOMPARE(messageBoxText(), QString());
        // A pasted comma is taken out too.
        s->txtGroup[1]->insert("North,South");
        QCOMPARE(s->txtGroup[1]->text(), QStringLiteral("NorthSouth"));
    }

    void groupsMustGoInOrder()
    {
        // Box 1 is cleared while box 2 still holds a name, which breaks the order.
        frmSettings *s = openWithBook({"Ann,10.0.0.5,X"}, {"Sales", "Support", "Other"});
        s->tabs->setCurrentIndex(frmSettings::PageGroups);
        s->txtGroup[1]->clear();
        QCOMPARE(messageBoxText(), QStringLiteral("Groups must go in order, from 1 to 10!"));
        // The refused box holds this text until the next activation.
        QCOMPARE(s->txtGroup[1]->text(), QStringLiteral("1"));
        QCOMPARE(s->txtGroup[2]->text(), QStringLiteral("Support"));
        // Back from the message box, the stored names come back.
        reactivate(s);
        // The reload on return from the message box takes the names from groups.dat again.
        QCOMPARE(s->txtGroup[1]->text(), QStringLiteral("Sales"));
    }

    void lastGroupBox()
    {
        // Ann's digit "9" puts her in group 10.
        frmSettings *s = openWithBook({"Ann,10.0.0.5,9"}, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
        // Box 10 has no later box, so clearing it breaks no order and no message is shown.
        s->txtGroup[10]->clear();
        QVERIFY(s->chkGroup[10]->isHidden());
        QVERIFY(!s->chkGroup[9]->isHidden());
        QVERIFY(s->txtGroup[10]->isEnabled());
        QCOMPARE(messageBoxText(), QString());
        // The members keep their membership while the group has no name ...
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(lines("employee.dat"), QStringList{"Ann,10.0.0.5,9"});
        // The tenth line of groups.dat is written empty while Ann keeps the digit 9.
        QCOMPARE(lines("groups.dat").value(9), QString());
    }

    // Every activation reloads the groups and the book from the files; reverting unsaved names
    // is no refusal.
    void activationReloads()
    {
        frmSettings *s = openWithBook({"Ann,10.0.0.5,X", "Bob,10.0.0.6,X"}, {"Sales"});
        // None of these edits are saved: two new names, Bob renamed and then deleted.
        s->txtGroup[2]->setText("New one");
        s->txtGroup[3]->setText("Another");
        select(s, 1);
        s->txtName->setText("Robert");
        s->cmdDelete->click();
        QCOMPARE(s->lstEmployees->count(), 1);
        frmSettings::instance()->tabs->setCurrentIndex(frmSettings::PageAddress);
        s->txtYourName->clear();
        // Switching pages with an empty name is refused, and the message box that opens takes
        // activation away from the window.
        s->tabs->setCurrentIndex(frmSettings::PageSounds); // refused: shows the message box
        QCOMPARE(messageBoxText(), QStringLiteral("You did not enter your name!"));
        reactivate(s);
        QCOMPARE(messageBoxText(), QString()); // the reload refused nothing
        QCOMPARE(s->txtGroup[1]->text(), QStringLiteral("Sales"));
        QCOMPARE(s->txtGroup[2]->text(), QString());
        QCOMPARE(s->txtGroup[3]->text(), QString());
        // Only box 2 is open, following the single stored name "Sales".
        QVERIFY(s->txtGroup[2]->isEnabled() && !s->txtGroup[3]->isEnabled());
        QVERIFY(!s->chkGroup[1]->isHidden() && s->chkGroup[2]->isHidden());
        QCOMPARE(s->lstEmployees->count(), 2);
        QCOMPARE(s->lstEmployees->item(1)->text(), QStringLiteral("Bob"));
        // The reload leaves no row selected.
        QCOMPARE(s->selectedRow(), -1);
    }

    // --- the "Users" page -------------------------------------------------------------------

    void selectingFillsEntry_data()
    {
        // The address is split at its dots into up to four boxes: parts beyond the fourth are
        // dropped, and missing parts leave their boxes empty.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("octets");
        QTest::newRow("four parts") << "10.1.2.3" << QStringList{"10", "1", "2", "3"};
        QTest::newRow("two parts") << "10.1" << QStringList{"10", "1", "", ""};
        QTest::newRow("five parts") << "1.2.3.4.5" << QStringList{"1", "2", "3", "4"};
        QTest::newRow("no dots") << "host" << QStringList{"host", "", "", ""};
        QTest::newRow("empty") << "" << QStringList{"", "", "", ""};
    }
    void selectingFillsEntry()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, octets);
        // The digits "14" put Zed in groups 2 and 5.
        frmSettings *s = openWithBook({"Zed," + address + ",14"}, {"A", "B", "C", "D", "E"});
        s->activateWindow();
        QTRY_VERIFY(s->isActiveWindow());
        s->lstEmployees->setFocus();
        select(s, 0);
        QCOMPARE(s->txtName->text(), QStringLiteral("Zed"));
        for (int k = 1; k <= 4; ++k) {
            QCOMPARE(s->ip[k]->text(), octets[k - 1]);
            QVERIFY(s->ip[k]->isEnabled());
        }
        for (int k = 1; k <= 10; ++k)
            QCOMPARE(s->chkGroup[k]->isChecked(), k == 2 || k == 5);
        QVERIFY(s->cmdDelete->isEnabled());
        // Selecting fills the fields without taking focus from the list.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->lstEmployees));
        // Even a malformed address such as "host" stays stored as it was; only an edit writes the
        // boxes back.
        QCOMPARE(s->employeeAddresses.value(0), address); // filling changed nothing
    }

    void liveEdits()
    {
        frmSettings *s = openWithBook({"Ann,10.0.0.5,X", "Bob,10.0.0.6,X", "Cy,10.0.0.7,X"}, {});
        select(s, 1);
        s->txtName->setText("Zack");
        // Name edits go straight into the list row and employeeNames, with no Add or OK.
        QCOMPARE(s->lstEmployees->item(1)->text(), QStringLiteral("Zack")); // in place
        QCOMPARE(s->employeeNames.value(1), QStringLiteral("Zack"));
        s->txtName->insert(",Jr"); // a pasted comma never reaches the book
        QCOMPARE(s->employeeNames.value(1), QStringLiteral("ZackJr"));
        s->activateWindow();
        QTRY_VERIFY(s->isActiveWindow());
        s->ip[1]->setFocus();
        s->ip[1]->clear();
        // The letter is dropped and the three digits fill the box, which moves the focus on to box
        // 2.
        QTest::keyClicks(s->ip[1], "1x92");
        QCOMPARE(s->ip[1]->text(), QStringLiteral("192")); // the letter is refused
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->ip[2]));
        // Each change to a box rebuilds the selected entry's address from all four boxes.
        QCOMPARE(s->employeeAddresses.value(1), QStringLiteral("192.0.0.6"));
        s->ip[4]->clear();
        QTest::keyClicks(s->ip[4], "256");
        // A value above 255 is held at 255.
        QCOMPARE(s->ip[4]->text(), QStringLiteral("255"));
        QCOMPARE(s->employeeAddresses.value(1), QStringLiteral("192.0.0.255"));
        s->ip[3]->setText("7a9"); // pasted
        QCOMPARE(s->ip[3]->text(), QStringLiteral("79"));
        QCOMPARE(s->employeeAddresses.value(1), QStringLiteral("192.0.79.255"));
        s->ip[2]->setText("007");
        // Leading zeros are stored as typed and not normalised.
        QCOMPARE(s->employeeAddresses.value(1), QStringLiteral("192.007.79.255"));
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // Sorting puts ZackJr last, after Cy.
        QCOMPARE(lines("employee.dat"),
                 (QStringList{"Ann,10.0.0.5,X", "Cy,10.0.0.7,X", "ZackJr,192.007.79.255,X"}));
    }

    // A part being retyped never reaches the book: the entry keeps its last valid address.
    void liveEditKeepsTheLastValidAddress()
    {
        frmSettings *s = openWithBook({"Ann,10.0.0.5,X", "Bob,10.0.0.6,X"}, {});
        select(s, 1);
        s->ip[2]->clear();
        // An empty box does not count as an address, so the stored address stays as it was.
        QCOMPARE(s->employeeAddresses.value(1), QStringLiteral("10.0.0.6"));
        s->ip[2]->setText("7");
        QCOMPARE(s->employeeAddresses.value(1), QStringLiteral("10.7.0.6"));
        s->ip[4]->clear();
        // Box 4 is left empty at OK, yet the file keeps 10.7.0.6.
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(lines("employee.dat"), (QStringList{"Ann,10.0.0.5,X", "Bob,10.7.0.6,X"}));
    }

    void newEntryModes()
    {
        frmSettings *s = openWithBook({"Ann,10.0.0.5,X", "Bob,10.0.0.6,1"}, {"A", "B"});
        select(s, 1);
        s->cmdNew->click();
        // New-entry mode allows only Add and Cancel New: the list, Delete, OK and Cancel are all
        // disabled until it ends.
        QVERIFY(!s->cmdNew->isEnabled() && s->cmdAdd->isEnabled() && s->cmdCancelNew->isEnabled());
        QVERIFY(!s->cmdDelete->isEnabled() && !s->lstEmployees->isEnabled());
        QVERIFY(!s->cmdOk->isEnabled() && !s->cmdCancel->isEnabled());
        QCOMPARE(s->selectedRow(), -1);
        QVERIFY(s->txtName->isEnabled() && s->txtName->text().isEmpty());
        QCOMPARE(s->focusWidget(), static_cast<QWidget *>(s->txtName));
        for (int k = 1; k <= 4; ++k)
            QVERIFY(s->ip[k]->isEnabled() && s->ip[k]->text().isEmpty());
        // Ticking in this mode changes no entry.
        s->chkGroup[1]->setChecked(true);
        // Bob is row 1; his stored group values are the ones loaded from "1", untouched by the
        // tick.
        QCOMPARE(s->employeeGroups[1][0], -1);
        QCOMPARE(s->employeeGroups[1][1], 1);
        s->cmdCancelNew->click();
        QVERIFY(s->cmdNew->isEnabled() && !s->cmdAdd->isEnabled() && !s->cmdCancelNew->isEnabled());
        QVERIFY(s->lstEmployees->isEnabled() && s->cmdOk->isEnabled() && s->cmdCancel->isEnabled());
        // Cancel New empties and disables the entry fields and restores the buttons.
        QVERIFY(!s->txtName->isEnabled() && !s->chkGroup[1]->isEnabled() && !s->chkGroup[1]->isChecked());
        QCOMPARE(s->lstEmployees->count(), 2);
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(lines("employee.dat"), (QStringList{"Ann,10.0.0.5,X", "Bob,10.0.0.6,1"}));
    }

    void addRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("octets");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "" << QStringList{"1", "2", "3", "4"} << "You did not enter a name!";
        // Any empty address box is refused, not only the first one.
        QTest::newRow("box 4 empty") << "Dan" << QStringList{"1", "2", "3", ""} << "Incorrect IP Address!";
    }
    void addRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, octets);
        QFETCH(QString, message);
        frmSettings *s = openWithBook({"Ann,10.0.0.5,X"}, {});
        s->cmdNew->click();
        s->txtName->setText(name);
        typeAddress(s, octets);
        s->cmdAdd->click();
        QCOMPARE(messageBoxText(), message);
        // After a refusal the window stays in new-entry mode, with the typed text kept for
        // correction.
        QVERIFY(s->cmdAdd->isEnabled() && !s->lstEmployees->isEnabled());
        QCOMPARE(s->txtName->text(), name);
        QCOMPARE(s->ip[3]->text(), octets[2]);
        QCOMPARE(s->lstEmployees->count(), 1);
    }

    void addAppendsWithGroups()
    {
        frmSettings *s = openWithBook({"Ann,10.0.0.5,X", "Zoe,10.0.0.9,X"}, {"A", "B", "C", "D", "E"});
        // Groups 2 and 5 are written as the digits "14".
        addEntry(s, "Bea", {"10", "0", "0", "7"}, {2, 5});
        QCOMPARE(s->lstEmployees->count(), 3);
        QCOMPARE(s->lstEmployees->item(2)->text(), QStringLiteral("Bea"));
        // After Add no row is selected and the entry fields are disabled.
        QCOMPARE(s->selectedRow(), -1);
        QVERIFY(s->cmdOk->isEnabled() && s->cmdCancel->isEnabled() && s->cmdNew->isEnabled());
        QVERIFY(!s->cmdDelete->isEnabled() && !s->txtName->isEnabled());
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // Bea was appended as the last row, but the file is sorted by name.
        QCOMPARE(lines("employee.dat"), (QStringList{"Ann,10.0.0.5,X", "Bea,10.0.0.7,14", "Zoe,10.0.0.9,X"}));
    }

    void deleteFirstOfThree()
    {
        frmSettings *s =
            openWithBook({"Ann,10.0.0.5,02", "Bob,10.0.0.6,1", "Cy,10.0.0.7,X"}, {"A", "B", "C"});
        select(s, 0);
        s->cmdDelete->click();
        QCOMPARE(s->lstEmployees->count(), 2);
        QCOMPARE(s->selectedRow(), -1);
        QVERIFY(!s->cmdDelete->isEnabled());
        QVERIFY(s->txtName->text().isEmpty() && !s->txtName->isEnabled());
        // Called directly because the button is disabled without a selection, and a disabled
        // button's click() does nothing.
        s->cmdDelete_Click(); // with no row selected: nothing
        QCOMPARE(s->lstEmployees->count(), 2);
        // The parallel lists shift down, so Bob is index 0 now.
        QCOMPARE(s->employeeNames, (QStringList{"Bob", "Cy"}));
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(lines("employee.dat"), (QStringList{"Bob,10.0.0.6,1", "Cy,10.0.0.7,X"}));
    }

    void membershipClicks_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("line");
        QTest::newRow("ticking group 2") << true << "Bob,10.0.0.6,01";
        QTest::newRow("unticking the only group") << false << "Bob,10.0.0.6,X";
    }
    void membershipClicks()
    {
        QFETCH(bool, tick);
        QFETCH(QString, line);
        // Bob's "0" is group 1 alone.
        frmSettings *s = openWithBook({"Bob,10.0.0.6,0"}, {"A", "B"});
        select(s, 0);
        if (tick)
            s->chkGroup[2]->setChecked(true);
        else
            s->chkGroup[1]->setChecked(false);
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // Ticking group 2 adds the digit 1. Unticking the only group leaves none, which is written
        // as "X".
        QCOMPARE(lines("employee.dat"), QStringList{line});
    }

    void viewAllGroups()
    {
        frmSettings *s = openWithBook(
            {"Ann,10.0.0.5,0", "bob,10.0.0.6,01", "Alice,10.0.0.1,1", "Zed,10.0.0.9,X"}, {"Sales"});
        // An unsaved name that "View All Groups" still writes out (see the groups.dat check
        // below).
        s->txtGroup[2]->setText("Support");
        select(s, 1);
        s->cmdViewGroups->click();
        // The view writes groups.dat first and then opens the viewer, so the name typed a moment
        // ago reaches the file.
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(lines("groups.dat"), groupLines({"Sales", "Support"}));
        frmGroups *viewer = Form::existingSingle<frmGroups>();
        QVERIFY(viewer && viewer->isVisible());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("User Groups"));
        // The lambda captures viewer by reference, so after viewer is reassigned below it reads
        // the new window.
        auto members = [&viewer](int k) {
            QStringList out;
            for (int i = 0; i < viewer->lstGroup[k]->count(); ++i)
                out << viewer->lstGroup[k]->item(i)->text();
            return out;
        };
        QCOMPARE(viewer->lblGroup[1]->text(), QStringLiteral("Sales"));
        QCOMPARE(members(1), (QStringList{"Ann", "bob"}));
        // Members are listed per group in sorted order, and Zed, with no group, appears in neither
        // list.
        QCOMPARE(members(2), (QStringList{"Alice", "bob"}));
        QVERIFY(viewer->lstGroup[1]->isEnabled() && viewer->lstGroup[2]->isEnabled());
        // The lists of unnamed groups are disabled.
        for (int k = 3; k <= 10; ++k)
            QVERIFY(!viewer->lstGroup[k]->isEnabled());
        // The entry fields are emptied; the selected entry itself is untouched.
        QVERIFY(s->txtName->text().isEmpty() && !s->txtName->isEnabled() && !s->cmdDelete->isEnabled());
        QVERIFY(!s->chkGroup[1]->isEnabled() && !s->chkGroup[1]->isChecked());
        QCOMPARE(s->employeeNames.value(1), QStringLiteral("bob"));
        QCOMPARE(s->employeeAddresses.value(1), QStringLiteral("10.0.0.6"));
        // Selection is cleared but the entry's data is untouched: bob is still in group 1 (digit
        // 0).
        QCOMPARE(s->employeeGroups[1][0], 0);
        // A second view shows each member once.
        s->cmdViewGroups->click();
        QVERIFY(testSupport::waitForAnswer(s));
        viewer = Form::existingSingle<frmGroups>();
        // The lists are rebuilt and not appended to, so a second view shows no duplicates.
        QCOMPARE(members(1), (QStringList{"Ann", "bob"}));
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // The written book is sorted, with bob after Alice and Ann.
        QCOMPARE(lines("employee.dat"),
                 (QStringList{"Alice,10.0.0.1,1", "Ann,10.0.0.5,0", "bob,10.0.0.6,01", "Zed,10.0.0.9,X"}));
    }

    // The viewer opens filled, at its full size (a window that grows after the window manager
    // placed it may grow off the screen), centred over the settings window and wholly on the
    // screen wherever that window stands.
    void viewAllGroupsOpensOnScreen_data()
    {
        // Each coordinate puts the settings window flush with the left or top edge (0) or the
        // right or bottom edge (1) of the available area.
        QTest::addColumn<QPoint>("corner"); // of the settings window: 0 or 1 for each side
        QTest::newRow("top left") << QPoint(0, 0);
        QTest::newRow("bottom left") << QPoint(0, 1);
        QTest::newRow("bottom right") << QPoint(1, 1);
    }
    void viewAllGroupsOpensOnScreen()
    {
        QFETCH(QPoint, corner);
        QStringList groups;
        // Long names make the viewer as large as it gets, so placement matters.
        for (int k = 1; k <= 10; ++k)
            groups << QStringLiteral("Group number %1 of the office").arg(k);
        frmSettings *s = openWithBook({"Ann,10.0.0.5,0123456789", "Bob,10.0.0.6,13579"}, groups);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() is left + width - 1, so the +1 makes the frame end exactly on the area's
        // edge.
        s->move(corner.x() ? area.right() + 1 - s->frameGeometry().width() : area.left(),
                corner.y() ? area.bottom() + 1 - s->frameGeometry().height() : area.top());

        // The size of the viewer at the moment it shows.
        QSize shownAt;
        // Installed on the application, the filter sees every object's events; only a frmGroups
        // being shown is recorded.
        auto watcher = [&shownAt](QObject *watched, QEvent *event) {
            if (event->type() == QEvent::Show && qobject_cast<frmGroups *>(watched))
                shownAt = static_cast<QWidget *>(watched)->size();
        };
        FunctionFilter filter(watcher);
        qApp->installEventFilter(&filter);
        s->cmdViewGroups->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // Removed before the stack-held filter goes out of scope.
        qApp->removeEventFilter(&filter);
        frmGroups *viewer = Form::existingSingle<frmGroups>();
        QVERIFY(viewer && viewer->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QTest::qWait(50); // any growth after the showing
        // A size recorded at Show that still matches after the wait means the viewer did not grow
        // after it appeared.
        QCOMPARE(shownAt, viewer->size());
        const QRect placed = viewer->frameGeometry();
        QVERIFY2(area.contains(placed), qPrintable(QStringLiteral("at %1,%2, %3 x %4")
                                                       .arg(placed.x())
                                                       .arg(placed.y())
                                                       .arg(placed.width())
                                                       .arg(placed.height())));
        // Over the settings window where the screen leaves room.
        QVERIFY(placed.intersects(s->frameGeometry()));
    }

    void searchNetworkKeepsSelectedEntry()
    {
        // Bob's "0" is group 1.
        frmSettings *s = openWithBook({"Ann,10.0.0.5,X", "Bob,10.0.0.6,0"}, {"A"});
        select(s, 1);
        // The search started here reaches nothing, because initTestCase entered a private network.
        s->cmdSearchNetwork->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // The search keeps the row selected but empties and disables its fields.
        QCOMPARE(s->selectedRow(), 1);
        QVERIFY(s->txtName->text().isEmpty() && !s->txtName->isEnabled());
        for (int k = 1; k <= 4; ++k)
            QVERIFY(s->ip[k]->text().isEmpty() && !s->ip[k]->isEnabled());
        QVERIFY(!s->chkGroup[1]->isChecked() && !s->chkGroup[1]->isEnabled());
        QCOMPARE(s->lstEmployees->item(1)->text(), QStringLiteral("Bob"));
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(lines("employee.dat"), (QStringList{"Ann,10.0.0.5,X", "Bob,10.0.0.6,0"}));
    }

    void unwritableBook()
    {
        frmSettings *s = openWithBook({"Ann,10.0.0.5,X"}, {});
        QVERIFY(QFile::remove(path("employee.dat")));
        // A directory with the file's name makes writing employee.dat fail.
        QVERIFY(QDir(dir()).mkdir("employee.dat"));
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QVERIFY(messageBoxText().contains("employee.dat"));
        // A failed write keeps the window open and not unloading, with the file named in the
        // message.
        QVERIFY(s->isVisible() && !s->isUnloading());
    }
};

// Creates the application and runs each private slot as a test, with init() and cleanup() around
// each one.
QTEST_MAIN(tst_frmSettingsBook)
#include "tst_frmSettingsBook.moc"
