/*
 * Tests the yourdata.dat settings file of fifteen lines, read by loadYourData, written by
 * saveYourData and given back as text lines by yourDataLines. The password line takes one of two
 * forms: a pbkdf2-sha256 line of tag, iteration count, hex salt and two 64-digit hex fields joined
 * by '$', or an older form of three decimal digits per character. checkPassword tests typed text
 * against either form in ignoreCase or exactCase mode. Loading counts the lines read and lists the
 * damaged ones, each of which takes a default value; damage is reported once for each state of the
 * file through setYourDataDamageReport. A loaded file is read again only when it has changed.
 */
#include "common/testSupport.h"
#include "settings/yourData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace
{
// "Secret" with the salt 00 01 .. 0f and 1000 iterations.
const QString kSecretLine =
    QStringLiteral("pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
                   "c3225a7211a0045dfcb17576b4fd90121180d916c50596387242bd61bb2fa3a0$"
                   "4efb2bbb6d2eb58ea8deaed54417ae2fd87fd50a8a8568709363da60d4560606");

// Salt filler for makePasswordCodeWith that writes 0, 1, 2 and so on, so the line is reproducible;
// for the 16-byte salt it gives kSecretLine's salt field. It returns true for success, unlike the
// failing filler in failedSaveLeavesTheOldFile.
bool countingSalt(unsigned char *bytes, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    // Reporting success is what lets makePasswordCodeWith go on and build a line.
    return true;
}

// A complete, valid file as text lines in file order; crlfLines turns them into bytes. The colour
// lines carry the blanks the writer prints (a leading blank for non-negative numbers, a trailing
// blank on all), and many tests replace one entry or cut the list short.
QStringList fifteen()
{
    return {"Ann",
            "10.0.0.5",
            "/d/Sounds/NewMailF.wav",
            "/d/Sounds/Urgent1.wav",
            "popUp",
            "noPasswordForUser",
            " 14201087 ",
            "-2147483640 ",
            " 255 ",
            " 16777215 ",
            "TrashFolder",
            "AutoAddUpdate",
            "SaveSent",
            "3",
            "pictures and text"};
}
} // namespace

class tst_yourData : public QObject
{
    Q_OBJECT
private slots:
    void firstSetupWritesTheDefaults_data()
    {
        QTest::addColumn<bool>("haveWaveDevice");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("urgent");
        QTest::newRow("wave device") << true << "/Sounds/NewMailF.wav"
                                     << "/Sounds/Urgent1.wav";
        QTest::newRow("no wave device") << false << "noSound"
                                        << "noUrgentSound";
    }
    void firstSetupWritesTheDefaults()
    {
        QFETCH(bool, haveWaveDevice);
        QFETCH(QString, normal);
        QFETCH(QString, urgent);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString d = dir.path();
        if (haveWaveDevice) {
            normal.prepend(d);
            urgent.prepend(d);
        }
        // firstSetupDefaults takes the name, address, folder and whether a wave device exists, and
        // the result is saved at once.
        QVERIFY(saveYourData(d, yourData::firstSetupDefaults("Ann", "10.0.0.5", d, haveWaveDevice)));
        const QStringList expected{"Ann",
                                   "10.0.0.5",
                                   normal,
                                   urgent,
                                   "popUp",
                                   "noPasswordForUser",
                                   " 14201087 ",
                                   "-2147483640 ",
                                   " 255 ",
                                   " 16777215 ",
                                   "TrashFolder",
                                   "AutoAddUpdate",
                                   "SaveSent",
                                   "3",
                                   "pictures and text"};
        // Guards the expected list itself, so a dropped entry is caught here and not as a
        // confusing byte mismatch.
        QCOMPARE(expected.size(), 15);
        // Compared as bytes: every line, the last included, ends in CR LF.
        QCOMPARE(testSupport::readAll(QDir(d).filePath("yourdata.dat")), testSupport::crlfLines(expected));
    }

    void readingRule_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<int>("linesRead");
        const QByteArray full = testSupport::crlfLines(fifteen());
        QStringList comma = fifteen();
        comma[2] = "C:/My Sounds/ding, dong.wav";
        QStringList quoted = fifteen();
        quoted[0] = "  \"Ann\" Lee, Jr  ";
        QStringList padded = fifteen();
        padded[4] = "  popUp ";
        padded[12] = " SaveSent";
        QStringList emptyDays = fifteen();
        // An empty days line reads as 0 and, according to damagedLinesTakeTheirDefaults, is not
        // damage.
        emptyDays[13] = "";
        QStringList badColour = fifteen();
        // A colour line that is not a number takes the value firstSetupDefaults writes for that
        // line.
        badColour[6] = "red";
        QStringList lf = fifteen();
        // A lone LF inside a CR LF line stays in the value, so LF alone does not end a line.
        lf[0] = "Ann\nLee";

        QTest::newRow("sound path with comma")
            << testSupport::crlfLines(comma) << 3 << "C:/My Sounds/ding, dong.wav" << qint64(0) << 15;
        QTest::newRow("urgent keeps its line after comma")
            << testSupport::crlfLines(comma) << 4 << "/d/Sounds/Urgent1.wav" << qint64(0) << 15;
        QTest::newRow("style keeps its line after comma")
            << testSupport::crlfLines(comma) << 5 << "popUp" << qint64(0) << 15;
        QTest::newRow("quotes belong to the value")
            << testSupport::crlfLines(quoted) << 1 << "\"Ann\" Lee, Jr" << qint64(0) << 15;
        QTest::newRow("blanks at both ends go")
            << testSupport::crlfLines(padded) << 5 << "popUp" << qint64(0) << 15;
        QTest::newRow("leading blank goes")
            << testSupport::crlfLines(padded) << 13 << "SaveSent" << qint64(0) << 15;
        QTest::newRow("colour with blanks") << full << 9 << QString() << qint64(255) << 15;
        // Negative colour values are read with their sign, into a qint64 column to hold the full
        // range.
        QTest::newRow("system colour") << full << 8 << QString() << qint64(-2147483640) << 15;
        QTest::newRow("first colour") << full << 7 << QString() << qint64(14201087) << 15;
        QTest::newRow("days") << full << 14 << QString() << qint64(3) << 15;
        QTest::newRow("empty days are 0")
            << testSupport::crlfLines(emptyDays) << 14 << QString() << qint64(0) << 15;
        QTest::newRow("damaged colour is the first set-up colour")
            << testSupport::crlfLines(badColour) << 7 << QString() << qint64(14201087) << 15;
        QTest::newRow("lone LF stays in the value")
            << testSupport::crlfLines(lf) << 1 << "Ann\nLee" << qint64(0) << 15;
        // CR alone also ends a line: a file joined only by CR still gives fifteen lines.
        QTest::newRow("CR line ends")
            << fifteen().join('\r').toLatin1() << 15 << "pictures and text" << qint64(0) << 15;
        // A last line without its end still counts as read.
        QTest::newRow("last line without end")
            << fifteen().join("\r\n").toLatin1() << 15 << "pictures and text" << qint64(0) << 15;
        QTest::newRow("short file: present line")
            << testSupport::crlfLines(fifteen().mid(0, 6)) << 6 << "noPasswordForUser" << qint64(0) << 6;
        // A missing keyword line reads as an empty line: none of the words.
        QTest::newRow("short file: missing line")
            << testSupport::crlfLines(fifteen().mid(0, 6)) << 11 << "KillMessage" << qint64(0) << 6;
        QTest::newRow("short file: missing colour is the first set-up colour")
            << testSupport::crlfLines(fifteen().mid(0, 6)) << 10 << QString() << qint64(16777215) << 6;
        QTest::newRow("short file: missing days are 0")
            << testSupport::crlfLines(fifteen().mid(0, 6)) << 14 << QString() << qint64(0) << 6;
        // An empty file still loads: ok() is true with no line read.
        QTest::newRow("empty file") << QByteArray() << 1 << QString() << qint64(0) << 0;
        // The single byte 0xEB becomes U+00EB, so lines are decoded byte by byte as Windows-1252
        // and not as UTF-8.
        QTest::newRow("Windows-1252 name")
            << QByteArray("Zo\xEB\r\n") << 1 << QStringLiteral("Zo\u00eb") << qint64(0) << 1;
    }
    void readingRule()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QFETCH(int, linesRead);
        QTemporaryDir dir;
        QVERIFY(testSupport::writeAll(QDir(dir.path()).filePath("yourdata.dat"), file));
        // ok() reports whether the file could be read at all; damaged or short content still gives
        // ok().
        const auto data = loadYourData(dir.path());
        QVERIFY(data.ok());
        QCOMPARE(data->linesRead, linesRead);
        // complete() is true only when all fifteen lines were read.
        QCOMPARE(data->complete(), linesRead >= 15);
        // Free texts as read; the words of the keyword lines as the writer gives them back.
        const QStringList written = yourDataLines(*data);
        const QStringList texts{data->ownName,
                                data->ownAddress,
                                data->normalSound.file,
                                data->urgentSound.file,
                                written[4],
                                written[5],
                                QString(),
                                QString(),
                                QString(),
                                QString(),
                                written[10],
                                written[11],
                                written[12],
                                QString(),
                                written[14]};
        if (line >= 7 && line <= 10)
            QCOMPARE(qint64(data->windowColors[line - 7]), number);
        else if (line == 14)
            QCOMPARE(qint64(data->trashDays), number);
        else
            QCOMPARE(texts[line - 1], text);
    }

    // A line that holds no value of its setting takes the value the program has for it and
    // is named as damaged; the other lines are read as they are.
    void damagedLinesTakeTheirDefaults_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("bytes"); // the line as stored
        QTest::addColumn<QString>("written");  // the value as the writer gives it back
        QTest::addColumn<bool>("damaged");
        // The colour rows show the accepted values: 0 to 16777215, or a negative number from
        // -2147483648 up to -2147483393; anything else, text after the digits included, takes the
        // line's first set-up value.
        QTest::newRow("colour of random bytes")
            << 7 << QByteArray("\x01\xfe\x9c k\x7f") << " 14201087 " << true;
        QTest::newRow("colour word") << 7 << QByteArray("red") << " 14201087 " << true;
        QTest::newRow("empty text colour") << 8 << QByteArray() << "-2147483640 " << true;
        QTest::newRow("colour digits then text") << 10 << QByteArray(" 255x ") << " 16777215 " << true;
        QTest::newRow("colour beyond 24 bits") << 9 << QByteArray(" 16777216 ") << " 255 " << true;
        QTest::newRow("colour beyond 32 bits") << 10 << QByteArray(" 99999999999 ") << " 16777215 " << true;
        // -1 is negative but outside the accepted negative range, so it is damage.
        QTest::newRow("negative, no system colour") << 8 << QByteArray("-1 ") << "-2147483640 " << true;
        QTest::newRow("two signs") << 9 << QByteArray("--255") << " 255 " << true;
        QTest::newRow("black") << 9 << QByteArray(" 0 ") << " 0 " << false;
        QTest::newRow("highest system colour") << 8 << QByteArray("-2147483393 ") << "-2147483393 " << false;
        QTest::newRow("lowest number") << 8 << QByteArray("-2147483648 ") << "-2147483648 " << false;
        // Keywords match with their case: PopUp is not popUp and takes the default popUp.
        QTest::newRow("style in other case") << 5 << QByteArray("PopUp") << "popUp" << true;
        QTest::newRow("style of random bytes") << 5 << QByteArray("\xc3\x28\xff") << "popUp" << true;
        QTest::newRow("delete mode unknown") << 11 << QByteArray("Trash") << "KillMessage" << true;
        QTest::newRow("auto-add unknown") << 12 << QByteArray("yes") << "" << true;
        QTest::newRow("Sent copy unknown") << 13 << QByteArray("1") << "NoSave" << true;
        // Days must be a whole number from 0 to 999 with nothing after it; a failed line takes 0.
        QTest::newRow("days not a number") << 14 << QByteArray("three") << "0" << true;
        QTest::newRow("days above 999") << 14 << QByteArray("1000") << "0" << true;
        QTest::newRow("days negative") << 14 << QByteArray("-5") << "0" << true;
        QTest::newRow("days then text") << 14 << QByteArray("7d") << "0" << true;
        // An empty days line is 0 and, unlike the rows above, is not counted as damage.
        QTest::newRow("days empty") << 14 << QByteArray("") << "0" << false;
        // Blanks and leading zeros are allowed; the writer prints 7 without them.
        QTest::newRow("days with zeros") << 14 << QByteArray(" 007 ") << "7" << false;
        QTest::newRow("toolbar style unknown") << 15 << QByteArray("Pictures only") << "" << true;
        QTest::newRow("password line damaged")
            << 6 << QByteArray("pbkdf2-sha256$0$00$00$00") << "pbkdf2-sha256$0$00$00$00" << true;
        // An empty password line is valid (the digit form of the empty password) and not damage.
        QTest::newRow("empty password") << 6 << QByteArray() << "" << false;
        // The name takes any bytes; 0x01 and 0xFE map to U+0001 and U+00FE.
        QTest::newRow("name of any bytes")
            << 1 << QByteArray("\x01\xfe") << QStringLiteral("\u0001\u00fe") << false;
    }
    void damagedLinesTakeTheirDefaults()
    {
        QFETCH(int, line);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, written);
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        QByteArray file;
        for (int k = 1; k <= 15; ++k)
            file += (k == line ? bytes : fifteen()[k - 1].toLatin1()) + "\r\n";
        QVERIFY(testSupport::writeAll(QDir(dir.path()).filePath("yourdata.dat"), file));
        const auto data = loadYourData(dir.path());
        QVERIFY(data.ok());
        // damagedLines lists exactly the replaced line when it is damaged, and nothing otherwise.
        QCOMPARE(data->damagedLines, damaged ? QList<int>{line} : QList<int>{});
        QStringList expected = fifteen();
        expected[line - 1] = written;
        const QStringList back = yourDataLines(*data);
        for (int k = 1; k <= 15; ++k) {
            if (k != 3 && k != 4) // the sound paths are as the fixture wrote them
                QCOMPARE(back[k - 1], expected[k - 1]);
        }
        if (line == 6 && damaged)
            QVERIFY(!::checkPassword(*data->passwordCode, "", PasswordMode::ignoreCase));
    }

    // A file cut short after line k: exactly the lines it lacks are damaged; before line 6 the
    // password is lost, so the notice says so and no password passes, the empty one included.
    void fileCutShort_data()
    {
        QTest::addColumn<int>("kept");
        // kept runs from 0 to 14: fifteen rows, each cut after a different line.
        for (int kept = 0; kept <= 14; ++kept)
            QTest::addRow("after line %d", kept) << kept;
    }
    void fileCutShort()
    {
        QFETCH(int, kept);
        QTemporaryDir dir;
        QStringList lines = fifteen();
        lines[5] = kSecretLine;
        QVERIFY(testSupport::writeAll(QDir(dir.path()).filePath("yourdata.dat"),
                                      testSupport::crlfLines(lines.mid(0, kept))));
        const auto data = loadYourData(dir.path());
        QVERIFY(data.ok());
        QList<int> missing;
        for (int line = kept + 1; line <= 15; ++line)
            missing << line;
        QCOMPARE(data->damagedLines, missing);
        QVERIFY(data->passwordCode);
        const bool passwordKept = kept >= 6;
        for (const PasswordMode mode : {PasswordMode::ignoreCase, PasswordMode::exactCase}) {
            for (const QString typed : {"", " ", "Secret", "noPasswordForUser", "(no password line)"})
                QCOMPARE(::checkPassword(*data->passwordCode, typed, mode),
                         passwordKept && typed == "Secret");
        }
        QCOMPARE(yourDataDamagedNotice(*data).contains("password cannot be read"), !passwordKept);
    }

    // A file of random bytes: its colours are the first set-up colours, never black on black.
    void randomBytesGiveTheFirstSetupColours()
    {
        // A fixed seed gives the same 4000 bytes on every run, so a failure can be repeated.
        QRandomGenerator random(20260905);
        QByteArray bytes(4000, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        QTemporaryDir dir;
        QVERIFY(testSupport::writeAll(QDir(dir.path()).filePath("yourdata.dat"), bytes));
        const auto data = loadYourData(dir.path());
        QVERIFY(data.ok());
        // The colours do not hang on the name, address or sound arguments; only windowColors is
        // compared.
        const yourData firstSetup = yourData::firstSetupDefaults("", "", dir.path(), false);
        QCOMPARE(data->windowColors, firstSetup.windowColors);
        // All four colour lines must be marked damaged, not merely defaulted.
        for (int line : {7, 8, 9, 10})
            QVERIFY(data->damagedLines.contains(line));
    }

    // The notice names the file, once for each state of it however often it is read; a file
    // made whole again says nothing, and damage found later is told again.
    void damageIsToldOnce()
    {
        QStringList notices;
        // Notices are collected; the scope guard clears the callback even when a check returns
        // early, so later tests do not report into this gone list.
        setYourDataDamageReport([&](const QString &notice) { notices << notice; });
        const auto stop = qScopeGuard([] { setYourDataDamageReport(nullptr); });
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("yourdata.dat");
        QStringList lines = fifteen();
        lines[6] = "red";
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(lines)));
        // Three reads of the same damaged file must together give one notice.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(loadYourData(dir.path())->windowColors[0], 14201087);
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices[0].contains("yourdata.dat"));
        QVERIFY(!notices[0].contains("password"));

        // Made whole: nothing to tell.
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(fifteen())));
        // A whole file lists no damage and brings no new notice.
        QVERIFY(loadYourData(dir.path())->damagedLines.isEmpty());
        QCOMPARE(notices.size(), 1);

        // Damaged again, now also its password line; and a file that ends early.
        lines[5] = "not a password";
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(lines)));
        QCOMPARE(loadYourData(dir.path())->damagedLines, (QList<int>{6, 7}));
        QCOMPARE(loadYourData(dir.path())->damagedLines, (QList<int>{6, 7}));
        QCOMPARE(notices.size(), 2);
        QVERIFY(notices[1].contains("password"));
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(fifteen().mid(0, 13))));
        QCOMPARE(loadYourData(dir.path())->damagedLines, (QList<int>{14, 15}));
        QCOMPARE(notices.size(), 3);
        QVERIFY(!notices[2].contains("password"));
    }

    void missingFileIsReported()
    {
        QTemporaryDir dir;
        // A missing file and a missing folder both fail, rather than giving defaults.
        QVERIFY(!loadYourData(dir.path()).ok());
        QVERIFY(!loadYourData(QDir(dir.path()).filePath("no such folder")).ok());
    }

    // The file is read again only when it changed, and every change is seen: a rewrite in place
    // of the same length right after a read, or after a read of a file still for a moment (what
    // was read is kept), and one of an old file whose modification time is then set back; a file
    // put in its place, and a file removed.
    void everyChangeIsSeen_data()
    {
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten in place at once") << false << "in place";
        QTest::newRow("rewritten in place after a pause") << false << "in place after a pause";
        QTest::newRow("old file rewritten in place, time set back") << true << "in place";
        QTest::newRow("old file replaced") << true << "replaced";
        QTest::newRow("old file removed") << true << "removed";
    }
    void everyChangeIsSeen()
    {
        QFETCH(bool, oldFile);
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("yourdata.dat");
        QStringList lines = fifteen();
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(lines)));
        // One hour back, so the set-back time clearly differs from the time of any fresh write.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        // Opening for append writes nothing; setting the old time afterwards makes a rewrite keep
        // the modification time it had before.
        const auto setBack = [&] {
            QFile file(path);
            return file.open(QIODevice::Append) && file.setFileTime(old, QFileDevice::FileModificationTime);
        };
        if (oldFile)
            QVERIFY(setBack());
        // Read once the file has been still for a moment, so that what was read is kept.
        if (change == "in place after a pause")
            QThread::msleep(250);
        QCOMPARE(loadYourData(dir.path())->ownName, QString("Ann"));
        // The second read of an unchanged file must give the same value.
        QCOMPARE(loadYourData(dir.path())->ownName, QString("Ann"));
        // Bob is as long as Ann, so the rewrite keeps the file size; with the time set back, both
        // size and time stay as before and only the content differs.
        lines[0] = "Bob";
        if (change.startsWith("in place")) {
            QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(lines)));
            if (oldFile)
                QVERIFY(setBack());
        } else if (change == "replaced") {
            const QString other = QDir(dir.path()).filePath("other");
            QVERIFY(testSupport::writeAll(other, testSupport::crlfLines(lines)));
            // rename puts a different file in place of the old one in a single step under the same
            // name.
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        } else {
            QVERIFY(QFile::remove(path));
            // A removed file must fail to load, not give back what was read before.
            QVERIFY(!loadYourData(dir.path()).ok());
            return;
        }
        QCOMPARE(loadYourData(dir.path())->ownName, QString("Bob"));
    }

    void saveAndLoadRoundTrip()
    {
        QTemporaryDir dir;
        yourData d = yourData::firstSetupDefaults("Ann", "10.0.0.5", dir.path(), true);
        // A comma in a sound path must survive the round trip.
        d.normalSound.file = "/x/a, b.wav";
        d.notifyStyle = NotifyStyle::CountBox;
        d.passwordCode = kSecretLine;
        // Black, a negative system colour, the highest 24-bit value and another colour together
        // cover the printed forms.
        d.windowColors = {0, -2147483643, 16777215, 65280};
        // 999 is the highest days value accepted.
        d.trashDays = 999;
        d.toolbarStyle = ToolbarStyle::TextOnly;
        QVERIFY(saveYourData(dir.path(), d));
        const auto back = loadYourData(dir.path());
        QVERIFY(back.ok());
        QCOMPARE(back->linesRead, 15);
        // Every line written back after a reload matches the text before saving.
        QCOMPARE(yourDataLines(*back), yourDataLines(d));
        QCOMPARE(back->windowColors, d.windowColors);
        // Black prints with a leading blank like other non-negative numbers; a negative number
        // starts with its sign.
        QCOMPARE(yourDataLines(d)[6], QStringLiteral(" 0 "));
        QCOMPARE(yourDataLines(d)[7], QStringLiteral("-2147483643 "));
    }

    void lineBreaksInsideValuesKeepTheLines()
    {
        // A value holding a line break would push every later value to another line.
        QTemporaryDir dir;
        // A name holding CR LF and a sound path holding a lone CR.
        yourData d = yourData::firstSetupDefaults("Ann\r\nLee", "10.0.0.5", dir.path(), false);
        d.normalSound = {true, "/x/a\rb.wav"};
        QVERIFY(saveYourData(dir.path(), d));
        const QByteArray bytes = testSupport::readAll(QDir(dir.path()).filePath("yourdata.dat"));
        // Exactly fifteen CR, fifteen LF and fifteen CR LF pairs: the only line ends are the ones
        // ending the fifteen lines.
        QCOMPARE(bytes.count("\r\n"), 15);
        QCOMPARE(bytes.count('\r'), 15);
        QCOMPARE(bytes.count('\n'), 15);
        const auto back = loadYourData(dir.path());
        // Each CR or LF in a value is written as a blank: "Ann\r\nLee" becomes "Ann  Lee" with two
        // blanks, and "a\rb" becomes "a b".
        QCOMPARE(back->ownName, QStringLiteral("Ann  Lee"));
        QCOMPARE(back->normalSound.file, QStringLiteral("/x/a b.wav"));
        // The last line still holds its own value, so no line was shifted.
        QCOMPARE(back->toolbarStyle, ToolbarStyle::PicturesAndText);
    }

    void failedSaveLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("yourdata.dat");
        const QByteArray old = testSupport::crlfLines(fifteen());
        QVERIFY(testSupport::writeAll(path, old));

        // An empty password line is what makePasswordCode gives when it had no random salt.
        yourData d = yourData::firstSetupDefaults("Bob", "10.0.0.6", dir.path(), false);
        d.passwordCode = makePasswordCodeWith("pw", 1000, [](unsigned char *, int) { return false; });
        // The failed salt gives a present but empty password value.
        QVERIFY(d.passwordCode && d.passwordCode->isEmpty());
        // saveYourData refuses this value and leaves the old file's bytes as they were.
        QVERIFY(!saveYourData(dir.path(), d));
        QCOMPARE(testSupport::readAll(path), old);

        // A folder that cannot be written.
        QVERIFY(!saveYourData(QDir(dir.path()).filePath("missing/folder"),
                              yourData::firstSetupDefaults("Bob", "10.0.0.6", dir.path(), false)));
        // The failed save into a missing folder does not create it.
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath("missing")));
        // The folder holds only the old file, hidden files included, so no leftover file from
        // either failed save remains.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"yourdata.dat"});
    }

    void checkPassword_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("exactCase");

        // ignoreCase accepts any case of the right letters; exactCase accepts only the exact text.
        QTest::newRow("safe exact") << kSecretLine << "Secret" << true << true;
        QTest::newRow("safe upper") << kSecretLine << "SECRET" << true << false;
        QTest::newRow("safe lower") << kSecretLine << "secret" << true << false;
        QTest::newRow("safe short") << kSecretLine << "Secre" << false << false;
        QTest::newRow("safe longer") << kSecretLine << "Secret " << false << false;
        QTest::newRow("safe empty") << kSecretLine << "" << false << false;
        QTest::newRow("safe cancel") << kSecretLine << "cancel" << false << false;
        QTest::newRow("safe upper-case hex")
            << QString(kSecretLine).toUpper().replace("PBKDF2-SHA256", "pbkdf2-sha256") << "Secret" << true
            << true;

        // Three decimal digits per character code: 083, 101 and 099 give S, e and c.
        QTest::newRow("digits exact") << "083101099"
                                      << "Sec" << true << true;
        QTest::newRow("digits lower") << "083101099"
                                      << "sec" << true << false;
        QTest::newRow("digits upper") << "083101099"
                                      << "SEC" << true << false;
        QTest::newRow("digits wrong") << "083101099"
                                      << "Se" << false << false;
        QTest::newRow("digits Zoe") << "090111235" << QStringLiteral("Zo\u00eb") << true << true;
        QTest::newRow("digits ZOE") << "090111235" << QStringLiteral("ZO\u00cb") << true << false;
        QTest::newRow("digits Zoe without diaeresis") << "090111235"
                                                      << "Zoe" << false << false;
        QTest::newRow("digits euro") << "128" << QStringLiteral("\u20ac") << true << true;
        QTest::newRow("digits with the highest code")
            << "083255" << QStringLiteral("S\u00ff") << true << true;
        // U+0178 is the capital of U+00FF, so it passes only when case is ignored.
        QTest::newRow("highest code in capitals") << "083255" << QStringLiteral("S\u0178") << true << false;
        QTest::newRow("highest code alone") << "255" << QStringLiteral("\u00ff") << true << true;
        // An empty digit line is the empty password: only the empty text passes.
        QTest::newRow("empty line, empty text") << ""
                                                << "" << true << true;
        QTest::newRow("empty line, blank") << ""
                                           << " " << false << false;
        QTest::newRow("empty line, cancel") << ""
                                            << "cancel" << false << false;

        // Damaged lines fail closed, whatever is typed.
        QTest::newRow("no password keyword") << "noPasswordForUser"
                                             << "" << false << false;
        QTest::newRow("digits not in threes") << "0831"
                                              << "S" << false << false;
        // 999 is above 255, so the line is damaged.
        QTest::newRow("code above 255") << "999"
                                        << "" << false << false;
        QTest::newRow("digits with a blank") << "083 101"
                                             << "" << false << false;
        // The five fields of kSecretLine, so each row below can change exactly one of them.
        const QString parts[] = {"pbkdf2-sha256", "1000", "000102030405060708090a0b0c0d0e0f",
                                 "c3225a7211a0045dfcb17576b4fd90121180d916c50596387242bd61bb2fa3a0",
                                 "4efb2bbb6d2eb58ea8deaed54417ae2fd87fd50a8a8568709363da60d4560606"};
        auto with = [&](int index, const QString &value) {
            QStringList p(std::begin(parts), std::end(parts));
            p[index] = value;
            return p.join('$');
        };
        // The count must be plain digits from 1 to 10000000: zero, one above the limit, a value
        // too large for any integer, a sign and an empty count all fail.
        QTest::newRow("count 0") << with(1, "0") << "Secret" << false << false;
        QTest::newRow("count above the limit") << with(1, "10000001") << "Secret" << false << false;
        QTest::newRow("huge count") << with(1, "99999999999999999999") << "Secret" << false << false;
        QTest::newRow("signed count") << with(1, "+1000") << "Secret" << false << false;
        QTest::newRow("empty count") << with(1, "") << "Secret" << false << false;
        QTest::newRow("other tag") << with(0, "pbkdf2-sha1") << "Secret" << false << false;
        QTest::newRow("tag in capitals") << with(0, "PBKDF2-SHA256") << "Secret" << false << false;
        // The salt must be 32 hex digits, and the first digest field 64.
        QTest::newRow("short salt") << with(2, "0001020304") << "Secret" << false << false;
        QTest::newRow("salt not hex")
            << with(2, QStringLiteral("g00bc89f4bf93fd54ac8b5a860494881")) << "Secret" << false << false;
        QTest::newRow("short digest") << with(3, QString(parts[3]).chopped(2)) << "Secret" << false << false;
        // Exactly five fields are allowed: one fewer or one more fails.
        QTest::newRow("missing field")
            << QStringList(std::begin(parts), std::end(parts) - 1).join('$') << "Secret" << false << false;
        QTest::newRow("extra field") << kSecretLine + "$00"
                                     << "Secret" << false << false;
        // A trailing blank is not trimmed here, though loading trims the line, as
        // passwordReadFromTheFileChecks shows.
        QTest::newRow("trailing blank") << kSecretLine + " "
                                        << "Secret" << false << false;
    }
    void checkPassword()
    {
        QFETCH(QString, line);
        QFETCH(QString, typed);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, exactCase);
        QCOMPARE(::checkPassword(line, typed, PasswordMode::ignoreCase), ignoreCase);
        QCOMPARE(::checkPassword(line, typed, PasswordMode::exactCase), exactCase);
    }

    void storedFormsAreRecognised()
    {
        QVERIFY(isSafePasswordForm(kSecretLine));
        QString highest = kSecretLine;
        // 10000000 is the highest accepted count; one more fails.
        highest.replace("$1000$", "$10000000$");
        QVERIFY(isSafePasswordForm(highest));
        QVERIFY(!isSafePasswordForm(highest.replace("$10000000$", "$10000001$")));
        // The empty line counts as the digit form.
        QVERIFY(isDigitPasswordForm(""));
        QVERIFY(isDigitPasswordForm("083101099"));
        QVERIFY(!isDigitPasswordForm("noPasswordForUser"));
        QVERIFY(!isDigitPasswordForm(kSecretLine));
    }

    void passwordReadFromTheFileChecks()
    {
        QTemporaryDir dir;
        QStringList lines = fifteen();
        // Blanks around the password line are removed when the file is read.
        lines[5] = "  " + kSecretLine + " ";
        QVERIFY(
            testSupport::writeAll(QDir(dir.path()).filePath("yourdata.dat"), testSupport::crlfLines(lines)));
        const auto data = loadYourData(dir.path());
        QCOMPARE(data->passwordCode, kSecretLine);
        // The line read from the file checks like the one written.
        QVERIFY(::checkPassword(*data->passwordCode, "SECRET", PasswordMode::ignoreCase));
    }

    void decodePassword_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("valid");
        QTest::newRow("Sec") << "083101099"
                             << "Sec" << true;
        QTest::newRow("Zoe") << "090111235" << QStringLiteral("Zo\u00eb") << true;
        // Each code takes three digits, so 65 is written 065.
        QTest::newRow("two-digit code with its zero") << "065"
                                                      << "A" << true;
        QTest::newRow("euro") << "128" << QStringLiteral("\u20ac") << true;
        QTest::newRow("highest code") << "255" << QStringLiteral("\u00ff") << true;
        QTest::newRow("empty") << ""
                               << "" << true;
        // Invalid digits give a null QString, and valid ones a non-null result, even for the empty
        // password.
        QTest::newRow("not threes") << "08310" << QString() << false;
        QTest::newRow("letters") << "08a" << QString() << false;
        QTest::newRow("above 255") << "256" << QString() << false;
    }
    void decodePassword()
    {
        QFETCH(QString, digits);
        QFETCH(QString, password);
        QFETCH(bool, valid);
        const QString decoded = ::decodePassword(digits);
        QCOMPARE(!decoded.isNull(), valid);
        QCOMPARE(decoded, password);
    }

    void knownSaltGivesTheKnownLine()
    {
        // Count 1000 and the counting salt give exactly kSecretLine.
        QCOMPARE(makePasswordCodeWith("Secret", 1000, countingSalt), kSecretLine);
        // Counts of 0 and one above maxPasswordIterations give an empty line, as a failed salt
        // does.
        QVERIFY(makePasswordCodeWith("Secret", 0, countingSalt).isEmpty());
        QVERIFY(makePasswordCodeWith("Secret", maxPasswordIterations + 1, countingSalt).isEmpty());
    }

    void newLinesUseFreshSaltAndTheFullCount()
    {
        // makePasswordCode takes a fresh salt for each call and uses 600000 iterations.
        const QString first = makePasswordCode("Mixed Case");
        const QString second = makePasswordCode("Mixed Case");
        // Lower-case hex only: 32 salt digits and two fields of 64.
        const QRegularExpression form(
            "^pbkdf2-sha256\\$600000\\$[0-9a-f]{32}\\$[0-9a-f]{64}\\$[0-9a-f]{64}$");
        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
        QVERIFY(first != second);
        // The two calls differ in their salt field, not only somewhere in the line.
        QVERIFY(first.section('$', 2, 2) != second.section('$', 2, 2));
        for (const QString &line : {first, second}) {
            QVERIFY(::checkPassword(line, "Mixed Case", PasswordMode::exactCase));
            // In ignoreCase mode the inverted case of each letter still passes.
            QVERIFY(::checkPassword(line, "mIXED cASE", PasswordMode::ignoreCase));
            QVERIFY(!::checkPassword(line, "mixed case", PasswordMode::exactCase));
        }
    }

    void emptyAndUnusualPasswords_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("otherCase");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("the word cancel") << "cancel"
                                         << "CANCEL";
        // Characters outside Windows-1252, which the three-digit form cannot hold, work in the
        // pbkdf2-sha256 form.
        QTest::newRow("outside Windows-1252")
            << QStringLiteral("\u4e2d\u6587\u00c9") << QStringLiteral("\u4e2d\u6587\u00e9");
        // A supplementary-plane letter with its lower-case partner, each held as a surrogate pair.
        QTest::newRow("supplementary plane")
            << QStringLiteral("\U00010400x") << QStringLiteral("\U00010428X");
        // Commas and dollar signs in the password do not disturb the '$'-joined line.
        QTest::newRow("commas and dollars") << "a,b$c"
                                            << "A,B$C";
    }
    void emptyAndUnusualPasswords()
    {
        QFETCH(QString, password);
        QFETCH(QString, otherCase);
        // 50 iterations keep the test quick; the line still has the full form.
        const QString line = makePasswordCodeWith(password, 50, countingSalt);
        QVERIFY(isSafePasswordForm(line));
        QVERIFY(::checkPassword(line, password, PasswordMode::exactCase));
        QVERIFY(::checkPassword(line, otherCase, PasswordMode::ignoreCase));
        // exactCase passes the other-case text only when it equals the password, as for the empty
        // text.
        QCOMPARE(::checkPassword(line, otherCase, PasswordMode::exactCase), otherCase == password);
        QVERIFY(!::checkPassword(line, password + "x", PasswordMode::ignoreCase));
        // A non-empty password must reject the empty text.
        if (!password.isEmpty())
            QVERIFY(!::checkPassword(line, "", PasswordMode::ignoreCase));
    }

    void lowerCaseIsCharacterByCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lower");
        QTest::newRow("ascii") << "SeCrEt 12!"
                               << "secret 12!";
        QTest::newRow("latin-1") << QStringLiteral("\u00c0\u00c9\u00ce\u00d6")
                                 << QStringLiteral("\u00e0\u00e9\u00ee\u00f6");
        // U+0130 stays as it is, so the text keeps its length of three characters.
        QTest::newRow("dotted capital I stays one character")
            << QStringLiteral("A\u0130B") << QStringLiteral("a\u0130b");
        // ß stays as it is rather than turning into two letters.
        QTest::newRow("sharp s unchanged") << QStringLiteral("STRA\u00dfE") << QStringLiteral("stra\u00dfe");
        // Each capital sigma becomes σ, even at the end of a word.
        QTest::newRow("greek final sigma not special")
            << QStringLiteral("\u039f\u03a3") << QStringLiteral("\u03bf\u03c3");
        // A supplementary-plane capital, stored as a surrogate pair, maps to its lower-case
        // partner.
        QTest::newRow("supplementary") << QStringLiteral("\U00010400") << QStringLiteral("\U00010428");
    }
    void lowerCaseIsCharacterByCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, lower);
        QCOMPARE(passwordLowerCase(text), lower);
    }
};

QTEST_GUILESS_MAIN(tst_yourData)
#include "tst_yourData.moc"
