// An operation's outcome: a failure is a failure whatever text it was made with, and always
// says something.
#include "platform/result.h"

#include <QTest>

class tst_result : public QObject
{
    Q_OBJECT
private slots:
    void failuresNeverReadAsDone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("with a text") << QStringLiteral("employee.dat cannot be read");
        QTest::newRow("empty text") << QStringLiteral("");
        QTest::newRow("null text") << QString();
    }
    void failuresNeverReadAsDone()
    {
        QFETCH(QString, text);
        const Result<void> none = Failure(text);
        QVERIFY(!none.ok());
        QVERIFY(!bool(none));
        QVERIFY(!none.error().isEmpty());
        const Result<int> number = Failure(text);
        QVERIFY(!number.ok());
        QVERIFY(!bool(number));
        QVERIFY(!number.error().isEmpty());
        QCOMPARE(number.valueOr(7), 7);
        if (!text.isEmpty()) {
            QCOMPARE(none.error(), text);
            QCOMPARE(number.error(), text);
        }
        // Passed on, as callers do with a failure of another type.
        const Result<QString> passedOn = Failure(number.error());
        QVERIFY(!passedOn.ok());
        QCOMPARE(passedOn.error(), number.error());
    }

    void valuesAreDone_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << 0;
        QTest::newRow("other") << 42;
    }
    void valuesAreDone()
    {
        QFETCH(int, value);
        const Result<int> number = value;
        QVERIFY(number.ok());
        QCOMPARE(*number, value);
        QVERIFY(number.error().isEmpty());
        const Result<QString> empty = QString(); // an empty value is still a value
        QVERIFY(empty.ok());
        const Result<void> done;
        QVERIFY(done.ok());
        QVERIFY(done.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_result)
#include "tst_result.moc"
