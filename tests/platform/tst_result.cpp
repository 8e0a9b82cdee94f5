// An operation's outcome: a failure is a failure whatever text and kind it was made with, and
// always says something; its kind reaches the caller as it was given, also when passed on.
#include "platform/result.h"

#include <QTest>

namespace
{
// The kinds of an operation whose callers tell failures apart. The first is the enum's zero,
// which must not read as done.
enum class SaveFailure { Taken, Refused, Failed };

// How a failed comparison of kinds shows them.
char *toString(const std::optional<SaveFailure> &kind)
{
    static const char *const names[] = {"Taken", "Refused", "Failed"};
    return qstrdup(kind ? names[int(*kind)] : "done");
}
} // namespace
Q_DECLARE_METATYPE(SaveFailure)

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

    void kindsReachTheCaller_data()
    {
        QTest::addColumn<SaveFailure>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("first kind") << SaveFailure::Taken << QStringLiteral("a.mes exists");
        QTest::newRow("other kind") << SaveFailure::Refused << QStringLiteral("the queue is full");
        QTest::newRow("last kind") << SaveFailure::Failed << QStringLiteral("no room left on the disk");
        QTest::newRow("first kind, empty text") << SaveFailure::Taken << QString();
        QTest::newRow("last kind, empty text") << SaveFailure::Failed << QString();
    }
    void kindsReachTheCaller()
    {
        QFETCH(SaveFailure, kind);
        QFETCH(QString, text);
        const Result<void, SaveFailure> none = Failure(kind, text);
        const Result<int, SaveFailure> number = Failure(kind, text);
        QVERIFY(!none.ok());
        QVERIFY(!bool(none));
        QVERIFY(!number.ok());
        QVERIFY(!bool(number));
        QCOMPARE(none.kind(), kind);
        QCOMPARE(number.kind(), kind);
        QVERIFY(!none.error().isEmpty());
        QCOMPARE(number.error(), none.error());
        if (!text.isEmpty())
            QCOMPARE(none.error(), text);
        QCOMPARE(number.valueOr(7), 7);
        // Passed on to a result of another value as it is, and through a copy.
        const Result<QString, SaveFailure> passedOn = number.failure();
        QVERIFY(!passedOn.ok());
        QCOMPARE(passedOn.kind(), kind);
        QCOMPARE(passedOn.error(), none.error());
        Result<int, SaveFailure> assigned = 5;
        assigned = number;
        QCOMPARE(assigned.kind(), kind);
        const Result<void, SaveFailure> fromVoid = none.failure();
        QCOMPARE(fromVoid.kind(), kind);
        QCOMPARE(fromVoid.error(), none.error());
    }

    // Done has no kind; a failure made with a text alone has the one kind there is.
    void kindOfDoneAndOfPlainFailures()
    {
        const Result<int, SaveFailure> number = 0;
        QVERIFY(number.ok());
        QCOMPARE(number.kind(), std::optional<SaveFailure>());
        const Result<void, SaveFailure> done;
        QVERIFY(done.ok());
        QCOMPARE(done.kind(), std::optional<SaveFailure>());
        const Result<QString> plain = Failure(QStringLiteral("employee.dat cannot be read"));
        QCOMPARE(plain.kind(), AnyFailure::Failed);
        QCOMPARE(Result<QString>(QString()).kind(), std::optional<AnyFailure>());
    }
};

QTEST_GUILESS_MAIN(tst_result)
#include "tst_result.moc"
