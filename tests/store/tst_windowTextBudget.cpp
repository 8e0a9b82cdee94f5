// The budget for the message windows' text: what a message costs a window, and shares that are
// taken and given back, also when moved or when they outlive the budget.
#include "store/windowTextBudget.h"

#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(Message)

namespace
{
// A message whose every field and flag is empty: it costs nothing.
Message emptyMessage()
{
    Message m;
    m.chkUrgent = Flag(false, QString());
    m.chkMustReply = Flag(false, QString());
    for (Flag &check : m.checks)
        check = Flag(false, QString());
    return m;
}

Message withText(const QString &text)
{
    Message m = emptyMessage();
    m.txtMessage = text;
    return m;
}
} // namespace

class tst_windowTextBudget : public QObject
{
    Q_OBJECT
private slots:
    void cost_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<qint64>("cost");
        QTest::newRow("nothing") << emptyMessage() << qint64(0);
        QTest::newRow("a line") << withText("0123456789") << qint64(20);
        QTest::newRow("LF") << withText("a\nb") << qint64(3 * 2 + 8);
        QTest::newRow("CR LF is one break") << withText("a\r\nb") << qint64(4 * 2 + 8);
        QTest::newRow("CR alone") << withText("a\rb") << qint64(3 * 2 + 8);
        QTest::newRow("CR, CR LF, LF") << withText("\r\r\n\n") << qint64(4 * 2 + 3 * 8);
        QTest::newRow("CR at the end") << withText("a\r") << qint64(2 * 2 + 8);
        QTest::newRow("a million characters on one line")
            << withText(QString(1000000, u'x')) << qint64(2000000);
        QTest::newRow("a million line feeds")
            << withText(QString(1000000, u'\n')) << qint64(2000000 + 8000000);
        Message fields = emptyMessage();
        for (QString *f : {&fields.fromName, &fields.fromAddress, &fields.messageDate, &fields.messageTime,
                           &fields.txtSubject, &fields.txtName, &fields.txtCompany, &fields.txtAccountNum,
                           &fields.txtPhoneNum, &fields.txtExt, &fields.txtFaxNum})
            *f = QStringLiteral("abc");
        QTest::newRow("every field but the text") << fields << qint64(11 * 3 * 2);
        Message flags = emptyMessage();
        flags.chkUrgent = Flag(true, QStringLiteral(" 1 "));
        flags.chkMustReply = Flag::fromWire(QString(1000, u'z'));
        for (Flag &check : flags.checks)
            check = Flag(true);
        QTest::newRow("flags as their texts") << flags << qint64((3 + 1000 + 7) * 2);
        Message subject = emptyMessage();
        subject.txtSubject = QStringLiteral("a\nb"); // only the text's lines are laid out
        QTest::newRow("a line feed in a field") << subject << qint64(3 * 2);
    }
    void cost()
    {
        QFETCH(Message, message);
        QFETCH(qint64, cost);
        QCOMPARE(WindowTextBudget::cost(message), cost);
    }

    // Windows are set up while what they hold stays under the limit; reaching it spends it.
    void spentAtTheLimit()
    {
        WindowTextBudget budget(100);
        QCOMPARE(budget.limit(), qint64(100));
        QVERIFY(!budget.spent());
        WindowTextBudget::Share a = budget.take(60);
        QVERIFY(!budget.spent());
        WindowTextBudget::Share b = budget.take(39);
        QCOMPARE(budget.held(), qint64(99));
        QVERIFY(!budget.spent());
        {
            WindowTextBudget::Share c = budget.take(1);
            QVERIFY(budget.spent());
            // One message may take the held text past the limit (it is refused on what is held).
            WindowTextBudget::Share d = budget.take(500);
            QCOMPARE(budget.held(), qint64(600));
            QVERIFY(budget.spent());
        }
        QCOMPARE(budget.held(), qint64(99));
        QVERIFY(!budget.spent());
        budget.setLimit(99);
        QVERIFY(budget.spent());
        budget.setLimit(0);
        a = {};
        b = {};
        QCOMPARE(budget.held(), qint64(0));
        QVERIFY(budget.spent()); // a limit of nothing lets no window be set up
    }

    // A share counts once wherever it is moved, and is given back once.
    void sharesMoveAndGiveBackOnce()
    {
        WindowTextBudget budget(1000);
        std::optional<WindowTextBudget::Share> kept;
        {
            WindowTextBudget::Share first = budget.take(10);
            QCOMPARE(first.cost(), qint64(10));
            kept.emplace(std::move(first));
            QCOMPARE(first.cost(), qint64(0));
        }
        QCOMPARE(budget.held(), qint64(10));
        WindowTextBudget::Share other = budget.take(30);
        QCOMPARE(budget.held(), qint64(40));
        // A window filled again: its old share is given back for the new one.
        other = budget.take(5);
        QCOMPARE(budget.held(), qint64(15));
        *kept = std::move(other);
        QCOMPARE(budget.held(), qint64(5));
        QCOMPARE(kept->cost(), qint64(5));
        kept.reset();
        QCOMPARE(budget.held(), qint64(0));
    }

    // A window may outlive the program's state that holds the budget.
    void shareOutlivesTheBudget()
    {
        WindowTextBudget::Share share;
        {
            WindowTextBudget budget(10);
            share = budget.take(7);
            QCOMPARE(budget.held(), qint64(7));
        }
        QCOMPARE(share.cost(), qint64(7));
        share = {}; // given back to nothing, without harm
        QCOMPARE(share.cost(), qint64(0));
    }
};

QTEST_MAIN(tst_windowTextBudget)
#include "tst_windowTextBudget.moc"
