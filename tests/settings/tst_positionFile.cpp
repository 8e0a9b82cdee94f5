/*
 * Tests positionFile, which keeps six numbers in twips, one per line: the counter box's top and
 * left, then the manager's height, width, top and left. Reading never writes; writeWhenMissing
 * writes defaults derived from the screen size only when no file exists; saveCounterPlace and
 * saveManagerPlace each replace their own lines and keep the other lines byte for byte, falling
 * back on the defaults when the file cannot be read. Damage is reported through the dataFileDamage
 * callback, once for each state of the file. Each test function gets a fresh temporary folder from
 * init, which cleanup removes.
 */
#include "common/testSupport.h"
#include "settings/dataFileDamage.h"
#include "settings/positionFile.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(PositionData)

namespace
{
// A 1920 x 1080 pixel screen and an odd 1365 x 767 one, in twips.
constexpr int wideW = 28800, wideH = 16200;
// Odd sizes put the centred manager on half twips: 20475 / 2 - 4425 = 5812.5 and 11505 / 2 - 3180
// = 2572.5.
constexpr int oddW = 20475, oddH = 11505;

// The defaults for the wide screen as written: 27300 is 28800 - 1500 and 4920 is 16200 / 2 - 3180;
// each number is in printedValue form and ends with CR LF.
const QByteArray wideDefaults(" 700 \r\n 27300 \r\n 6360 \r\n 8850 \r\n 4920 \r\n 9975 \r\n");
} // namespace

class tst_positionFile : public QObject
{
    Q_OBJECT

    QTemporaryDir *dir = nullptr;
    QString mainDir;
    // Valid only after init has set mainDir.
    QString file() const { return positionFile::path(mainDir); }

private slots:
    void init()
    {
        // init runs before each test function, so no file left by one test is seen by the next.
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        mainDir = dir->path();
    }
    void cleanup()
    {
        // Deleting the QTemporaryDir removes the folder and every file written in it.
        delete dir;
        dir = nullptr;
    }

    void printedValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("printed");
        // A non-negative number gets a leading blank where a negative one has its minus sign, and
        // every number ends in one blank; halves keep their .5 and seven-digit integers are
        // printed in full, not in exponent form.
        QTest::newRow("700") << 700.0 << " 700 ";
        QTest::newRow("zero") << 0.0 << " 0 ";
        QTest::newRow("negative") << -15.0 << "-15 ";
        QTest::newRow("half") << 5812.5 << " 5812.5 ";
        QTest::newRow("negative half") << -2.5 << "-2.5 ";
        QTest::newRow("seven digits") << 1234567.0 << " 1234567 ";
    }
    void printedValues()
    {
        QFETCH(double, value);
        QFETCH(QString, printed);
        QCOMPARE(positionFile::printedValue(value), printed);
    }

    void missingFileGetsTheDefaults_data()
    {
        QTest::addColumn<int>("screenW");
        QTest::addColumn<int>("screenH");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1920 x 1080") << wideW << wideH << wideDefaults;
        QTest::newRow("odd sizes end in .5")
            << oddW << oddH << QByteArray(" 700 \r\n 18975 \r\n 6360 \r\n 8850 \r\n 2572.5 \r\n 5812.5 \r\n");
    }
    void missingFileGetsTheDefaults()
    {
        QFETCH(int, screenW);
        QFETCH(int, screenH);
        QFETCH(QByteArray, bytes);
        // Read first, while no file exists, to show that reading alone creates nothing.
        const PositionData p = positionFile::readPosition(mainDir, screenW, screenH);
        QVERIFY(!QFileInfo::exists(file())); // reading writes nothing
        // A Result<void> tests true on success; error() holds the text printed when it fails.
        const Result<void> written = positionFile::writeWhenMissing(mainDir, screenW, screenH);
        QVERIFY2(written, qPrintable(written.error()));
        QCOMPARE(testSupport::readAll(file()), bytes);
        // The values read must be exactly the defaults that are written to the file.
        QCOMPARE(p, positionFile::defaults(screenW, screenH));
        QCOMPARE(p.counterTop, 700.0);
        // The counter's left edge sits 1500 twips from the screen's right edge: 28800 - 1500 =
        // 27300.
        QCOMPARE(p.counterLeft, screenW - 1500.0);
        QCOMPARE(p.managerHeight, 6360.0);
        QCOMPARE(p.managerWidth, 8850.0);
        // The 6360 by 8850 manager is centred by taking half its size from the screen's centre:
        // 16200 / 2 - 3180 = 4920 and 28800 / 2 - 4425 = 9975.
        QCOMPARE(p.managerTop, screenH / 2.0 - 3180);
        QCOMPARE(p.managerLeft, screenW / 2.0 - 4425);
        // Read again, the file gives the same values; written again, it stays as it is.
        QCOMPARE(positionFile::readPosition(mainDir, 1, 1), p);
        // writeWhenMissing succeeds without writing, since the file already exists.
        QVERIFY(positionFile::writeWhenMissing(mainDir, 1, 1));
        QCOMPARE(testSupport::readAll(file()), bytes);
    }

    // A file that cannot be read as six numbers gives the defaults and stays as it is (only a
    // window that saves its place writes it); its damage is named once for each state of it.
    void damagedFileIsNamedAndKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("damage");
        // An empty file counts as 0 lines, and the notice gives the count and the six numbers it
        // should hold.
        QTest::newRow("empty") << QByteArray() << "it holds 0 lines where there are 6 numbers";
        QTest::newRow("one line") << QByteArray(" 100 \r\n") << "it holds 1 line where";
        QTest::newRow("two lines") << QByteArray(" 100 \r\n 200 \r\n") << "it holds 2 lines";
        QTest::newRow("five lines") << QByteArray(" 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n")
                                    << "it holds 5 lines";
        // A line that cannot be read as a number names its line number, counted from 1.
        QTest::newRow("a line without a number")
            << QByteArray(" 1 \r\n 2 \r\n 3 \r\n abc \r\n 5 \r\n 6 \r\n") << "line 4 holds no place";
        QTest::newRow("a word") << QByteArray("top\r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n 6 \r\n")
                                << "line 1 holds no place";
        QTest::newRow("an empty line")
            << QByteArray(" 1 \r\n 2 \r\n\r\n 4 \r\n 5 \r\n 6 \r\n") << "line 3 holds no place";
        QTest::newRow("line feeds only") << QByteArray("1\n2\n3\n4\n5\n6\n") << "line 1 holds no place";
        QTest::newRow("not a finite number")
            << QByteArray(" 1 \r\n 2 \r\n 3 \r\n inf \r\n 5 \r\n 6 \r\n") << "line 4";
        QTest::newRow("not a number")
            << QByteArray(" 1 \r\n NaN \r\n 3 \r\n 4 \r\n 5 \r\n 6 \r\n") << "line 2";
        // 1e300 is a finite number but lies far outside the accepted range, so it counts as
        // damage.
        QTest::newRow("far beyond any screen")
            << QByteArray(" 1 \r\n 2 \r\n 3 \r\n 4 \r\n 1e300 \r\n 6 \r\n") << "line 5";
        // One past -10000000, the lowest value farPlacesAreRead accepts, so places must lie within
        // plus or minus 10000000.
        QTest::newRow("just beyond the farthest place")
            << QByteArray(" 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n-10000001 \r\n") << "line 6";
    }
    void damagedFileIsNamedAndKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, damage);
        QStringList notices;
        // Notices are collected; the scope guard clears the callback even when a failed check
        // returns early, so no later test reports into this gone list.
        dataFileDamage::setReport([&](const QString &notice) { notices << notice; });
        const auto stop = qScopeGuard([] { dataFileDamage::setReport(nullptr); });
        QVERIFY(testSupport::writeAll(file(), bytes));
        // Two rounds of reading, writeWhenMissing and checkForDamage on an unchanged file must
        // give one notice in all, not one per call or per round.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(positionFile::readPosition(mainDir, wideW, wideH), positionFile::defaults(wideW, wideH));
            QVERIFY(positionFile::writeWhenMissing(mainDir, wideW, wideH));
            positionFile::checkForDamage(mainDir);
        }
        // writeWhenMissing treats a damaged file as present, so its bytes stay as they were.
        QVERIFY(testSupport::readAll(file()) == bytes);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith("The window positions file position.dat is damaged: " + damage),
                 qPrintable(notices[0]));
    }

    // The farthest place a file may hold, and places written in exponent form, are read.
    void farPlacesAreRead()
    {
        QVERIFY(testSupport::writeAll(file(), " 1E+07 \r\n-10000000 \r\n 3 \r\n 4 \r\n 5 \r\n 6 \r\n"));
        // 1E+07 in exponent form reads as 1e7, the highest accepted place, and -10000000 as the
        // lowest.
        QCOMPARE(positionFile::readPosition(mainDir, wideW, wideH), (PositionData{1e7, -1e7, 3, 4, 5, 6}));
    }

    // Looking for damage never writes a missing file.
    void checkingWritesNothing()
    {
        positionFile::checkForDamage(mainDir);
        QVERIFY(!QFileInfo::exists(file()));
    }

    void readableFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PositionData>("values");
        QTest::newRow("printed numbers")
            << QByteArray(" 10 \r\n 20 \r\n 3000 \r\n 4000 \r\n-50 \r\n 60.5 \r\n")
            << PositionData{10, 20, 3000, 4000, -50, 60.5};
        // Blanks around numbers are optional, the last line need not end, and lines after the
        // sixth are ignored.
        QTest::newRow("no blanks, no last line end, more lines")
            << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8") << PositionData{1, 2, 3, 4, 5, 6};
    }
    void readableFileIsKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PositionData, values);
        QVERIFY(testSupport::writeAll(file(), bytes));
        QCOMPARE(positionFile::readPosition(mainDir, wideW, wideH), values);
        // Reading leaves the file's bytes alone, even when they are not in the printed form.
        QCOMPARE(testSupport::readAll(file()), bytes);
    }

    void counterPlaceKeepsTheManagerLines()
    {
        // The manager lines are not in printed form (two leading blanks, no trailing blank), so
        // finding them unchanged shows they are copied as bytes, not read and printed again.
        const QByteArray managerLines("  6000\r\n 9000.5 \r\n-30 \r\n 12 \r\n");
        QVERIFY(testSupport::writeAll(file(), QByteArray(" 1 \r\n 2 \r\n") + managerLines));
        QVERIFY(positionFile::saveCounterPlace(mainDir, 1234, 5678, wideW, wideH));
        QCOMPARE(testSupport::readAll(file()), QByteArray(" 1234 \r\n 5678 \r\n") + managerLines);
        // The same place again (a click without moving) writes the same bytes.
        QVERIFY(positionFile::saveCounterPlace(mainDir, 1234, 5678, wideW, wideH));
        QCOMPARE(testSupport::readAll(file()), QByteArray(" 1234 \r\n 5678 \r\n") + managerLines);
        const PositionData p = positionFile::readPosition(mainDir, wideW, wideH);
        QCOMPARE(p, (PositionData{1234, 5678, 6000, 9000.5, -30, 12}));
    }

    void managerPlaceKeepsTheCounterLines()
    {
        // The counter lines are not in printed form either, so unchanged bytes show they are
        // copied and not reprinted.
        QVERIFY(testSupport::writeAll(file(), " 700\r\n27300 \r\n 1 \r\n 2 \r\n 3 \r\n 4 \r\n"));
        QVERIFY(positionFile::saveManagerPlace(mainDir, 6500, 9000, 100.5, -20, wideW, wideH));
        QCOMPARE(testSupport::readAll(file()),
                 QByteArray(" 700\r\n27300 \r\n 6500 \r\n 9000 \r\n 100.5 \r\n-20 \r\n"));
    }

    void savingOverAnUnreadableFileUsesTheDefaults_data()
    {
        QTest::addColumn<bool>("counter");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("counter box") << true
                                     << QByteArray(
                                            " 11 \r\n 22 \r\n 6360 \r\n 8850 \r\n 4920 \r\n 9975 \r\n");
        // The counter lines not owned by the manager save come from the defaults: 700 and 27300
        // for this screen.
        QTest::newRow("message manager")
            << false << QByteArray(" 700 \r\n 27300 \r\n 11 \r\n 22 \r\n 33 \r\n 44 \r\n");
    }
    void savingOverAnUnreadableFileUsesTheDefaults()
    {
        QFETCH(bool, counter);
        QFETCH(QByteArray, bytes);
        // Two lines, one of them not a number: the lines the save does not own come from
        // wideDefaults.
        QVERIFY(testSupport::writeAll(file(), " 1 \r\n two \r\n"));
        if (counter)
            QVERIFY(positionFile::saveCounterPlace(mainDir, 11, 22, wideW, wideH));
        else
            QVERIFY(positionFile::saveManagerPlace(mainDir, 11, 22, 33, 44, wideW, wideH));
        QCOMPARE(testSupport::readAll(file()), bytes);
    }

    void failedWritesAreReported()
    {
        // A folder that does not exist; every write into it must fail with a message and leave the
        // folder uncreated.
        const QString missing = QDir(mainDir).filePath("no/such/folder");
        // Reading from a missing folder gives the defaults rather than an error.
        QCOMPARE(positionFile::readPosition(missing, wideW, wideH), positionFile::defaults(wideW, wideH));
        const Result<void> defaults = positionFile::writeWhenMissing(missing, wideW, wideH);
        QVERIFY(!defaults);
        QVERIFY(!defaults.error().isEmpty());
        const Result<void> counter = positionFile::saveCounterPlace(missing, 1, 2, wideW, wideH);
        QVERIFY(!counter);
        QVERIFY(!counter.error().isEmpty());
        const Result<void> manager = positionFile::saveManagerPlace(missing, 1, 2, 3, 4, wideW, wideH);
        QVERIFY(!manager);
        QVERIFY(!manager.error().isEmpty());
        // None of the three writes created the missing folder.
        QVERIFY(!QDir(missing).exists());
    }
};

QTEST_GUILESS_MAIN(tst_positionFile)
#include "tst_positionFile.moc"
