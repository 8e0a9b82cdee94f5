#include "platform/dates.h"
#include "platform/legacyText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <cerrno>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

class tst_legacyText : public QObject
{
    Q_OBJECT
private slots:
    void codecRoundTripsEveryByte()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QCOMPARE(legacy::toCp1252(legacy::fromCp1252(all)), all);
    }
    void codecKnownCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("latin") << QStringLiteral("Zo\u00eb") << QByteArray("\x5A\x6F\xEB");
        QTest::newRow("euro") << QStringLiteral("\u20ac") << QByteArray("\x80");
        QTest::newRow("outside") << QStringLiteral("\u4e2d") << QByteArray("?");
    }
    void codecKnownCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(legacy::toCp1252(text), bytes);
    }
    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("crlf") << QStringLiteral("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lone lf stays") << QStringLiteral("a\nb\r\n") << QStringList{"a\nb"};
        QTest::newRow("lone cr") << QStringLiteral("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("empty lines") << QStringLiteral("\r\n\r\nx") << QStringList{"", "", "x"};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(legacy::splitLines(text), lines);
    }
    // Every break a text box can hold becomes CR LF in the text that is sent and stored: the
    // line break typed with Shift+Enter (U+2028), the paragraph break (U+2029) and the rest.
    void lineBreaksBecomeCrLf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("crlf");
        QTest::newRow("CR LF kept") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("LF") << QStringLiteral("a\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb");
        QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\r\nb");
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << QStringLiteral("a\r\nb");
        QTest::newRow("line separator at the end") << QStringLiteral("a\u2028") << QStringLiteral("a\r\n");
        QTest::newRow("line separator before LF") << QStringLiteral("\u2028\n") << QStringLiteral("\r\n\r\n");
        QTest::newRow("frame marks") << QStringLiteral("a\ufdd0b\ufdd1c") << QStringLiteral("a\r\nb\r\nc");
        QTest::newRow("other characters kept")
            << QStringLiteral("\t\u00a0\u0085\u000b") << QStringLiteral("\t\u00a0\u0085\u000b");
        QTest::newRow("empty") << QString() << QString();
    }
    void lineBreaksBecomeCrLf()
    {
        QFETCH(QString, text);
        QFETCH(QString, crlf);
        QCOMPARE(legacy::crLfBreaks(text), crlf);
        // Typed into a text box's document: the same text comes out.
        QTextDocument document;
        QTextCursor(&document).insertText(text);
        QCOMPARE(legacy::plainTextCrLf(&document), crlf);
    }

    void printedNumbers_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("printed");
        QTest::newRow("one") << qint64(1) << " 1 ";
        QTest::newRow("zero") << qint64(0) << " 0 ";
        QTest::newRow("700") << qint64(700) << " 700 ";
        QTest::newRow("system colour") << qint64(-2147483640) << "-2147483640 ";
    }
    void printedNumbers()
    {
        QFETCH(qint64, value);
        QFETCH(QString, printed);
        QCOMPARE(legacy::printedNumber(value), printed);
        QCOMPARE(qint64(legacy::leadingNumber(printed)), value);
    }
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("digits then text") << "12ab" << 12;
        QTest::newRow("too big") << "99999999999" << 2147483647;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(legacy::leadingNumber(text), value);
    }
    void colours()
    {
        QCOMPARE(legacy::colorFromLegacy(255), QColor(255, 0, 0));
        QCOMPARE(legacy::colorFromLegacy(16777215), QColor(255, 255, 255));
        QCOMPARE(legacy::legacyFromColor(QColor(0x3F, 0xB1, 0xD8)), 0x3F + 256 * 0xB1 + 65536 * 0xD8);
        QCOMPARE(legacy::systemColorNumber(legacy::WindowText), -2147483640);
    }
    void datesBothWays_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QDateTime>("value");
        QTest::newRow("morning") << "9/4/2026"
                                 << "10:30:15 AM" << QDateTime(QDate(2026, 9, 4), QTime(10, 30, 15));
        QTest::newRow("midnight") << "1/1/2027"
                                  << "12:00:00 AM" << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0));
        QTest::newRow("late") << "12/31/2099"
                              << "12:59:59 PM" << QDateTime(QDate(2099, 12, 31), QTime(12, 59, 59));
    }
    void datesBothWays()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QDateTime, value);
        QCOMPARE(dates::shortDate(value.date()), date);
        QCOMPARE(dates::longTime(value.time()), time);
        QCOMPARE(dates::parseShortDate(date).value(), value.date());
        QCOMPARE(dates::parseTime(time).value(), value.time());
    }
    // Data files are read only when they are regular files of at most their limit; anything
    // else fails at once with the path in the reason.
    void readLinesTakesOnlyRegularFilesOfBoundedSize_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the limit") << "at the limit" << true;
        QTest::newRow("past the limit") << "past the limit" << false;
        QTest::newRow("link to /dev/zero") << "link to /dev/zero" << false;
        QTest::newRow("pipe") << "pipe" << false;
        QTest::newRow("missing") << "missing" << false;
    }
    void readLinesTakesOnlyRegularFilesOfBoundedSize()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path = dir.filePath("yourdata.dat");
        const QByteArray limitBytes = "a\r\nb\r\n" + QByteArray(legacy::dataFileLimit - 6, 'c');
        QFile file(path);
        if (kind == "at the limit" || kind == "past the limit") {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind == "at the limit" ? limitBytes : limitBytes + "d");
            file.close();
        } else if (kind == "link to /dev/zero") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const Result<QStringList> lines = legacy::readLines(path, legacy::dataFileLimit);
        QCOMPARE(lines.ok(), read);
        if (read) {
            QCOMPARE(lines->size(), 3);
            QCOMPARE(lines->at(2).size(), legacy::dataFileLimit - 6);
        } else {
            QVERIFY2(lines.error().startsWith(path), qPrintable(lines.error()));
        }
    }

    // A regular file may hold more than its size said when it was opened (it grew meanwhile;
    // files of /proc say 0): reading goes on to the end, and the limit still holds.
    void readBytesReadsPastTheSizeFoundAtOpening()
    {
        const QString path = QStringLiteral("/proc/self/environ");
        QFile whole(path);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray expected = whole.readAll();
        QCOMPARE(QFileInfo(path).size(), 0);
        QVERIFY(expected.size() > 1);
        const Result<QByteArray> all = legacy::readBytes(path, expected.size());
        QVERIFY2(all.ok(), qPrintable(all.error()));
        QCOMPARE(*all, expected);
        const Result<QByteArray> tooMuch = legacy::readBytes(path, expected.size() - 1);
        QVERIFY(!tooMuch.ok());
        QVERIFY2(tooMuch.error().contains(QStringLiteral("larger than")), qPrintable(tooMuch.error()));
    }

    // A whole-file write replaces the file by a rename: a link at the path is replaced itself
    // and whatever it leads to stays untouched; a replaced file keeps its permissions.
    void writeFileAtomicNeverFollowsALink_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("a file") << "a file";
        QTest::newRow("a link to a file") << "a link to a file";
        QTest::newRow("a link that leads nowhere") << "a dangling link";
    }
    void writeFileAtomicNeverFollowsALink()
    {
        QFETCH(QString, before);
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString path = dir.filePath("position.dat");
        const QString target = outside.filePath("target");
        if (before == "a file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
            file.close();
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        } else if (before == "a link to a file") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("theirs");
            file.close();
            QVERIFY(QFile::link(target, path));
        } else if (before == "a dangling link") {
            QVERIFY(QFile::link(target, path));
        }
        const Result<void> done = legacy::writeFileAtomic(path, "new");
        QVERIFY2(done, qPrintable(done.error()));
        const QFileInfo written(path);
        QVERIFY(!written.isSymLink());
        QVERIFY(written.isFile());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("new"));
        if (before == "a file")
            QCOMPARE(written.permissions() & 0x7077,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner); // owner, group, others
        if (before == "a link to a file") {
            QFile theirs(target);
            QVERIFY(theirs.open(QIODevice::ReadOnly));
            QCOMPARE(theirs.readAll(), QByteArray("theirs"));
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
        // Nothing else is left in the folder.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"position.dat"});
    }

    // A file written without a name: nothing stands in the folder until it is linked; the link
    // never replaces a file that stands at the name (EEXIST, the file untouched), and a file never
    // linked is gone once closed. Turned off, the writer says so and the caller takes the
    // temporary names' way.
    void unnamedFilesAppearOnlyWhenLinked()
    {
        QTemporaryDir dir;
        const auto entries = [&] {
            return QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        const std::optional<Result<int>> linked = legacy::writeUnnamedFile(dir.path(), "whole");
        QVERIFY2(linked, "the test's folder has files without names");
        QVERIFY2(linked->ok(), qPrintable(linked->error()));
        const std::optional<Result<int>> dropped = legacy::writeUnnamedFile(dir.path(), "dropped");
        QVERIFY(dropped && dropped->ok());
        QCOMPARE(entries(), QStringList());

        QFile theirs(dir.filePath("taken"));
        QVERIFY(theirs.open(QIODevice::WriteOnly) && theirs.write("theirs") == 6);
        theirs.close();
        QCOMPARE(legacy::linkUnnamedFile(linked->value(), dir.filePath("taken")), EEXIST);
        QCOMPARE(legacy::linkUnnamedFile(linked->value(), dir.filePath("free")), 0);
        ::close(linked->value());
        ::close(dropped->value());
        QCOMPARE(entries(), QStringList({"free", "taken"}));
        for (const auto &[name, bytes] : {std::pair{"free", "whole"}, std::pair{"taken", "theirs"}}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray(bytes));
        }
        // The file gets the usual permissions, as one made by name.
        QFile made(dir.filePath("made"));
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        QCOMPARE(QFileInfo(dir.filePath("free")).permissions(),
                 QFileInfo(dir.filePath("made")).permissions());

        legacy::setUnnamedFilesAllowed(false);
        const std::optional<Result<int>> refused = legacy::writeUnnamedFile(dir.path(), "x");
        legacy::setUnnamedFilesAllowed(true);
        QVERIFY(!refused);
        // A folder that is not there is a failure, not a file system without such files.
        const std::optional<Result<int>> missing = legacy::writeUnnamedFile(dir.filePath("gone"), "x");
        QVERIFY(missing && !missing->ok());
    }

    // A file without a name that cannot be named where it is asked to go (here: on another file
    // system) fails, and files without names are given up, so that the writer's next try takes
    // the temporary names' way.
    void unnamedFilesGivenUpWhenTheyCannotBeNamed()
    {
        QTemporaryDir dir;
        QTemporaryDir other(QStringLiteral("/dev/shm/tst_legacyText-XXXXXX"));
        struct stat here {
        }, there{};
        if (!other.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 ||
            ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
            QSKIP("no second file system at hand");
        const auto allowedAgain = qScopeGuard([] { legacy::setUnnamedFilesAllowed(true); });
        const std::optional<Result<int>> file = legacy::writeUnnamedFile(other.path(), "x");
        QVERIFY(file && file->ok());
        QCOMPARE(legacy::linkUnnamedFile(file->value(), dir.filePath("name")), EXDEV);
        ::close(file->value());
        QVERIFY(!QFileInfo::exists(dir.filePath("name")));
        QVERIFY(!legacy::writeUnnamedFile(dir.path(), "x"));
    }

    // How long a stamp stays too fresh to trust: a tenth of a second when its times hold
    // fractions of a second, two seconds when they are whole seconds (a file system that may
    // count them by two).
    void changedLatelyFollowsTheGranularity_data()
    {
        QTest::addColumn<qint64>("modifiedAgoMs");
        QTest::addColumn<qint64>("changedAgoMs");
        QTest::addColumn<bool>("wholeSeconds");
        QTest::addColumn<bool>("lately");
        QTest::newRow("fine, just written") << 0LL << 0LL << false << true;
        QTest::newRow("fine, 50 ms") << 50LL << 50LL << false << true;
        QTest::newRow("fine, 300 ms") << 300LL << 300LL << false << false;
        QTest::newRow("fine, old time set back, changed at once") << 3'600'000LL << 0LL << false << true;
        QTest::newRow("fine, an hour") << 3'600'000LL << 3'600'000LL << false << false;
        QTest::newRow("whole seconds, 1 s") << 1'000LL << 1'000LL << true << true;
        QTest::newRow("whole seconds, 3 s") << 3'000LL << 3'000LL << true << false;
        QTest::newRow("a time ahead of the clock") << -5'000LL << -5'000LL << false << true;
    }
    void changedLatelyFollowsTheGranularity()
    {
        QFETCH(qint64, modifiedAgoMs);
        QFETCH(qint64, changedAgoMs);
        QFETCH(bool, wholeSeconds);
        QFETCH(bool, lately);
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const auto ago = [&](qint64 ms) {
            qint64 ns = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec - ms * 1'000'000;
            if (wholeSeconds)
                ns -= ns % 1'000'000'000;
            else if (ns % 1'000'000'000 == 0)
                ns -= 1; // a fine time that happens to fall on a whole second
            return timespec{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        };
        legacy::FileStamp stamp;
        stamp.modified = ago(modifiedAgoMs);
        stamp.changed = ago(changedAgoMs);
        QCOMPARE(stamp.changedLately(), lately);
    }

    void parseOtherForms()
    {
        QCOMPARE(dates::parseShortDate("1/2/25").value(), QDate(2025, 1, 2));
        QCOMPARE(dates::parseShortDate("1/2/30").value(), QDate(1930, 1, 2));
        QCOMPARE(dates::parseTime("3:07 PM").value(), QTime(15, 7, 0));
        QVERIFY(!dates::parseShortDate("2/30/2026"));
        QVERIFY(!dates::parseShortDate("x"));
        QVERIFY(!dates::parseTime("13:00:00 PM"));
        QVERIFY(!dates::parseTime("10:30:15"));
    }
};

QTEST_GUILESS_MAIN(tst_legacyText)
#include "tst_legacyText.moc"
