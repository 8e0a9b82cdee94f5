// The message manager's list without its widgets: selections as ranges of lines, the order of
// the rows with the selection following its rows, and where the selection goes when a command's
// rows have left the list.
#include "folders/messageSelection.h"

#include <QTest>

#include <algorithm>

using Range = MessageSelection::Range;
using messageList::SortDirection;
using messageList::SortKey;

// Both vector types are used as QTest data columns, which need them registered with Qt's meta-type
// system.
Q_DECLARE_METATYPE(std::vector<Range>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace
{

// Rows with these subjects, in reading order; the date and time tell the reading order apart
// too (the later row is one minute younger).
std::vector<messageList::Row> rowsOf(const QStringList &subjects)
{
    // Row k has key k and time 10:kk AM, one minute after row k-1, so reading order and age agree.
    // kk is a valid minute only while there are fewer than 60 rows.
    std::vector<messageList::Row> rows;
    for (qsizetype k = 0; k < subjects.size(); ++k) {
        messageList::Row r;
        r.subject = subjects[k];
        r.key = QString::number(k);
        r.date = QStringLiteral("9/4/2026");
        r.time = QStringLiteral("10:%1:00 AM").arg(k, 2, 10, QLatin1Char('0'));
        r.when = messageList::dateTimeOf(r.date, r.time);
        rows.push_back(r);
    }
    return rows;
}

QStringList subjectsOf(const std::vector<messageList::Row> &rows)
{
    QStringList out;
    for (const messageList::Row &r : rows)
        out.append(r.subject);
    return out;
}

// n rows, listed newest first: display line k shows the subject "r<n-1-k>".
MessageSelection listOf(int n)
{
    QStringList subjects;
    for (int k = 0; k < n; ++k)
        subjects.append(QStringLiteral("r%1").arg(k));
    // setRows with no order chosen yet sorts by date ascending, newest first, which reverses the
    // reading order.
    MessageSelection list;
    list.setRows(rowsOf(subjects));
    return list;
}

// Writes ranges as first-last pairs joined by blanks, the form the data columns use; no ranges
// give an empty string.
QString describe(const std::vector<Range> &ranges)
{
    QStringList out;
    for (const Range &r : ranges)
        out.append(QStringLiteral("%1-%2").arg(r.first).arg(r.last));
    return out.join(u' ');
}

} // namespace

// QTEST compares a value with the named column of the current data row, while QFETCH reads a
// column into a local of the same name.
class tst_messageSelection : public QObject
{
    Q_OBJECT

private slots:
    // ---- Selection ----

    void selectionAsRanges_data()
    {
        // select sorts the ranges, flips one given bottom up, merges overlapping or touching ones
        // and drops lines outside 0 to count-1. A focus outside the list becomes -1, while a focus
        // on an unselected line is kept.
        QTest::addColumn<int>("count");
        QTest::addColumn<std::vector<Range>>("given");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("ranges"); // as kept
        QTest::addColumn<int>("focusKept");
        QTest::addColumn<std::vector<int>>("lines"); // as a command takes them
        QTest::newRow("one line") << 6 << std::vector<Range>{{2, 2}} << 2 << "2-2" << 2
                                  << std::vector<int>{2};
        QTest::newRow("nothing, focus kept")
            << 6 << std::vector<Range>{} << 3 << "" << 3 << std::vector<int>{};
        QTest::newRow("unordered ranges sorted")
            << 8 << std::vector<Range>{{5, 6}, {0, 1}} << 0 << "0-1 5-6" << 0 << std::vector<int>{0, 1, 5, 6};
        QTest::newRow("adjacent ranges merged")
            << 8 << std::vector<Range>{{0, 1}, {2, 3}} << 3 << "0-3" << 3 << std::vector<int>{0, 1, 2, 3};
        QTest::newRow("overlapping ranges merged") << 8 << std::vector<Range>{{4, 6}, {1, 5}, {2, 2}} << 1
                                                   << "1-6" << 1 << std::vector<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("range given bottom up")
            << 8 << std::vector<Range>{{5, 3}} << 5 << "3-5" << 5 << std::vector<int>{3, 4, 5};
        QTest::newRow("lines past the end dropped")
            << 4 << std::vector<Range>{{2, 9}, {7, 8}} << 2 << "2-3" << 2 << std::vector<int>{2, 3};
        QTest::newRow("lines above the top dropped")
            << 4 << std::vector<Range>{{-3, 0}} << 0 << "0-0" << 0 << std::vector<int>{0};
        QTest::newRow("focus outside the list: none")
            << 4 << std::vector<Range>{{1, 1}} << 4 << "1-1" << -1 << std::vector<int>{1};
        QTest::newRow("focus on an unselected line")
            << 6 << std::vector<Range>{{0, 0}, {4, 5}} << 2 << "0-0 4-5" << 2 << std::vector<int>{0, 4, 5};
        // With no lines every range is dropped and no focus can stand.
        QTest::newRow("empty list") << 0 << std::vector<Range>{{0, 3}} << 0 << "" << -1 << std::vector<int>{};
    }
    void selectionAsRanges()
    {
        QFETCH(int, count);
        QFETCH(std::vector<Range>, given);
        QFETCH(int, focus);
        QFETCH(std::vector<int>, lines);
        MessageSelection list = listOf(count);
        list.select(given, focus);
        QTEST(describe(list.ranges()), "ranges");
        QTEST(list.focus(), "focusKept");
        QCOMPARE(list.selectedCount(), int(lines.size()));
        // take returns the selected lines in ascending order, with the focus and, for each line,
        // the same row that row(line) gives.
        const MessageSelection::Taken taken = list.take();
        QCOMPARE(taken.lines, lines);
        QCOMPARE(taken.focus, list.focus());
        QCOMPARE(taken.rows.size(), lines.size());
        for (size_t k = 0; k < lines.size(); ++k)
            QCOMPARE(taken.rows[k], *list.row(lines[k]));
        // Lines -1 and count lie just outside the list and must read as unselected.
        for (int line = -1; line <= count; ++line)
            QCOMPARE(list.isSelected(line), std::find(lines.begin(), lines.end(), line) != lines.end());
    }

    void selectOnlyAndSelectAll()
    {
        MessageSelection list = listOf(5);
        QVERIFY(list.ranges().empty());
        QCOMPARE(list.focus(), -1);
        list.select({{0, 1}, {3, 3}}, 3);
        // selectOnly replaces every range with the one line and moves the focus there.
        list.selectOnly(2);
        QCOMPARE(describe(list.ranges()), "2-2");
        QCOMPARE(list.focus(), 2);
        // Select All keeps the focus where it was.
        list.selectAll();
        QCOMPARE(describe(list.ranges()), "0-4");
        QCOMPARE(list.focus(), 2);
        QCOMPARE(list.selectedCount(), 5);
        // A new listing: nothing selected, no focus.
        list.setRows(rowsOf({"a", "b"}));
        QVERIFY(list.ranges().empty());
        QCOMPARE(list.focus(), -1);
        // Taking from an empty selection gives the same as a default Taken.
        QCOMPARE(list.take(), MessageSelection::Taken{});
        // row outside 0 to size-1 gives nothing.
        QVERIFY(!list.row(-1));
        QVERIFY(!list.row(2));
        QCOMPARE(list.row(1)->subject, "a"); // the newest first
        // Select All of an empty list selects nothing.
        MessageSelection empty;
        empty.selectAll();
        QVERIFY(empty.ranges().empty());
    }

    // rangesOf turns one mark per line into runs of marked lines. A run at either end closes at
    // the first or last line, and an empty mark list gives no ranges.
    void rangesOfMarkedLines_data()
    {
        QTest::addColumn<QString>("marks"); // 1: marked
        QTest::addColumn<QString>("ranges");
        QTest::newRow("none") << "0000"
                              << "";
        QTest::newRow("all") << "1111"
                             << "0-3";
        QTest::newRow("runs") << "0110111001"
                              << "1-2 4-6 9-9";
        QTest::newRow("first and last") << "1001"
                                        << "0-0 3-3";
        QTest::newRow("empty") << ""
                               << "";
    }
    void rangesOfMarkedLines()
    {
        QFETCH(QString, marks);
        std::vector<bool> marked;
        for (const QChar c : std::as_const(marks))
            marked.push_back(c == u'1');
        QTEST(describe(MessageSelection::rangesOf(marked)), "ranges");
    }

    // ---- Order ----

    void selectionFollowsItsRows_data()
    {
        QTest::addColumn<QStringList>("subjects"); // reading order
        QTest::addColumn<std::vector<Range>>("selected");
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("selectedAfter");
        QTest::addColumn<QString>("focusAfter"); // the focus row's subject; "": none
        const int subject = int(SortKey::Subject), date = int(SortKey::Date);
        const int up = int(SortDirection::Ascending), down = int(SortDirection::Descending);
        const QStringList four{"delta", "Alpha", "charlie", "bravo"};
        // By date, ascending (the start): bravo charlie Alpha delta.
        QTest::newRow("by subject, a block splits") << four << std::vector<Range>{{1, 2}} << 1 << subject
                                                    << up << QStringList{"Alpha", "bravo", "charlie", "delta"}
                                                    << QStringList{"Alpha", "charlie"} << "charlie";
        QTest::newRow("by subject, apart lines join")
            << four << std::vector<Range>{{0, 0}, {2, 2}} << 2 << subject << down
            << QStringList{"delta", "charlie", "bravo", "Alpha"} << QStringList{"bravo", "Alpha"} << "Alpha";
        // The focus follows its row, bravo, even though bravo is not selected.
        QTest::newRow("date reversed, focus unselected")
            << four << std::vector<Range>{{3, 3}} << 0 << date << down
            << QStringList{"delta", "Alpha", "charlie", "bravo"} << QStringList{"delta"} << "bravo";
        QTest::newRow("nothing selected, no focus")
            << four << std::vector<Range>{} << -1 << subject << up
            << QStringList{"Alpha", "bravo", "charlie", "delta"} << QStringList{} << "";
        QTest::newRow("all selected") << four << std::vector<Range>{{0, 3}} << 3 << subject << up
                                      << QStringList{"Alpha", "bravo", "charlie", "delta"}
                                      << QStringList{"Alpha", "bravo", "charlie", "delta"} << "delta";
        // Equal subjects keep the reading order's tie-break: the selected one stays selected.
        QTest::newRow("equal subjects")
            << QStringList{"same", "Same", "same"} << std::vector<Range>{{1, 1}} << 1 << subject << up
            << QStringList{"same", "Same", "same"} << QStringList{"Same"} << "Same";
    }
    void selectionFollowsItsRows()
    {
        QFETCH(QStringList, subjects);
        QFETCH(std::vector<Range>, selected);
        QFETCH(int, focus);
        QFETCH(int, key);
        QFETCH(int, direction);
        MessageSelection list;
        list.setRows(rowsOf(subjects));
        list.select(selected, focus);
        // sortBy reorders the rows and carries the selection and focus with them, and it keeps the
        // key and direction for later setRows calls.
        list.sortBy(SortKey(key), SortDirection(direction));
        QCOMPARE(list.sortKey(), SortKey(key));
        QCOMPARE(list.sortDirection(), SortDirection(direction));
        QTEST(subjectsOf(list.rows()), "shown");
        QTEST(subjectsOf(list.take().rows), "selectedAfter");
        QTEST(list.focus() < 0 ? QString() : list.row(list.focus())->subject, "focusAfter");
        // A new listing comes in the order chosen.
        list.setRows(rowsOf(subjects));
        QTEST(subjectsOf(list.rows()), "shown");
    }

    // A list starts by date ascending. A header of the current key flips the direction, and
    // another key's header switches to that key with the direction unchanged.
    void headersReverseTheirOwnKey_data()
    {
        QTest::addColumn<QList<int>>("headers");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("direction");
        const int subject = int(SortKey::Subject), name = int(SortKey::Name), date = int(SortKey::Date);
        const int up = int(SortDirection::Ascending), down = int(SortDirection::Descending);
        QTest::newRow("none: by date, ascending") << QList<int>{} << date << up;
        QTest::newRow("date once") << QList<int>{date} << date << down;
        QTest::newRow("date twice") << QList<int>{date, date} << date << up;
        QTest::newRow("another key keeps the direction") << QList<int>{subject} << subject << up;
        // Date flips to descending, then the name header keeps descending.
        QTest::newRow("reversed, then another key") << QList<int>{date, name} << name << down;
        QTest::newRow("another key, then itself") << QList<int>{subject, subject} << subject << down;
    }
    void headersReverseTheirOwnKey()
    {
        QFETCH(QList<int>, headers);
        MessageSelection list = listOf(3);
        for (int h : headers)
            list.sortByHeader(SortKey(h));
        QTEST(int(list.sortKey()), "key");
        QTEST(int(list.sortDirection()), "direction");
    }

    // ---- Rows removed under a selection ----

    // A command took the selection, its rows left the folder, and the list was read again.
    void selectionAfterRowsLeft_data()
    {
        // In these rows, with the focus on the lowest selected line, returnRow is that line less
        // the selected lines above it: 4 less 1 gives 3, and 3 less 2 in the block 1-3 gives 1.
        // The expected line is returnRow kept within the reread list: 5 in a 5-line list becomes
        // 4, -1 becomes 0, and an empty list gives no line.
        QTest::addColumn<int>("before"); // lines listed when the command took the selection
        QTest::addColumn<std::vector<Range>>("selected");
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("after"); // lines listed again
        QTest::addColumn<int>("returnRow");
        QTest::addColumn<int>("line"); // -1: none
        QTest::newRow("a middle line") << 6 << std::vector<Range>{{2, 2}} << 2 << 5 << 2 << 2;
        QTest::newRow("the last line") << 6 << std::vector<Range>{{5, 5}} << 5 << 5 << 5 << 4;
        QTest::newRow("block dragged down") << 6 << std::vector<Range>{{1, 3}} << 3 << 3 << 1 << 1;
        QTest::newRow("block dragged up") << 6 << std::vector<Range>{{1, 3}} << 1 << 3 << -1 << 0;
        QTest::newRow("lines apart, focus on the lowest")
            << 6 << std::vector<Range>{{0, 0}, {4, 4}} << 4 << 4 << 3 << 3;
        QTest::newRow("every line") << 4 << std::vector<Range>{{0, 3}} << 3 << 0 << 0 << -1;
        QTest::newRow("one line, then none left") << 1 << std::vector<Range>{{0, 0}} << 0 << 0 << 0 << -1;
        QTest::newRow("nothing selected") << 4 << std::vector<Range>{} << 2 << 4 << 3 << 3;
        QTest::newRow("a command that removed nothing")
            << 4 << std::vector<Range>{{3, 3}} << 3 << 4 << 3 << 3;
        QTest::newRow("more rows arrived meanwhile") << 4 << std::vector<Range>{{2, 3}} << 3 << 7 << 2 << 2;
    }
    void selectionAfterRowsLeft()
    {
        QFETCH(int, before);
        QFETCH(std::vector<Range>, selected);
        QFETCH(int, focus);
        QFETCH(int, after);
        QFETCH(int, line);
        MessageSelection list = listOf(before);
        list.select(selected, focus);
        const MessageSelection::Taken taken = list.take();
        QTEST(taken.returnRow, "returnRow");
        // The reread list has after rows, standing for the folder as read once the command's rows
        // have left.
        list.setRows(listOf(after).rows());
        // An expected line of -1 means an empty optional.
        QCOMPARE(list.lineAfter(taken), line < 0 ? std::nullopt : std::optional<int>(line));
    }
};

QTEST_APPLESS_MAIN(tst_messageSelection)
#include "tst_messageSelection.moc"
