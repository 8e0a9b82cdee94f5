// The message manager's list rules: file names, the subject rule, names from the address
// book, cutting texts to the column, the orders, and the rows of a folder and of the queue,
// from hand-written files.
#include "common/testSupport.h"
#include "folders/messageList.h"
#include "store/messageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace messageList;

Q_DECLARE_METATYPE(std::vector<int>)

namespace
{

// A stored message with the given subject (line 7) and text lines (from line 21).
QByteArray messageBytes(const QString &subject, const QStringList &text)
{
    QStringList lines{"Ann", "10.0.0.1", "9/4/2026", "10:30:15 AM", " 0 ", "0", subject};
    for (int i = 8; i <= 20; ++i)
        lines.append(i >= 14 ? QStringLiteral(" 0 ") : QStringLiteral("x%1").arg(i));
    return testSupport::crlfLines(lines + text);
}

// when is set through dateTimeOf from the same strings the row shows, so an empty or impossible
// date leaves the row undated, as the date order test expects.
Row datedRow(const QString &key, const QString &date, const QString &time)
{
    Row r;
    r.key = key;
    r.date = date;
    r.time = time;
    r.when = dateTimeOf(date, time);
    return r;
}

// Turns a display order, a list of indices into rows, into the rows' keys so a whole order
// compares as one string list; every index must lie inside rows.
QStringList keysInOrder(const std::vector<Row> &rows, const std::vector<int> &order)
{
    QStringList out;
    for (int i : order)
        out.append(rows[size_t(i)].key);
    return out;
}

const AddressBook book{{"Front Desk", "Bob", "Cid"}, {"10.0.0.5", "10.0.0.7", "10.0.0.9"}};

} // namespace

// QTest runs each *_data slot to fill a table, then runs the slot of the same name once per table
// row, reading the columns through QFETCH or QTEST.
class tst_messageList : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("addresses");
        QTest::newRow("two-digit year") << "9_4_98-10_30_15_AM-10.0.0.5.mes" << true << "9/4/98"
                                        << "10:30:15 AM"
                                        << "10.0.0.5";
        QTest::newRow("four-digit year") << "9_4_1998-1_05_00_PM-10.0.0.5.mes" << true << "9/4/1998"
                                         << "1:05:00 PM"
                                         << "10.0.0.5";
        QTest::newRow("two addresses")
            << "12_31_2026-11_59_59_PM-10.0.0.5_10.0.0.7.mes" << true << "12/31/2026"
            << "11:59:59 PM"
            << "10.0.0.5, 10.0.0.7";
        // Only the first two dashes divide the parts, so a dash inside the address part stays in
        // it.
        QTest::newRow("address with a dash") << "9_4_2026-10_30_15_AM-my-pc.mes" << true << "9/4/2026"
                                             << "10:30:15 AM"
                                             << "my-pc";
        // An empty address part is accepted as long as the dash before it is there.
        QTest::newRow("no address") << "9_4_2026-10_30_15_AM-.mes" << true << "9/4/2026"
                                    << "10:30:15 AM"
                                    << "";
        // Leading zeros are kept as written rather than dropped.
        QTest::newRow("digits as they stand") << "09_04_2026-07_03_09_AM-a.mes" << true << "09/04/2026"
                                              << "07:03:09 AM"
                                              << "a";
        // A rejected name gives no fields at all; the folder test shows such a file listed with
        // empty columns.
        QTest::newRow("put there by hand") << "notes.mes" << false << ""
                                           << ""
                                           << "";
        QTest::newRow("no time") << "9_4_2026-10.0.0.5.mes" << false << ""
                                 << ""
                                 << "";
        QTest::newRow("letters in the date") << "9_x_2026-10_30_15_AM-a.mes" << false << ""
                                             << ""
                                             << "";
        // The time must end in AM or PM; any other two letters reject the name.
        QTest::newRow("24-hour time") << "9_4_2026-10_30_15_XM-a.mes" << false << ""
                                      << ""
                                      << "";
        // Without the .mes ending the name is rejected, although the no-address row shows that the
        // rest of it would pass.
        QTest::newRow("nothing after the time") << "9_4_2026-10_30_15_AM-" << false << ""
                                                << ""
                                                << "";
        QTest::newRow("empty") << "" << false << ""
                               << ""
                               << "";
    }
    // parseFileName returns an empty optional for a rejected name, so the fields are compared only
    // when the name is accepted.
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, addresses);
        const auto f = parseFileName(name);
        QCOMPARE(f.has_value(), ok);
        if (ok)
            QCOMPARE(*f, (FileNameFields{date, time, addresses}));
    }

    void subjects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("subject");
        QTest::newRow("line 7") << messageBytes("Lunch order", {"Hi"}) << "Lunch order";
        QTest::newRow("line 7 empty: first text line")
            << messageBytes("", {"Call the bank", "soon"}) << "Call the bank";
        QTest::newRow("group message: line 23")
            << messageBytes("", {"GROUP MESSAGE:", "", "Meeting at three", "x"}) << "Meeting at three";
        // The marker is compared with its letter case, so this line counts as ordinary text and
        // becomes the subject.
        QTest::newRow("group prefix in other letter case is the subject")
            << messageBytes("", {"Group Message: hi", "", "Meeting"}) << "Group Message: hi";
        QTest::newRow("group message ending after line 22")
            << messageBytes("", {"GROUP MESSAGE:", ""}) << "(no subject)";
        QTest::newRow("group message ending after line 21")
            << messageBytes("", {"GROUP MESSAGE:"}) << "GROUP MESSAGE:";
        QTest::newRow("line 7 and line 21 empty") << messageBytes("", {"", "more"}) << "(no subject)";
        QTest::newRow("ends before line 21") << messageBytes("", {}).left(60) << "(no subject)";
        QTest::newRow("ends before line 7") << QByteArray("Ann\r\n10.0.0.1\r\n") << "(no subject)";
        QTest::newRow("empty file") << QByteArray() << "(no subject)";
        // A lone line feed does not end a line, so it stays inside the subject.
        QTest::newRow("a lone line feed stays in the line") << messageBytes("a\nb", {}) << "a\nb";
        QTest::newRow("markup is text") << messageBytes("<b>x</b>", {}) << "<b>x</b>";
    }
    void subjects()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, subject);
        QTemporaryDir dir;
        const QString path = dir.filePath("m.mes");
        QVERIFY(testSupport::writeAll(path, bytes));
        const auto lines = readFirstLines(path, listedLineCount);
        QVERIFY(lines);
        QCOMPARE(subjectOfFile(*lines), subject);
    }

    // Writes 5000 lines, each one to seven repeats of "line N ". Only the first listedLineCount
    // lines come back, equal to what was written.
    void firstLinesOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.mes");
        QStringList lines;
        for (int i = 1; i <= 5000; ++i)
            lines.append(QStringLiteral("line %1 ").repeated(i % 7 + 1));
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(lines)));
        const auto first = readFirstLines(path, listedLineCount);
        QVERIFY(first);
        QCOMPARE(*first, lines.mid(0, listedLineCount));
        // Fewer lines than asked: all of them, the last one without its line end too.
        QVERIFY(testSupport::writeAll(path, "a\r\nb\r\nc"));
        QCOMPARE(*readFirstLines(path, listedLineCount), (QStringList{"a", "b", "c"}));
        // A CR LF split by the reader's 4096-byte blocks ends one line, not two.
        const QByteArray longLine(4095, 'a');
        QVERIFY(testSupport::writeAll(path, longLine + "\r\nb\nc\r\r\n"));
        QCOMPARE(*readFirstLines(path, listedLineCount), (QStringList{QString(longLine), "b\nc", ""}));
        // A file that does not exist gives an empty result, not an empty list.
        QVERIFY(!readFirstLines(dir.filePath("missing.mes"), listedLineCount));
        // No regular file, or no line end within the longest message file: nothing is listed,
        // and the reader stops (a link to an endless device would otherwise be read forever).
        QVERIFY(QFile::link("/dev/zero", dir.filePath("zero.unr")));
        QVERIFY(!readFirstLines(dir.filePath("zero.unr"), listedLineCount));
        // A directory is refused the same way.
        QVERIFY(!readFirstLines(dir.path(), listedLineCount));
        // One byte over messageFile::fileLimit, all on one line, is refused.
        QVERIFY(testSupport::writeAll(path, QByteArray(messageFile::fileLimit + 1, 'a')));
        QVERIFY(!readFirstLines(path, listedLineCount));
    }

    // namesFor looks up each address in the book and joins the names it finds with ", " in address
    // order. Unknown addresses are left out, so none known gives an empty string.
    void names_data()
    {
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<QString>("names");
        QTest::newRow("one known") << "10.0.0.5"
                                   << "Front Desk";
        QTest::newRow("one unknown") << "10.0.0.6"
                                     << "";
        // The leading blank is not stripped, so this lone address no longer matches 10.0.0.5.
        QTest::newRow("one address is compared whole") << " 10.0.0.5"
                                                       << "";
        QTest::newRow("three, the second unknown") << "10.0.0.5, 10.0.0.8, 10.0.0.9"
                                                   << "Front Desk, Cid";
        // Addresses joined by a bare comma are split just as with ", ".
        QTest::newRow("queue form without blanks") << "10.0.0.7,10.0.0.5"
                                                   << "Bob, Front Desk";
        QTest::newRow("none known") << "10.0.0.1, 10.0.0.2"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void names()
    {
        QFETCH(QString, addresses);
        QFETCH(QString, names);
        QCOMPARE(namesFor(addresses, book), names);
    }

    void addressBookCopy()
    {
        QTemporaryDir dir;
        QStringList lines;
        for (int i = 0; i < 120; ++i)
            lines.append(
                QStringLiteral("Name %1,10.1.%2.%3,X").arg(i, 3, 10, QChar(u'0')).arg(i / 200).arg(i));
        QVERIFY(testSupport::writeAll(dir.filePath("employee.dat"), testSupport::crlfLines(lines)));
        const AddressBook read = readAddressBook(dir.path());
        // The book holds addressBookSlots entries whatever the file's length. Entry 100 is present
        // and entry 101 is not, so the copy stops after 101 entries.
        QCOMPARE(read.names.size(), addressBookSlots);
        QCOMPARE(read.names[75], "Name 075");
        QCOMPARE(read.addresses[100], "10.1.0.100");
        // Entry 75 is found like entry 0; entry 101 is not in the copy.
        QCOMPARE(namesFor("10.1.0.75", read), "Name 075");
        QCOMPARE(namesFor("10.1.0.0", read), "Name 000");
        QCOMPARE(namesFor("10.1.0.101", read), "");
        // A folder without the file gives an empty book rather than a failure.
        QCOMPARE(readAddressBook(dir.filePath("nowhere")).names.size(), 0);
    }

    // Each expected k equals innerWidth × 0.035 rounded to the nearest whole number, with halves
    // going to the even one: 640 gives 22.4 → 22, 600 gives 21, 100 gives 3.5 → 4 and 300 gives
    // 10.5 → 10.
    void truncation_data()
    {
        QTest::addColumn<int>("innerWidth");
        QTest::addColumn<int>("k");
        QTest::newRow("640") << 640 << 22;
        QTest::newRow("600") << 600 << 21;
        QTest::newRow("100: 3.5 goes to 4") << 100 << 4;
        QTest::newRow("300: 10.5 goes to 10") << 300 << 10;
        QTest::newRow("0") << 0 << 0;
    }
    // truncated(text, measured width, header width, k) keeps the text while its width is at most
    // the header width less 5. Otherwise it keeps the first k characters followed by "...".
    void truncation()
    {
        QFETCH(int, innerWidth);
        QFETCH(int, k);
        QCOMPARE(truncationLength(innerWidth), k);
        const QString text = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ");
        // Up to the header's width less 5 the text stays; one pixel more cuts it.
        QCOMPARE(truncated(text, 155, 160, k), text);
        QCOMPARE(truncated(text, 156, 160, k), text.left(k) + "...");
    }

    // truncateRows measures subject, names and addresses with the given function, each against its
    // own header width, and cuts them with the k of the inner width. Date and time are left as
    // they are here.
    void truncateRowsCutsThreeColumns()
    {
        std::vector<Row> rows(1);
        rows[0].subject = QStringLiteral("A subject much wider than its column");
        rows[0].names = QStringLiteral("Front Desk");
        rows[0].addresses = QStringLiteral("10.0.0.5, 10.0.0.7, 10.0.0.9, 10.0.0.11");
        rows[0].date = QStringLiteral("9/4/2026");
        rows[0].time = QStringLiteral("10:30:15 AM");
        // 6 pixels a character, headers 160 wide, inner width 640: k = 22.
        truncateRows(
            rows, [](const QString &t) { return int(t.size()) * 6; }, {160, 160, 160}, 640);
        // The 36-character subject measures 216 > 155, so 22 characters and "..." remain. The
        // 39-character address list is cut the same way, while "Front Desk" measures 60 and stays
        // whole.
        QCOMPARE(rows[0].subject, "A subject much wider t...");
        QCOMPARE(rows[0].names, "Front Desk");
        QCOMPARE(rows[0].addresses, "10.0.0.5, 10.0.0.7, 10...");
        // listLine joins subject, names and addresses with tabs, then a tab and the date and time
        // separated by a blank.
        QCOMPARE(listLine(rows[0]),
                 "A subject much wider t...\tFront Desk\t10.0.0.5, 10.0.0.7, 10...\t9/4/2026 10:30:15 AM");
    }

    // Text keys compare without letter case. Ties fall back to the rows' keys compared as text,
    // and descending reverses the whole ascending order, ties included.
    void textOrder_data()
    {
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("keys"); // the rows' keys are their numbers
        const int up = int(SortDirection::Ascending), down = int(SortDirection::Descending);
        QTest::newRow("letter case is ignored")
            << QStringList{"beta", "Alpha", "gamma", "ALPHA2"} << up << QStringList{"1", "3", "0", "2"};
        QTest::newRow("descending is the exact reverse")
            << QStringList{"beta", "Alpha", "gamma", "ALPHA2"} << down << QStringList{"2", "0", "3", "1"};
        // Eleven rows give a two-digit key that can tie with a one-digit one: rows 2 and 10 tie as
        // Report, and "10" sorts before "2".
        QStringList reports(11, QStringLiteral("x"));
        reports[2] = QStringLiteral("Report");
        reports[10] = QStringLiteral("report");
        QTest::newRow("equal texts: row numbers as text, 10 before 2")
            << reports << up << QStringList{"10", "2", "0", "1", "3", "4", "5", "6", "7", "8", "9"};
        QTest::newRow("equal texts descending")
            << reports << down << QStringList{"9", "8", "7", "6", "5", "4", "3", "1", "0", "2", "10"};
    }
    void textOrder()
    {
        QFETCH(QStringList, subjects);
        QFETCH(int, direction);
        QFETCH(QStringList, keys);
        std::vector<Row> rows;
        for (qsizetype i = 0; i < subjects.size(); ++i) {
            Row r;
            r.subject = subjects[i];
            r.key = QString::number(i);
            rows.push_back(r);
        }
        QCOMPARE(keysInOrder(rows, displayOrder(rows, SortKey::Subject, SortDirection(direction))), keys);
        // The name and address keys read their own columns.
        for (Row &r : rows)
            std::swap(r.subject, r.names);
        // After each swap only the sorted key's column holds the texts and the other columns are
        // empty. A key reading the wrong column would therefore see only ties and give the plain
        // key-text order.
        QCOMPARE(keysInOrder(rows, displayOrder(rows, SortKey::Name, SortDirection(direction))), keys);
        for (Row &r : rows)
            std::swap(r.names, r.addresses);
        QCOMPARE(keysInOrder(rows, displayOrder(rows, SortKey::Address, SortDirection(direction))), keys);
    }

    void dateOrder()
    {
        // "1/1/29" reads as 2029, so the row keyed 1929 is the newest. 12:00:00 PM is noon,
        // between 9 AM and 1 PM. 2/30/2026 is no date, so that row is undated like the empty one.
        const std::vector<Row> rows{
            datedRow("old", "9/4/98", "10:30:15 AM"),       datedRow("new", "9/4/2026", "1:00:00 PM"),
            datedRow("same1", "9/4/2026", "9:00:00 AM"),    datedRow("bad", "", ""),
            datedRow("same2", "9/4/2026", "9:00:00 AM"),    datedRow("noon", "9/4/2026", "12:00:00 PM"),
            datedRow("invalid", "2/30/2026", "9:00:00 AM"), datedRow("1929", "1/1/29", "1:00:00 AM"),
        };
        // "Ascending": newest first; of two in the same second the later row above; undated
        // rows count as later than every dated one; two-digit years are 1930-2029.
        QCOMPARE(keysInOrder(rows, displayOrder(rows, SortKey::Date, SortDirection::Ascending)),
                 (QStringList{"invalid", "bad", "1929", "new", "noon", "same2", "same1", "old"}));
        // Descending is the exact reverse of ascending, with the undated rows last.
        QCOMPARE(keysInOrder(rows, displayOrder(rows, SortKey::Date, SortDirection::Descending)),
                 (QStringList{"old", "same1", "same2", "noon", "new", "1929", "bad", "invalid"}));
        // No rows give an empty order.
        QVERIFY(displayOrder({}, SortKey::Date, SortDirection::Ascending).empty());
    }

    // Seven entries are made, but only the two regular, visible files ending in lower-case .mes
    // are listed. The .unr file, the hidden file, upper.MES, the directory folder.mes and the link
    // to a listed file are all left out.
    void folderRows()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("OldMessages/Sent");
        const QString sent = QStringLiteral("9_4_2026-10_30_15_AM-10.0.0.5_10.0.0.8_10.0.0.9.mes");
        QVERIFY(testSupport::writeAll(QDir(folder).filePath(sent), messageBytes("Lunch", {"Hi"})));
        QVERIFY(testSupport::writeAll(QDir(folder).filePath("9_4_2026-10_31_00_AM-10.0.0.7.unr"),
                                      messageBytes("Unread", {})));
        QVERIFY(testSupport::writeAll(QDir(folder).filePath("notes.mes"), "just a note\r\n"));
        QVERIFY(testSupport::writeAll(QDir(folder).filePath(".hidden.mes"), messageBytes("Hidden", {})));
        QVERIFY(testSupport::writeAll(QDir(folder).filePath("upper.MES"), messageBytes("Upper", {})));
        QVERIFY(QDir(folder).mkpath("folder.mes"));
        QVERIFY(QFile::link(QDir(folder).filePath(sent), QDir(folder).filePath("link.mes")));
        // The bytes are kept so the file can be compared after listing.
        const QByteArray before = testSupport::readAll(QDir(folder).filePath(sent));

        std::vector<Row> rows = readFolderRows(folder, book);
        // Sorting by key lets the two rows be checked by position whatever order readFolderRows
        // gives; "9_" sorts before "notes.mes".
        std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(listLine(rows[0]),
                 "Lunch\tFront Desk, Cid\t10.0.0.5, 10.0.0.8, 10.0.0.9\t9/4/2026 10:30:15 AM");
        QCOMPARE(rows[0].key, sent);
        // The name's date and time are read as UTC.
        QCOMPARE(rows[0].when, QDateTime(QDate(2026, 9, 4), QTime(10, 30, 15), Qt::UTC));
        // A file of another name is listed with empty fields.
        QCOMPARE(listLine(rows[1]), "(no subject)\t\t\t ");
        QCOMPARE(rows[1].key, "notes.mes");
        // notes.mes has a single line, hence "(no subject)". Its name does not parse, so the row
        // has no when, and its date and time column is a lone blank.
        QVERIFY(!rows[1].when);
        // Listing writes nothing.
        QCOMPARE(testSupport::readAll(QDir(folder).filePath(sent)), before);
        // A folder that does not exist lists nothing.
        QVERIFY(readFolderRows(dir.filePath("OldMessages/Gone"), book).empty());
    }

    void everyFileIsListed()
    {
        // More files than the 1001 rows the list once had.
        QTemporaryDir dir;
        const QByteArray bytes = messageBytes("Same", {});
        // File i is named for 1:MM:SS AM with minute i / 60 and second i % 60. All 1002 names
        // differ, and the last one, i = 1001, is 1:16:41 AM.
        for (int i = 0; i < 1002; ++i)
            QVERIFY(testSupport::writeAll(dir.filePath(QStringLiteral("1_1_2026-1_%1_%2_AM-10.0.0.5.mes")
                                                           .arg(i / 60, 2, 10, QChar(u'0'))
                                                           .arg(i % 60, 2, 10, QChar(u'0'))),
                                          bytes));
        const std::vector<Row> rows = readFolderRows(dir.path(), book);
        QCOMPARE(rows.size(), size_t(1002));
        // Each row exactly once in both orders, newest first.
        for (SortKey key : {SortKey::Date, SortKey::Subject}) {
            // Every file has the same subject, so the subject order rests on its tie-break alone
            // and must still cover every row.
            std::vector<int> order = displayOrder(rows, key, SortDirection::Ascending);
            QCOMPARE(order.size(), rows.size());
            // The newest file, i = 1001, heads the date order; the listed time shows the hour as
            // 1, with no leading zero.
            if (key == SortKey::Date)
                QCOMPARE(rows[size_t(order[0])].time, "1:16:41 AM");
            std::sort(order.begin(), order.end());
            for (size_t i = 0; i < order.size(); ++i)
                QCOMPARE(order[i], int(i));
        }
    }

    // Received is the OldMessages folder itself. Any other name becomes a subfolder of that name
    // with its letter case kept, so "sent" is not taken for Sent.
    void folderPaths()
    {
        const QString m = QStringLiteral("/p");
        QCOMPARE(folderPath(m, "Received"), "/p/OldMessages");
        QCOMPARE(folderPath(m, "Sent"), "/p/OldMessages/Sent");
        QCOMPARE(folderPath(m, "Trash"), "/p/OldMessages/Trash");
        QCOMPARE(folderPath(m, "sent"), "/p/OldMessages/sent");
        QCOMPARE(folderPath(m, "Clients"), "/p/OldMessages/Clients");
    }

    void queue_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines"); // list lines in file order
        // Each entry lies between these two marker lines, and lines outside a pair belong to no
        // entry.
        const QString start = QStringLiteral("`~`NewMessageDate`~`"),
                      end = QStringLiteral("`~`EndMessage`~`");
        auto entry = [&](const QString &schedule, const QString &recipients, const QString &subject,
                         const QStringList &text) {
            QStringList l{start, schedule, recipients, " 1 ", " 0 ", subject};
            for (int i = 7; i <= 19; ++i)
                l.append(i >= 13 ? QStringLiteral(" 0 ") : QString());
            return l + text + QStringList{end};
        };
        // The address column shows the recipients line without its leading comma and with no
        // blanks added, while the names are joined with ", ". The schedule's two-digit year 26 is
        // shown as 2026.
        QTest::newRow("two entries")
            << testSupport::crlfLines(entry("9/4/2026,9:05:00 AM", ",10.0.0.5,10.0.0.7", "Lunch", {"Hi"}) +
                                      entry("12/31/26,1:30:00 PM", ",10.0.0.9", "", {"Call the bank"}))
            << QStringList{"Lunch\tFront Desk, Bob\t10.0.0.5,10.0.0.7\t9/4/2026 9:05:00 AM",
                           "Call the bank\tCid\t10.0.0.9\t12/31/2026 1:30:00 PM"};
        // An empty subject falls back to the first text line, or two lines further on when that
        // line is GROUP MESSAGE:. An empty text line gives "(no subject)".
        QTest::newRow("group text, empty text")
            << testSupport::crlfLines(
                   entry("9/4/1998,9:05:00 AM", ",10.0.0.5", "", {"GROUP MESSAGE:", "", "Call the bank"}) +
                   entry("9/4/2026,9:05:00 PM", ",10.0.0.6", "", {""}))
            << QStringList{"Call the bank\tFront Desk\t10.0.0.5\t9/4/1998 9:05:00 AM",
                           "(no subject)\t\t10.0.0.6\t9/4/2026 9:05:00 PM"};
        // The subject fallback reads only lines of its own entry.
        QTest::newRow("group prefix as the only text line")
            << testSupport::crlfLines(entry("9/4/2026,9:05:00 AM", ",10.0.0.5", "", {"GROUP MESSAGE:"}) +
                                      entry("9/4/2026,9:06:00 AM", ",10.0.0.7", "Next", {"x"}))
            << QStringList{"GROUP MESSAGE:\tFront Desk\t10.0.0.5\t9/4/2026 9:05:00 AM",
                           "Next\tBob\t10.0.0.7\t9/4/2026 9:06:00 AM"};
        // This seven-line entry lacks the filler and text lines and is not listed, while the entry
        // after it still is.
        QStringList shortEntry{start, "9/4/2026,9:05:00 AM", ",10.0.0.5", " 0 ", " 0 ", "", end};
        QTest::newRow("entry without its field and text lines")
            << testSupport::crlfLines(shortEntry + entry("9/4/2026,9:06:00 AM", ",10.0.0.7", "Next", {"x"}))
            << QStringList{"Next\tBob\t10.0.0.7\t9/4/2026 9:06:00 AM"};
        // The stray line before any marker is skipped. The "soon" schedule does not parse, so its
        // row is listed with an empty date and time. An entry interrupted by the next start marker
        // is dropped, and so is one left without an end marker at the end of the file.
        QTest::newRow("damaged schedule, entry cut short, stray lines")
            << testSupport::crlfLines(QStringList{"stray"} + entry("soon", ",10.0.0.5", "A", {"t"}) +
                                      QStringList{start, "9/4/2026,9:05:00 AM", ",10.0.0.7"} +
                                      entry("9/4/2026,9:06:00 AM", ",10.0.0.9", "C", {"t"}) +
                                      QStringList{start, "9/4/2026,9:07:00 AM"})
            << QStringList{"A\tFront Desk\t10.0.0.5\t ", "C\tCid\t10.0.0.9\t9/4/2026 9:06:00 AM"};
        // An empty file gives no rows.
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void queue()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        // queueFile::parse splits the bytes into entries, and queueRows turns them into rows with
        // names from the same book.
        const std::vector<Row> rows = queueRows(queueFile::parse(bytes).entries, book);
        QStringList shown;
        for (size_t i = 0; i < rows.size(); ++i) {
            shown.append(listLine(rows[i]));
            // Keys number the listed rows from 0 in file order, so a dropped entry takes no
            // number.
            QCOMPARE(rows[i].key, QString::number(i));
            // entryLines begins with the recipients line, which starts with a comma.
            QVERIFY(rows[i].entryLines.value(0).startsWith(u','));
        }
        QCOMPARE(shown, lines);
    }

    void queueEntryLinesAreKept()
    {
        // A row keeps its entry's lines from the recipient line to the last text line.
        QStringList lines{",10.0.0.5"};
        for (int i = 4; i <= 21; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        const QStringList entry = QStringList{"`~`NewMessageDate`~`", "9/4/2026,9:05:00 AM"} + lines +
                                  QStringList{"`~`EndMessage`~`"};
        const std::vector<Row> rows =
            queueRows(queueFile::parse(testSupport::crlfLines(entry)).entries, book);
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].entryLines, lines);
        QCOMPARE(rows[0].key, "0");
    }
};

QTEST_GUILESS_MAIN(tst_messageList)
#include "tst_messageList.moc"
