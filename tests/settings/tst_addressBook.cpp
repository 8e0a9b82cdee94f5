/*
 * Tests the address book on disk and in memory: employee.dat holds one line per entry as a name,
 * an address and the digits of its groups (X for none), and groups.dat holds the ten group names,
 * both with CRLF line ends. The cases go from parsing and splitting single lines, through
 * case-blind sorting and the entry limit, to whole-file reads and writes that must round-trip byte
 * for byte, and to the notices for damaged files. init pins the default locale to US English and
 * cleanup restores the system one; the slots that hook the damage report unhook it through a scope
 * guard, so no test leaves state for the next.
 */
#include "common/senderBookCases.h"
#include "common/testSupport.h"
#include "platform/legacyText.h"
#include "settings/addressBook.h"
#include "settings/dataFileDamage.h"

#include <QDir>
#include <QLocale>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Takes 1-based group numbers, one more than the digits: group 1 is stored at index 0 and written
// as digit 0.
employeeRecord entry(const QString &name, const QString &address, std::initializer_list<int> groups = {})
{
    employeeRecord r;
    r.employeeName = name;
    r.employeeAddress = address;
    for (int k : groups)
        r.groups[k - 1] = true;
    return r;
}

QString file(const QTemporaryDir &dir, const char *name)
{
    return QDir(dir.path()).filePath(name);
}

// Fills group names from index 0 in order; names not given stay empty, like the unnamed groups in
// groups.dat.
GroupNames names(std::initializer_list<const char *> list)
{
    GroupNames out;
    int k = 0;
    for (const char *n : list)
        out[k++] = n;
    return out;
}
} // namespace

// Lets employeeRecord go into a test data column.
Q_DECLARE_METATYPE(employeeRecord)

class tst_addressBook : public QObject
{
    Q_OBJECT
private slots:
    // Pins the locale so sorting does not follow the machine's setting.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void savesTheBookSortedWithGroups()
    {
        QTemporaryDir dir;
        const QList<employeeRecord> book{entry("Ann", "10.0.0.5"), entry("bob", "10.0.0.2"),
                                         entry("Alice", "10.0.0.1", {1, 2})};
        // The book is given out of order with a lowercase name; the file comes out sorted without
        // regard to case: Alice, Ann, bob.
        QVERIFY(writeAddressBook(dir.path(), book, names({"Sales", "Support"})));
        QCOMPARE(testSupport::readAll(file(dir, "employee.dat")),
                 QByteArray("Alice,10.0.0.1,01\r\nAnn,10.0.0.5,X\r\nbob,10.0.0.2,X\r\n"));
        // groups.dat always has ten lines; the eight groups with no name are empty lines.
        QCOMPARE(testSupport::readAll(file(dir, "groups.dat")),
                 QByteArray("Sales\r\nSupport\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));

        // Read back: the file's order, names, addresses and memberships.
        const QList<employeeRecord> back = readEmployees(dir.path()).valueOr({});
        // Alice's "01" reads back as groups 1 and 2; X reads as no group.
        QCOMPARE(back, (QList<employeeRecord>{entry("Alice", "10.0.0.1", {1, 2}), entry("Ann", "10.0.0.5"),
                                              entry("bob", "10.0.0.2")}));
        bool exists = false;
        QCOMPARE(readGroups(dir.path(), &exists), names({"Sales", "Support"}));
        // exists reports that groups.dat was there; missingFiles checks the other way round.
        QVERIFY(exists);
    }

    void groupDigits_data()
    {
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QString>("digits");
        QTest::newRow("none") << QList<int>{} << "X";
        // Each group k is written as digit k − 1 in rising order, whatever order the groups were
        // set: groups 10 and 1 give "09", groups 4 and 1 give "03".
        QTest::newRow("1 and 10") << QList<int>{1, 10} << "09";
        QTest::newRow("1 and 4") << QList<int>{4, 1} << "03";
        QTest::newRow("2 only") << QList<int>{2} << "1";
        QTest::newRow("all") << QList<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1} << "0123456789";
    }
    void groupDigits()
    {
        QFETCH(QList<int>, groups);
        QFETCH(QString, digits);
        employeeRecord r = entry("n", "1.2.3.4");
        for (int k : groups)
            r.groups[k - 1] = true;
        QCOMPARE(r.groupDigits(), digits);
        QCOMPARE(r.line(), "n,1.2.3.4," + digits);
        // Parsing the written line must give the same record back.
        QCOMPARE(parseEmployeeRecord(r.line()), r);
    }

    void readsEveryLineByItself_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<employeeRecord>("record");
        QTest::newRow("plain") << "Alice,10.0.0.1,01" << entry("Alice", "10.0.0.1", {1, 2});
        // Blanks and tabs around each item are dropped.
        QTest::newRow("blanks around items") << "  bob , 10.0.0.2 ,\tX " << entry("bob", "10.0.0.2");
        QTest::newRow("quoted items")
            << "\"Carl Dee\",\"10.0.0.3\",\"9\"" << entry("Carl Dee", "10.0.0.3", {10});
        // Quotes come off only when they wrap a whole item; quotes inside a name stay.
        QTest::newRow("inner quote kept") << "Dan \"D\" E,10.0.0.4,X" << entry("Dan \"D\" E", "10.0.0.4");
        // A line with no comma is all name, with an empty address and no groups.
        QTest::newRow("name only") << "garbage" << entry("garbage", "");
        QTest::newRow("no digits item") << "eve,10.0.0.5" << entry("eve", "10.0.0.5");
        QTest::newRow("empty digits") << "eve,10.0.0.5," << entry("eve", "10.0.0.5");
        // Letters among the digits are skipped: "0a3" still reads groups 1 and 4.
        QTest::newRow("digits mixed with letters") << "fay,10.0.0.6,0a3" << entry("fay", "10.0.0.6", {1, 4});
        // Digits may come in any order and more than once; "300" sets groups 4 and 1.
        QTest::newRow("digits out of order, twice") << "gus,10.0.0.7,300" << entry("gus", "10.0.0.7", {1, 4});
        // Items after the third are ignored, so only "2", group 3, counts.
        QTest::newRow("extra items ignored") << "hal,10.0.0.8,2,zz,1" << entry("hal", "10.0.0.8", {3});
        QTest::newRow("commas only") << ",," << entry("", "");
        // A lowercase x is no digit, so the entry simply has no groups.
        QTest::newRow("lowercase x is no digit") << "ivy,10.0.0.9,x" << entry("ivy", "10.0.0.9");
    }
    void readsEveryLineByItself()
    {
        QFETCH(QString, line);
        QFETCH(employeeRecord, record);
        QCOMPARE(parseEmployeeRecord(line), record);
    }

    void damagedLinesStayInTheirPlace()
    {
        QTemporaryDir dir;
        QVERIFY(testSupport::writeAll(
            file(dir, "employee.dat"),
            testSupport::crlfLines({"Alice,10.0.0.1,01", "garbage", "", "bob,10.0.0.2", "   ",
                                    "carl,10.0.0.3,X,\"extra\"", "dan,10.0.0.4,9"})));
        // The empty and the blank line are left out of the book, while "garbage" and the line with
        // an extra item still become records, in file order.
        const QList<employeeRecord> book = readEmployees(dir.path()).valueOr({});
        QCOMPARE(book, (QList<employeeRecord>{entry("Alice", "10.0.0.1", {1, 2}), entry("garbage", ""),
                                              entry("bob", "10.0.0.2"), entry("carl", "10.0.0.3"),
                                              entry("dan", "10.0.0.4", {10})}));
        // The whole-line readers see every line as it is.
        QCOMPARE(readEmployeeLines(dir.path()).valueOr({}).size(), 7);
    }

    // A line that is not blank and holds no entry (a name, an address and its groups) is
    // damaged; every form the writers and older files use is an entry.
    void damagedEmployeeLines_data()
    {
        // The expected values are 1-based line numbers of the damaged lines.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<int>>("damaged");
        QTest::newRow("entries in every form") << QStringList{"Alice,10.0.0.1,01",
                                                              "  bob , 10.0.0.2 ,\tX ",
                                                              "\"Carl Dee\",\"10.0.0.3\",\"9\"",
                                                              "",
                                                              "   ",
                                                              "hal,10.0.0.8,2,zz,1",
                                                              "eve,10.0.0.5,",
                                                              "Dan \"D\" E,10.0.0.4,X"}
                                               << QList<int>{};
        QTest::newRow("name only") << QStringList{"Alice,10.0.0.1,X", "garbage"} << QList<int>{2};
        QTest::newRow("no groups item") << QStringList{"", "eve,10.0.0.5"} << QList<int>{2};
        // The record parser accepts these, yet "x" and "0a3" are no digit string and count as
        // damaged; "0" is one.
        QTest::newRow("groups that are no digits")
            << QStringList{"ivy,10.0.0.9,x", "fay,10.0.0.6,0a3", "gus,10.0.0.7,0"} << QList<int>{1, 2};
        // Any control character, DEL (0x7f) and NUL included, marks a line as damaged wherever it
        // stands.
        QTest::newRow("control characters") << QStringList{QStringLiteral("a\u0001b,10.0.0.1,X"),
                                                           "c,10.0.0.2,X\x7f", QString(QChar(0)) + ",1,X"}
                                            << QList<int>{1, 2, 3};
    }
    void damagedEmployeeLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, damaged);
        QCOMPARE(::damagedEmployeeLines(lines), damaged);
    }

    // A damaged employee.dat or groups.dat is named once for each state of the file, however
    // often it is read, and stays byte for byte; a file changed since is named again, a sound
    // one never.
    void damagedFilesAreNamedOncePerState()
    {
        QStringList notices;
        // Every notice goes to this list instead of being shown; the guard unhooks the report
        // again however the test ends.
        dataFileDamage::setReport([&](const QString &notice) { notices << notice; });
        const auto stop = qScopeGuard([] { dataFileDamage::setReport(nullptr); });
        QTemporaryDir dir;
        // A fixed seed gives the same binary file on every run.
        QRandomGenerator random(20261216);
        // The file is as large as the program's data file limit and full of random bytes, so its
        // first line is damaged, as the notice below expects.
        QByteArray binary(int(legacy::dataFileLimit), Qt::Uninitialized);
        for (char &c : binary)
            c = char(random.bounded(256));
        QByteArray garbage;
        // A thousand text lines, far more than the ten group names groups.dat holds.
        for (int i = 0; i < 1000; ++i)
            garbage += "#" + QByteArray::number(i * 7919) + " ~~ zz\r\n";
        QVERIFY(testSupport::writeAll(file(dir, "employee.dat"), binary));
        QVERIFY(testSupport::writeAll(file(dir, "groups.dat"), garbage));
        // Three rounds of all three readers still give one notice per file, as neither file
        // changes.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(readEmployees(dir.path()).ok());
            QVERIFY(readEmployeeLines(dir.path()).ok());
            (void)readGroups(dir.path());
        }
        QCOMPARE(notices.size(), 2);
        QVERIFY2(notices[0].startsWith("The address book employee.dat is damaged: ") &&
                     notices[0].contains("of its lines, the first of them line 1, hold no entry"),
                 qPrintable(notices[0]));
        QVERIFY2(
            notices[1].startsWith("The group names file groups.dat is damaged: it holds 1000 lines where "
                                  "there are 10 group names."),
            qPrintable(notices[1]));
        // Reporting damage never rewrites the file.
        QVERIFY(testSupport::readAll(file(dir, "employee.dat")) == binary);
        QVERIFY(testSupport::readAll(file(dir, "groups.dat")) == garbage);

        // Another state of the damaged file is named again; a sound file says nothing.
        QVERIFY(testSupport::writeAll(file(dir, "employee.dat"), "Ann,10.0.0.5,X\r\nnot an entry\r\n"));
        QVERIFY(readEmployees(dir.path()).ok());
        QVERIFY(readEmployees(dir.path()).ok());
        // The changed file is a new state: two reads of it add one notice, not two.
        QCOMPARE(notices.size(), 3);
        QVERIFY2(notices[2].contains("damaged: line 2 holds no entry"), qPrintable(notices[2]));
        QVERIFY(testSupport::writeAll(file(dir, "employee.dat"), "Ann,10.0.0.5,X\r\n"));
        // Both files are sound now; three lines, one of them empty, are no damage to groups.dat.
        QVERIFY(testSupport::writeAll(file(dir, "groups.dat"), testSupport::crlfLines({"Sales", "", "Ops"})));
        QVERIFY(readEmployees(dir.path()).ok());
        QCOMPARE(readGroups(dir.path())[2], QStringLiteral("Ops"));
        // Sound files add no notice.
        QCOMPARE(notices.size(), 3);
    }

    void groupsDamage_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("damage");
        QTest::newRow("ten names and blank lines after them")
            << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "", "  "} << QString();
        // Fewer than ten lines, quotes and text after a comma are all accepted.
        QTest::newRow("fewer names, quoted") << QStringList{"\"Sales\"", "Ops,extra"} << QString();
        QTest::newRow("eleven lines with text")
            << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}
            << "it holds 11 lines where there are 10 group names";
        QTest::newRow("a control character") << QStringList{"Sales", QStringLiteral("O\u0002ps")}
                                             << "line 2 holds characters that no group name has";
    }
    void groupsDamage()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, damage);
        QCOMPARE(::groupsDamage(lines), damage);
    }

    // At start-up every data file is looked at: each damaged one is named once, and nothing is
    // written, a missing file included.
    void checkingTheDataFilesWritesNothing()
    {
        QStringList notices;
        dataFileDamage::setReport([&](const QString &notice) { notices << notice; });
        const auto stop = qScopeGuard([] { dataFileDamage::setReport(nullptr); });
        QTemporaryDir dir;
        // With no data file present there is nothing to report, and the folder stays empty: a
        // missing file is not created.
        dataFileDamage::checkDataFiles(dir.path());
        QCOMPARE(notices, QStringList());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
        QVERIFY(testSupport::writeAll(file(dir, "employee.dat"), "garbage\r\n"));
        // Eleven lines of text, one more than there are group names.
        QVERIFY(testSupport::writeAll(file(dir, "groups.dat"), QByteArray("x\r\n").repeated(11)));
        QVERIFY(testSupport::writeAll(file(dir, "position.dat"), "NaN\r\n"));
        QVERIFY(testSupport::writeAll(file(dir, "yourdata.dat"), "Ann\r\n"));
        dataFileDamage::checkDataFiles(dir.path());
        // A second check of the same unchanged files names none of them again, so four notices in
        // all.
        dataFileDamage::checkDataFiles(dir.path());
        QCOMPARE(notices.size(), 4);
        for (const char *name : {"yourdata.dat", "employee.dat", "groups.dat", "position.dat"})
            QVERIFY2(notices.filter(QString::fromLatin1(name)).size() == 1, name);
        // The check leaves even the damaged position.dat as it was.
        QCOMPARE(testSupport::readAll(file(dir, "position.dat")), QByteArray("NaN\r\n"));
    }

    void splitsWholeLinesAtTheFirstTwoCommas_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("rest");
        QTest::newRow("record") << "Ann Lee,10.0.0.5,03"
                                << "Ann Lee"
                                << "10.0.0.5"
                                << "03";
        // Unlike the record parser, the splitter trims nothing; it cuts at the first two commas
        // and keeps the rest whole, later commas included.
        QTest::newRow("nothing trimmed") << " Ann , 10.0.0.5 ,X"
                                         << " Ann "
                                         << " 10.0.0.5 "
                                         << "X";
        QTest::newRow("more commas") << "a,b,c,d"
                                     << "a"
                                     << "b"
                                     << "c,d";
        QTest::newRow("one comma") << "a,b"
                                   << "a"
                                   << "b"
                                   << "";
        QTest::newRow("none") << "abc"
                              << "abc"
                              << ""
                              << "";
        // An empty line yields three empty fields.
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }
    void splitsWholeLinesAtTheFirstTwoCommas()
    {
        QFETCH(QString, line);
        const EmployeeLineFields f = splitEmployeeLine(line);
        QTEST(f.name, "name");
        QTEST(f.address, "address");
        QTEST(f.rest, "rest");
    }

    void fullBookRoundTripsByteForByte()
    {
        QTemporaryDir dir;
        QRandomGenerator random(20260904);
        QStringList lines;
        // maxEmployees entries, a full book; the names mix three cases of one word, so the sort
        // must ignore case to keep them in the order of their numbers' text.
        for (int i = 0; i < maxEmployees; ++i) {
            employeeRecord r;
            r.employeeName = QStringLiteral("%1 %2")
                                 .arg(i % 3 == 0   ? "user"
                                      : i % 3 == 1 ? "User"
                                                   : "USER")
                                 .arg(i);
            // Entry 73, for example, gets 10.0.1.73.
            r.employeeAddress = QStringLiteral("10.0.%1.%2").arg(i / 50).arg(i);
            for (int k = 0; k < groupCount; ++k)
                r.groups[k] = random.bounded(4) == 0;
            lines << r.line();
        }
        // The lines are put in the writer's own order, so a faithful read and rewrite must
        // reproduce the file exactly.
        sortEmployeeLines(lines);
        const QByteArray original = testSupport::crlfLines(lines);
        const QByteArray groups = testSupport::crlfLines({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
        QVERIFY(testSupport::writeAll(file(dir, "employee.dat"), original));
        QVERIFY(testSupport::writeAll(file(dir, "groups.dat"), groups));

        const QList<employeeRecord> book = readEmployees(dir.path()).valueOr({});
        QCOMPARE(book.size(), maxEmployees);
        QVERIFY(writeAddressBook(dir.path(), book, readGroups(dir.path())));
        // Any change in order, spacing or digits shows here.
        QCOMPARE(testSupport::readAll(file(dir, "employee.dat")), original);
        QCOMPARE(testSupport::readAll(file(dir, "groups.dat")), groups);
    }

    void aLongerFileLosesNothing()
    {
        // Only an edit outside the program makes a book past the limit; a rewrite keeps it all.
        QTemporaryDir dir;
        QStringList lines;
        // 150 entries, past the limit; the names are zero-padded, n000 to n149, so their text
        // order is their number order and sorting leaves the file as it is.
        for (int i = 0; i < 150; ++i)
            lines << QStringLiteral("n%1,10.1.0.%2,X").arg(i, 3, 10, QChar('0')).arg(i);
        QVERIFY(testSupport::writeAll(file(dir, "employee.dat"), testSupport::crlfLines(lines)));
        const QList<employeeRecord> book = readEmployees(dir.path()).valueOr({});
        QCOMPARE(book.size(), 150);
        QVERIFY(writeAddressBook(dir.path(), book, GroupNames{}));
        QCOMPARE(testSupport::readAll(file(dir, "employee.dat")), testSupport::crlfLines(lines));
        // The last entry, far past the limit, is still found by its address.
        QCOMPARE(employeeNameFor(book, "10.1.0.149"), QStringLiteral("n149"));
    }

    void theHundredAndSecondEntryIsRefused()
    {
        QList<employeeRecord> book;
        for (int i = 0; i < maxEmployees; ++i)
            QCOMPARE(addEmployee(book, entry(QString::number(i), "10.0.0.1")), AddResult::Added);
        const QList<employeeRecord> full = book;
        // One entry more is refused and the list is left untouched.
        QCOMPARE(addEmployee(book, entry("one too many", "10.0.0.2")), AddResult::BookFull);
        QCOMPARE(book, full);
        // The notice names the limit of 101 entries.
        QVERIFY(addressBookFullNotice().contains("101"));

        QStringList lines;
        for (int i = 0; i < maxEmployees - 1; ++i)
            lines << QStringLiteral("n%1,10.0.0.%1,X").arg(i, 3, 10, QChar('0'));
        // The new line goes into its sorted place and the list grows to the limit.
        QCOMPARE(addEmployeeLine(lines, "Mid,10.0.9.9,X"), AddResult::Added);
        QCOMPARE(lines.size(), maxEmployees);
        QCOMPARE(lines.indexOf("Mid,10.0.9.9,X"), 0); // "m" < "n" whatever the case
        const QStringList fullLines = lines;
        // At the limit even a line that would sort last is refused, and the lines stay as they
        // were.
        QCOMPARE(addEmployeeLine(lines, "zed,10.0.9.10,X"), AddResult::BookFull);
        QCOMPARE(lines, fullLines);
    }

    void addressOctets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("octet");
        QTest::newRow("0") << "0" << true;
        QTest::newRow("255") << "255" << true;
        // Up to three ASCII digits with any leading zeros, value 0 to 255; four digits fail even
        // when the value fits.
        QTest::newRow("leading zeros") << "007" << true;
        QTest::newRow("256") << "256" << false;
        QTest::newRow("four digits") << "0255" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letter") << "1a" << false;
        QTest::newRow("blank") << " 7" << false;
        // No blank or sign is allowed around the digits.
        QTest::newRow("sign") << "+7" << false;
        QTest::newRow("other digits") << QStringLiteral("\u0661") << false; // Arabic-Indic one
    }
    void addressOctets()
    {
        QFETCH(QString, text);
        QTEST(isAddressOctet(text), "octet");
    }

    void keepsSendersInStep_data()
    {
        QTest::addColumn<QStringList>("book");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("rename");
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("after");
        // The rows come from the common sender book cases.
        for (const testSupport::SenderBookCase &c : testSupport::senderBookCases())
            QTest::newRow(c.row) << c.before << c.name << c.address << c.rename << int(c.change) << c.after;
    }
    void keepsSendersInStep()
    {
        QFETCH(QStringList, book);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(bool, rename);
        QFETCH(int, change);
        QFETCH(QStringList, after);
        // The change is compared as an int because the data column stores it as one.
        QCOMPARE(int(keepSenderInBook(book, name, address, rename)), change);
        QCOMPARE(book, after);
    }

    void fullBookTakesNoSender()
    {
        QStringList lines;
        for (int i = 0; i < maxEmployees; ++i)
            lines << QStringLiteral("n%1,10.0.1.%2,X").arg(i, 3, 10, QChar('0')).arg(i);
        const QStringList full = lines;
        // Ann's address is new, so adding her would pass the limit and is refused.
        QCOMPARE(keepSenderInBook(lines, "Ann", "10.0.0.1", true), SenderChange::BookFull);
        QCOMPARE(lines, full);
        // Renaming adds nothing, so a full book still takes the new name.
        QCOMPARE(keepSenderInBook(lines, "Ann", "10.0.1.7", true), SenderChange::Renamed);
        QVERIFY(lines.contains("Ann,10.0.1.7,X"));
        QCOMPARE(lines.size(), maxEmployees);
    }

    // The limit counts entries: empty lines and lines of blanks only in employee.dat take no
    // place, and a sender or a found user still goes into a book of 100 entries that has them.
    void entriesNotLinesCountTowardTheLimit_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("emptyLines");
        QTest::addColumn<bool>("added");
        QTest::newRow("100 entries, one empty line") << 100 << QStringList{""} << true;
        QTest::newRow("100 entries, empty and blank lines")
            << 100 << QStringList{"", " ", "\t", "", "  \t "} << true;
        QTest::newRow("99 entries, 10 empty lines") << 99 << QStringList(10, QString()) << true;
        QTest::newRow("101 entries") << 101 << QStringList{} << false;
        QTest::newRow("101 entries, one empty line") << 101 << QStringList{""} << false;
    }
    void entriesNotLinesCountTowardTheLimit()
    {
        QFETCH(int, entries);
        QFETCH(QStringList, emptyLines);
        QFETCH(bool, added);
        QStringList book;
        for (int i = 0; i < entries; ++i)
            book << QStringLiteral("n%1,10.0.1.%2,X").arg(i, 3, 10, QChar('0')).arg(i);
        // Empty lines anywhere in the file, as an edit by hand leaves them.
        for (int i = 0; i < emptyLines.size(); ++i)
            book.insert((i * 37) % (book.size() + 1), emptyLines[i]);

        QStringList sender = book;
        // The rows put the limit at 101 entries: 100 take one more, 101 take none, whatever blank
        // lines there are.
        QCOMPARE(keepSenderInBook(sender, "Ann", "10.0.0.1", true),
                 added ? SenderChange::Added : SenderChange::BookFull);
        QStringList found = book;
        QCOMPARE(addEmployeeLine(found, "Ann,10.0.0.1,X"), added ? AddResult::Added : AddResult::BookFull);
        for (const QStringList &after : {sender, found}) {
            QCOMPARE(after.contains("Ann,10.0.0.1,X"), added);
            // One line more when added, none when refused; blank lines are neither dropped nor
            // counted.
            QCOMPARE(after.size(), book.size() + (added ? 1 : 0)); // the empty lines are kept
            for (const QString &line : emptyLines)
                QCOMPARE(after.count(line), book.count(line));
        }
        // Only when this add filled the book are further adds checked.
        if (added && entries + 1 == maxEmployees) {
            // The book is full now.
            QCOMPARE(keepSenderInBook(sender, "Bob", "10.0.0.2", true), SenderChange::BookFull);
            QCOMPARE(addEmployeeLine(found, "Bob,10.0.0.2,X"), AddResult::BookFull);
        }
    }

    void sortsWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en_US";
        QTest::newRow("C") << "C";
        // The order must come out the same under each of these default locales.
        QTest::newRow("German") << "de_DE";
    }
    void sortsWithoutRegardToCase()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        QStringList lines{"bob,10.0.0.2,X", "Alice,10.0.0.1,01", "ann,10.0.0.5,X", "BOB,10.0.0.3,X",
                          "Bob,10.0.0.2,X", "Anna,10.0.0.6,X",   "carl,10.0.0.7,X"};
        // Lines compare case-blind along the whole line: ann comes before Anna because the comma
        // after "ann" sorts before "a", and BOB after bob because its address ends in 3; Bob and
        // bob go capital B first.
        sortEmployeeLines(lines);
        // Equal without case: ordered by the exact text, so the order never depends on the input.
        QCOMPARE(lines,
                 (QStringList{"Alice,10.0.0.1,01", "ann,10.0.0.5,X", "Anna,10.0.0.6,X", "Bob,10.0.0.2,X",
                              "bob,10.0.0.2,X", "BOB,10.0.0.3,X", "carl,10.0.0.7,X"}));
        QStringList inserted;
        for (const char *line : {"carl,10.0.0.7,X", "bob,10.0.0.2,X", "Alice,10.0.0.1,01"})
            insertEmployeeLine(inserted, line);
        QCOMPARE(inserted, (QStringList{"Alice,10.0.0.1,01", "bob,10.0.0.2,X", "carl,10.0.0.7,X"}));
    }

    void peerTextCannotBreakTheFile()
    {
        QTemporaryDir dir;
        // The name, address and group names carry the file's separators, a comma and CR LF.
        const QList<employeeRecord> book{entry("Smith, John\r\nX", "10.0.0.1,9", {2}),
                                         entry("zed", "10.0.0.2")};
        QVERIFY(writeAddressBook(dir.path(), book, names({"Sales, East", "Line\r\nBreak"})));
        QCOMPARE(testSupport::readAll(file(dir, "employee.dat")),
                 QByteArray("Smith  John  X,10.0.0.1 9,1\r\nzed,10.0.0.2,X\r\n"));
        QCOMPARE(readGroups(dir.path())[0], QStringLiteral("Sales  East"));
        QCOMPARE(readGroups(dir.path())[1], QStringLiteral("Line  Break"));
        // The third name is empty as only two were given.
        QCOMPARE(readGroups(dir.path())[2], QString());
        // employeeLine applies the same replacement when it builds a line.
        QCOMPARE(employeeLine("Ann, Lee", "1.2.3.4", "X"), QStringLiteral("Ann  Lee,1.2.3.4,X"));
    }

    void missingFiles()
    {
        QTemporaryDir dir;
        const auto read = readEmployees(dir.path());
        // A missing employee.dat reads as a success with an empty book, unlike an unreadable one.
        QVERIFY(read && read->isEmpty());
        bool exists = true;
        // A missing groups.dat gives ten empty names and sets exists to false.
        QCOMPARE(readGroups(dir.path(), &exists), GroupNames{});
        QVERIFY(!exists);

        // groups.dat missing, employee.dat present: the whole book is there.
        QVERIFY(testSupport::writeAll(file(dir, "employee.dat"),
                                      testSupport::crlfLines({"Alice,10.0.0.1,0", "bob,10.0.0.2,X"})));
        const QList<employeeRecord> book = readEmployees(dir.path()).valueOr({});
        QCOMPARE(book.size(), 2);
        // Groups without names still keep their digits: Alice's "0" is written back.
        QVERIFY(writeAddressBook(dir.path(), book, readGroups(dir.path())));
        QCOMPARE(testSupport::readAll(file(dir, "employee.dat")),
                 QByteArray("Alice,10.0.0.1,0\r\nbob,10.0.0.2,X\r\n"));
        // Writing creates groups.dat anyway, as ten empty lines.
        QCOMPARE(testSupport::readAll(file(dir, "groups.dat")), QByteArray("\r\n").repeated(10));
    }

    void readsGroupLinesAsOneItem()
    {
        QTemporaryDir dir;
        QVERIFY(
            testSupport::writeAll(file(dir, "groups.dat"),
                                  testSupport::crlfLines({" Sales ", "\"Support\"", "Ops,extra", "Four"})));
        // Each line is one name: trimmed, quotes removed, and the text from a comma on dropped, so
        // "Ops,extra" gives Ops.
        QCOMPARE(readGroups(dir.path()), names({"Sales", "Support", "Ops", "Four"}));
    }

    void unreadableOrUnwritableFiles()
    {
        QTemporaryDir dir;
        // employee.dat that cannot be read (a folder stands in its place): not an empty book
        // that a save may write over.
        QVERIFY(QDir(dir.path()).mkdir("employee.dat"));
        // readEmployees fails here instead of returning an empty book.
        QVERIFY(!readEmployees(dir.path()));

        // employee.dat cannot be written: groups.dat is left as it was.
        const QByteArray oldGroups = testSupport::crlfLines({"Old"});
        QVERIFY(testSupport::writeAll(file(dir, "groups.dat"), oldGroups));
        // employee.dat is written first; when that fails the call returns the employee notice and
        // groups.dat is not touched.
        QCOMPARE(writeAddressBook(dir.path(), {entry("a", "1.2.3.4")}, names({"New"})).error(),
                 employeeWriteFailedNotice());
        QCOMPARE(testSupport::readAll(file(dir, "groups.dat")), oldGroups);

        // groups.dat cannot be written.
        QTemporaryDir other;
        QVERIFY(QDir(other.path()).mkdir("groups.dat"));
        QCOMPARE(writeAddressBook(other.path(), {entry("a", "1.2.3.4")}, names({"New"})).error(),
                 groupsWriteFailedNotice());
        // employee.dat was written before groups.dat failed, so the new book stays though the call
        // reports failure.
        QCOMPARE(testSupport::readAll(file(other, "employee.dat")), QByteArray("a,1.2.3.4,X\r\n"));
    }

    void wholeLineWritersKeepTheirLines()
    {
        QTemporaryDir dir;
        // Whole lines are written sorted, the empty line first, and a line that is no entry is
        // kept as it is.
        QVERIFY(writeEmployeeLines(dir.path(), {"bob,10.0.0.2,X", "", "Alice,10.0.0.1,01", "odd line"}));
        QCOMPARE(testSupport::readAll(file(dir, "employee.dat")),
                 QByteArray("\r\nAlice,10.0.0.1,01\r\nbob,10.0.0.2,X\r\nodd line\r\n"));
        QCOMPARE(readEmployeeLines(dir.path()).valueOr({}),
                 (QStringList{"", "Alice,10.0.0.1,01", "bob,10.0.0.2,X", "odd line"}));
    }

    void looksUpNamesByExactAddress()
    {
        const QList<employeeRecord> book{entry("ten", "10.0.0.10"), entry("first", "10.0.0.1"),
                                         entry("second", "10.0.0.1")};
        QCOMPARE(employeeNameFor(book, "10.0.0.1"), QStringLiteral("first"));
        QCOMPARE(employeeNameFor(book, "10.0.0.10"), QStringLiteral("ten"));
        QCOMPARE(employeeNameFor(book, "10.0.0.100"), QString());
        // An empty address finds nothing.
        QCOMPARE(employeeNameFor(book, ""), QString());
    }
};

// Creates only a QCoreApplication, as none of these tests uses widgets.
QTEST_GUILESS_MAIN(tst_addressBook)
#include "tst_addressBook.moc"
