/*
 * Tests messageFile's writers and its reader against a temporary main folder that holds
 * OldMessages, OldMessages/Sent and OldMessages/Trash. A FixedClock installed through
 * dates::setClock makes every name written by the clock begin with prefix. Each writers row gives
 * a writer function, the expected path relative to the folder and the exact CRLF bytes; the
 * writers test also checks that no other file is left. Other tests cover reading back, flag
 * parsing, damaged files left untouched, names taken in the same second moving the time forward,
 * cleaning the address part of a name, marking a file read, and failures that write no file.
 */
#include "common/testSupport.h"
#include "exchange/messageFile.h"
#include "exchange/messagePayload.h"
#include "platform/dates.h"
#include "platform/legacyText.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using messageFile::saveResult;
using Writer = std::function<saveResult(const QString &mainDir)>;
// Lets QTest data columns hold a writer function, so one test body can check every writer.
Q_DECLARE_METATYPE(Writer)

namespace
{

// now() returns whatever the test puts in at, so file names and received dates do not depend on
// the real time.
class FixedClock : public dates::Clock
{
public:
    QDateTime at;
    QDateTime now() const override { return at; }
};

// Separator between the fields of a request string; bobRequest joins with it and the line-break
// row splits by it.
const QString S = QStringLiteral("`~`");
const QDateTime when(QDate(2026, 9, 4), QTime(10, 30, 15));
// when written in file-name form: month_day_year, then the 12-hour time with underscores and AM or
// PM, then a dash.
const QString prefix = QStringLiteral("9_4_2026-10_30_15_AM-");

// The request of a typical message from Bob.
QString bobRequest(const QString &urgentFlag = QStringLiteral("1"))
{
    // Nineteen fields: name, address, the urgent flag given, then the other fields; the seven
    // values before the text are the check flags, and the text holds a CRLF.
    return QStringList{"Bob",
                       "127.0.0.1",
                       urgentFlag,
                       "0",
                       "Budget",
                       "Carl",
                       "Acme",
                       "A-17",
                       "555-1234",
                       "12",
                       "555-9999",
                       "1",
                       "0",
                       "0",
                       "0",
                       "0",
                       "0",
                       "1",
                       "Line one\r\nLine two"}
        .join(S);
}

// What a message window holds for a received request.
messageFile::receivedMessage windowFields(const QString &request)
{
    // The helper assumes the request parses; every caller passes a bobRequest form.
    const auto m = payload::split(request);
    Q_ASSERT(m);
    messageFile::receivedMessage r;
    r.fromName = m->fromName;
    r.fromAddress = m->fromAddress;
    // The received date and time come from the fixed clock, which is why they match the "9/4/2026"
    // and "10:30:15 AM" lines of bobHead.
    r.lblDateReceived = dates::shortDate(when.date());
    r.lblTimeReceived = dates::longTime(when.time());
    r.urgent = m->chkUrgent == QLatin1String("1") ? QStringLiteral("1") : QString();
    r.mustReply = m->chkMustReply;
    r.lblSubject = m->txtSubject;
    r.lblName = m->txtName;
    r.lblCompany = m->txtCompany;
    r.lblAccountNum = m->txtAccountNum;
    r.lblPhoneNum = m->txtPhoneNum;
    r.lblExt = m->txtExt;
    r.lblFaxNum = m->txtFaxNum;
    const auto flags = m->checkFlags();
    // A check becomes true only for exactly "1"; saveNewMessage writes these bools back as " 1 "
    // or " 0 ", as the first row shows.
    for (size_t i = 0; i < flags.size(); ++i)
        r.checked[i] = flags[i] == QLatin1String("1");
    r.txtMessage = m->txtMessage;
    return r;
}

// Bob's message with only the address and the text changed, for tests that look at the address
// part of the name or at the text.
messageFile::receivedMessage fromAddress(const QString &address, const QString &text = QStringLiteral("Hi"))
{
    messageFile::receivedMessage r = windowFields(bobRequest());
    r.fromAddress = address;
    r.txtMessage = text;
    return r;
}

// Every file under a folder, relative to it (hidden ones included).
QStringList allFiles(const QString &root)
{
    QStringList files;
    // Hidden and System entries are included so that a leftover temporary file would still show;
    // the paths are made relative and sorted so the comparisons do not depend on the order of
    // iteration.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class tst_messageFile : public QObject
{
    Q_OBJECT

    FixedClock clock;
    // Created in init and deleted in cleanup, so every test starts from an empty folder.
    QTemporaryDir *dir = nullptr;
    QString mainDir;

    // Path of a file directly inside OldMessages, where received and read messages are stored.
    QString received(const QString &name) const { return QDir(mainDir).filePath("OldMessages/" + name); }

private slots:
    void init()
    {
        clock.at = when;
        // cleanup sets the clock back to null, so no other test keeps this fixed time.
        dates::setClock(&clock);
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        mainDir = dir->path();
        // mkpath also creates OldMessages, so the three folders exist before each test.
        QVERIFY(QDir(mainDir).mkpath("OldMessages/Sent"));
        QVERIFY(QDir(mainDir).mkpath("OldMessages/Trash"));
    }
    void cleanup()
    {
        dates::setClock(nullptr);
        delete dir;
        dir = nullptr;
    }

    void writers_data()
    {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");

        // The first four lines of a received file: sender name and address, then the clock's date
        // and time.
        const QStringList bobHead{"Bob", "127.0.0.1", "9/4/2026", "10:30:15 AM"};
        // saveNewMessage stores the message unread (.unr) and writes each check flag with a blank
        // on either side; the CRLF text becomes two lines.
        QTest::newRow("received, urgent")
            << Writer([](const QString &m) {
                   return messageFile::saveNewMessage(m, windowFields(bobRequest()));
               })
            << "OldMessages/" + prefix + "127.0.0.1.unr"
            << testSupport::crlfLines(bobHead + QStringList{"1", "0", "Budget", "Carl", "Acme", "A-17",
                                                            "555-1234", "12", "555-9999", " 1 ", " 0 ", " 0 ",
                                                            " 0 ", " 0 ", " 0 ", " 1 ", "Line one",
                                                            "Line two"});
        QTest::newRow("received, urgent flag 0 leaves line 5 empty")
            << Writer([](const QString &m) {
                   return messageFile::saveNewMessage(m, windowFields(bobRequest(QStringLiteral("0"))));
               })
            << "OldMessages/" + prefix + "127.0.0.1.unr"
            << testSupport::crlfLines(bobHead + QStringList{"", "0", "Budget", "Carl", "Acme", "A-17",
                                                            "555-1234", "12", "555-9999", " 1 ", " 0 ", " 0 ",
                                                            " 0 ", " 0 ", " 0 ", " 1 ", "Line one",
                                                            "Line two"});
        // lowMemSave takes the raw request, stores it as read (.mes) and copies the check flags as
        // received, without blanks.
        QTest::newRow("received without a window, stored read, fields as received")
            << Writer([](const QString &m) { return messageFile::lowMemSave(m, bobRequest()); })
            << "OldMessages/" + prefix + "127.0.0.1.mes"
            << testSupport::crlfLines(bobHead + QStringList{"1", "0", "Budget", "Carl", "Acme", "A-17",
                                                            "555-1234", "12", "555-9999", "1", "0", "0", "0",
                                                            "0", "0", "1", "Line one", "Line two"});
        QTest::newRow("Sent copy: only the delivered, an empty name slot kept")
            << Writer([](const QString &m) {
                   return messageFile::saveSentMessage(
                       m, {"Ann", ""}, {"10.0.0.5", "10.0.0.9"},
                       QStringList{"Me", "10.0.0.1", "0", "1", "Lunch", "", "", "", "", "", "", "0", "1", "0",
                                   "0", "0", "0", "0", "GROUP MESSAGE:\r\n\r\nAt noon"}
                           .join(S));
               })
            << "OldMessages/Sent/" + prefix + "10.0.0.5_10.0.0.9.mes"
            << testSupport::crlfLines({"Ann,",
                                       "10.0.0.5,10.0.0.9",
                                       "9/4/2026",
                                       "10:30:15 AM",
                                       "0",
                                       "1",
                                       "Lunch",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "0",
                                       "1",
                                       "0",
                                       "0",
                                       "0",
                                       "0",
                                       "0",
                                       "GROUP MESSAGE:",
                                       "",
                                       "At noon"});
        // saveReplyCopy writes the two bools as " 1 " and " 0 ", leaves the six other fields empty
        // and the check flags as plain "0", and keeps the quotes in the text as they are.
        QTest::newRow("reply's Sent copy") << Writer([](const QString &m) {
            return messageFile::saveReplyCopy(m, "Bob", "10.0.0.7", true, false, "Re: Budget",
                                              "Fine, \"yes\"\r\nBye");
        }) << "OldMessages/Sent/" + prefix + "10.0.0.7.mes"
                                           << testSupport::crlfLines({"Bob",
                                                                      "10.0.0.7",
                                                                      "9/4/2026",
                                                                      "10:30:15 AM",
                                                                      " 1 ",
                                                                      " 0 ",
                                                                      "Re: Budget",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "Fine, \"yes\"",
                                                                      "Bye"});
        // The name is built from the given schedule date and time rather than from the clock, the
        // sixteen given lines are written as they stand, and a lone LF inside a text line stays
        // inside that line.
        QTest::newRow("Trash copy of a queued message, named from its schedule")
            << Writer([](const QString &m) {
                   return messageFile::saveTrashCopy(m, "Me", "10.0.0.5,10.0.0.9", "9/4/1998", "9:05:00 AM",
                                                     {" 1 ", " 0 ", "Later", "", "", "", "", "", "", " 0 ",
                                                      " 0 ", " 1 ", " 0 ", " 0 ", " 0 ", " 0 "},
                                                     {"one\nstill one", "two"});
               })
            << "OldMessages/Trash/9_4_1998-9_05_00_AM-10.0.0.5_10.0.0.9.mes"
            << testSupport::crlfLines({"Me",
                                       "10.0.0.5,10.0.0.9",
                                       "9/4/1998",
                                       "9:05:00 AM",
                                       " 1 ",
                                       " 0 ",
                                       "Later",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       " 0 ",
                                       " 0 ",
                                       " 1 ",
                                       " 0 ",
                                       " 0 ",
                                       " 0 ",
                                       " 0 ",
                                       "one\nstill one",
                                       "two"});
        QTest::newRow("empty text is one empty line 21")
            << Writer([](const QString &m) {
                   return messageFile::saveNewMessage(m, fromAddress("10.0.0.5", ""));
               })
            << "OldMessages/" + prefix + "10.0.0.5.unr"
            << testSupport::crlfLines(QStringList{"Bob", "10.0.0.5"} + bobHead.mid(2) +
                                      QStringList{"1", "0", "Budget", "Carl", "Acme", "A-17", "555-1234",
                                                  "12", "555-9999", " 1 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ",
                                                  " 1 ", ""});
        // In fields other than the text, each CR and each LF becomes a space ("B\r\nob" gives "B
        // ob"), so that every field stays on its own line.
        QTest::newRow("line breaks in a value keep the lines in place")
            << Writer([](const QString &m) {
                   QStringList f = bobRequest().split(S);
                   f[0] = "B\r\nob";
                   f[4] = "Bud\nget";
                   return messageFile::lowMemSave(m, f.join(S));
               })
            << "OldMessages/" + prefix + "127.0.0.1.mes"
            << testSupport::crlfLines({"B  ob",    "127.0.0.1", "9/4/2026", "10:30:15 AM", "1",        "0",
                                       "Bud get",  "Carl",      "Acme",     "A-17",        "555-1234", "12",
                                       "555-9999", "1",         "0",        "0",           "0",        "0",
                                       "0",        "1",         "Line one", "Line two"});
        // The text is stored in the single-byte legacy encoding rather than UTF-8: each of the two
        // non-ASCII characters takes one byte, and the 5 is written as \x35 because a hex escape
        // would otherwise take it in.
        QTest::newRow("code page") << Writer([](const QString &m) {
            return messageFile::saveNewMessage(m,
                                               fromAddress("10.0.0.5", QStringLiteral("Caf\u00e9 \u20ac5")));
        }) << "OldMessages/" + prefix + "10.0.0.5.unr"
                                   << testSupport::crlfLines(QStringList{"Bob", "10.0.0.5"} + bobHead.mid(2) +
                                                             QStringList{"1", "0", "Budget", "Carl", "Acme",
                                                                         "A-17", "555-1234", "12", "555-9999",
                                                                         " 1 ", " 0 ", " 0 ", " 0 ", " 0 ",
                                                                         " 0 ", " 1 "}) +
                                          QByteArray("Caf\xE9 \x80\x35\r\n");
    }
    void writers()
    {
        QFETCH(Writer, write);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        // The writer returns the written path or an error; ok() tells the two apart.
        const saveResult result = write(mainDir);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.path, QDir(mainDir).filePath(file));
        QCOMPARE(testSupport::readAll(result.path), bytes);
        // Nothing else is left behind (no temporary file).
        QCOMPARE(allFiles(mainDir), QStringList{file});
    }

    // A name with an apostrophe, quotes and a comma, a company with a comma, and a text with an
    // empty line, a lone LF and a trailing CRLF must all come back unchanged after a write and a
    // read.
    void readerGivesBackWhatWasWritten()
    {
        messageFile::receivedMessage m = windowFields(bobRequest());
        m.fromName = QStringLiteral("O'Neil, \"Bob\"");
        m.lblCompany = QStringLiteral("Acme, Inc.");
        m.txtMessage = QStringLiteral("one\r\n\r\nthree, \"quoted\"\nsame line\r\n");
        const saveResult saved = messageFile::saveNewMessage(mainDir, m);
        QVERIFY2(saved.ok(), qPrintable(saved.error));

        QString error;
        const auto c = messageFile::readMessageFile(saved.path, &error);
        QVERIFY2(c, qPrintable(error));
        QCOMPARE(c->peerNames, m.fromName);
        QCOMPARE(c->peerAddresses, m.fromAddress);
        QCOMPARE(c->messageDate, QStringLiteral("9/4/2026"));
        QCOMPARE(c->messageTime, QStringLiteral("10:30:15 AM"));
        QVERIFY(c->urgentSet());
        QVERIFY(!c->mustReplySet());
        QCOMPARE(c->txtSubject, m.lblSubject);
        QCOMPARE(c->txtCompany, m.lblCompany);
        QCOMPARE(c->txtFaxNum, m.lblFaxNum);
        QCOMPARE(c->checksSet(), m.checked);
        // checkFlags keeps the raw line " 1 ", while checksSet gives the parsed bools.
        QCOMPARE(c->checkFlags()[0], QStringLiteral(" 1 "));
        // Reopened, the lines are joined with line feeds, none after the last.
        QCOMPARE(c->textLines, (QStringList{"one", "", "three, \"quoted\"\nsame line", ""}));
        QCOMPARE(c->txtMessage(), QStringLiteral("one\n\nthree, \"quoted\"\nsame line\n"));
    }

    // Only "1", with or without surrounding blanks, counts as set; "11", "0" and an empty line do
    // not.
    void readerFlags_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("set");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("blanks") << " 1 " << true;
        QTest::newRow("0") << " 0 " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("other") << "11" << false;
    }
    void readerFlags()
    {
        QFETCH(QString, line);
        QFETCH(bool, set);
        QStringList lines(20, line);
        lines << QString();
        const QString path = received("x.mes");
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(lines)));
        const auto c = messageFile::readMessageFile(path);
        QVERIFY(c);
        QCOMPARE(c->urgentSet(), set);
        QCOMPARE(c->mustReplySet(), set);
        QCOMPARE(c->checksSet(), (std::array<bool, 7>{set, set, set, set, set, set, set}));
        QCOMPARE(c->txtMessage(), QString());
    }

    void readerRefusesDamagedFiles_data()
    {
        // Every row must be refused: no file, an empty file, only twenty lines, and twenty-one
        // lines ended by LF alone, which the reader does not accept even though the count would be
        // enough with CRLF.
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("twenty lines") << testSupport::crlfLines(QStringList(20, "x")) << true;
        QTest::newRow("line feeds only")
            << QByteArray("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ns\nt\nu\n") << true;
    }
    void readerRefusesDamagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        const QString path = received("damaged.unr");
        // When the row's file does not exist, nothing is written, so the "missing" case is read
        // from a path with no file.
        if (exists)
            QVERIFY(testSupport::writeAll(path, bytes));
        QString error;
        QVERIFY(!messageFile::readMessageFile(path, &error));
        QVERIFY(!error.isEmpty());
        // The file is left as it was.
        QCOMPARE(QFileInfo::exists(path), exists);
        if (exists)
            QCOMPARE(testSupport::readAll(path), bytes);
    }

    void sameSecondNeverReplaces()
    {
        // Two messages from one address in the same second, a third one, and a read copy of
        // the next name already on disk: every one gets its own file.
        QVERIFY(testSupport::writeAll(received("9_4_2026-10_30_17_AM-10.0.0.5.mes"), "stored"));
        QStringList paths;
        // Trace: "first" takes second 15; 15 is then taken, so "second" goes to 16; the 17 read
        // name is on disk, so 17 also counts as taken and "third" goes to 18.
        for (const char *text : {"first", "second", "third"}) {
            const saveResult r = messageFile::saveNewMessage(mainDir, fromAddress("10.0.0.5", text));
            QVERIFY2(r.ok(), qPrintable(r.error));
            paths << QFileInfo(r.path).fileName();
        }
        QCOMPARE(paths, (QStringList{prefix + "10.0.0.5.unr", "9_4_2026-10_30_16_AM-10.0.0.5.unr",
                                     "9_4_2026-10_30_18_AM-10.0.0.5.unr"}));
        QCOMPARE(messageFile::readMessageFile(received(paths[0]))->txtMessage(), QStringLiteral("first"));
        QCOMPARE(messageFile::readMessageFile(received(paths[1]))->txtMessage(), QStringLiteral("second"));
        QCOMPARE(messageFile::readMessageFile(received(paths[2]))->txtMessage(), QStringLiteral("third"));
        QCOMPARE(testSupport::readAll(received("9_4_2026-10_30_17_AM-10.0.0.5.mes")), QByteArray("stored"));
        // Each name still reads back as a date, a time and the address.
        QCOMPARE(messageFile::dateTimeOfFileName(paths[2]), when.addSecs(3));

        // Another sender in the same second has a name of its own.
        const saveResult other = messageFile::saveNewMessage(mainDir, fromAddress("10.0.0.6"));
        QCOMPARE(QFileInfo(other.path).fileName(), prefix + "10.0.0.6.unr");
    }

    void sameSecondAcrossMidnight()
    {
        // The last second of the year: the first save takes it, and the second moves on into the
        // next day and year, so the date part of the name changes along with the time.
        clock.at = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
        const saveResult a = messageFile::saveSentMessage(mainDir, {"Ann"}, {"10.0.0.5"}, bobRequest());
        const saveResult b = messageFile::saveSentMessage(mainDir, {"Ann"}, {"10.0.0.5"}, bobRequest());
        QVERIFY(a.ok() && b.ok());
        QCOMPARE(QFileInfo(a.path).fileName(), QStringLiteral("12_31_2026-11_59_59_PM-10.0.0.5.mes"));
        QCOMPARE(QFileInfo(b.path).fileName(), QStringLiteral("1_1_2027-12_00_00_AM-10.0.0.5.mes"));
    }

    void addressNeverLeavesTheFolder_data()
    {
        // The address part of a name keeps ASCII letters, digits and dots; each slash, backslash,
        // colon, space, comma, control character, CR, LF and non-ASCII character becomes one
        // underscore, and a long address is cut to 100 characters.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("part");
        QTest::newRow("parent folders") << "../../x"
                                        << ".._.._x";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "_etc_passwd";
        QTest::newRow("backslashes") << "..\\..\\x"
                                     << ".._.._x";
        QTest::newRow("control characters") << QStringLiteral("a\x01\tb\x7f") << "a__b_";
        QTest::newRow("line breaks") << "a\r\nb"
                                     << "a__b";
        QTest::newRow("spec replacements") << "a/b:c d,e"
                                           << "a_b_c_d_e";
        QTest::newRow("outside ASCII") << QStringLiteral("caf\u00e9\u20ac") << "caf__";
        // ".." is kept as it is; with the date prefix in front it is only part of a file name.
        QTest::newRow("only dots") << ".."
                                   << "..";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("long") << QString(300, QLatin1Char('9')) << QString(100, QLatin1Char('9'));
    }
    void addressNeverLeavesTheFolder()
    {
        QFETCH(QString, address);
        QFETCH(QString, part);
        QCOMPARE(messageFile::fileNameAddressPart(address), part);
        // Each of these addresses must still give exactly one file inside OldMessages, named with
        // the cleaned part.
        const saveResult r = messageFile::saveNewMessage(mainDir, fromAddress(address));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.path, received(prefix + part + ".unr"));
        QCOMPARE(allFiles(mainDir), QStringList{"OldMessages/" + prefix + part + ".unr"});
        // The low-memory road and the Sent copy clean the address part the same way (the read
        // name of the unread file above counts as taken, so the time moves on by one).
        const saveResult low = messageFile::lowMemSave(mainDir, bobRequest().replace("127.0.0.1", address));
        QVERIFY2(low.ok(), qPrintable(low.error));
        QCOMPARE(low.path, received("9_4_2026-10_30_16_AM-" + part + ".mes"));
        // The Sent copy goes to another folder, so the clock's own second is free there and prefix
        // is unchanged.
        const saveResult sent = messageFile::saveSentMessage(mainDir, {"X"}, {address}, bobRequest());
        QVERIFY2(sent.ok(), qPrintable(sent.error));
        QCOMPARE(sent.path, QDir(mainDir).filePath("OldMessages/Sent/" + prefix + part + ".mes"));
        QCOMPARE(allFiles(mainDir).size(), 3);
    }

    void fileNames_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<QString>("name");
        // Afternoon hours are written 12-hour with PM, and midnight hours as 12 with AM; several
        // addresses are joined by an underscore.
        QTest::newRow("received") << when << "10.0.0.5" << true << "9_4_2026-10_30_15_AM-10.0.0.5.unr";
        QTest::newRow("two recipients")
            << when << "10.0.0.5,10.0.0.7" << false << "9_4_2026-10_30_15_AM-10.0.0.5_10.0.0.7.mes";
        QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 31), QTime(12, 5, 0)) << "10.0.0.5" << false
                                   << "12_31_2026-12_05_00_PM-10.0.0.5.mes";
        QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 2), QTime(0, 0, 9)) << "10.0.0.5" << false
                                  << "1_2_2026-12_00_09_AM-10.0.0.5.mes";
    }
    void fileNames()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, addresses);
        QFETCH(bool, unread);
        QFETCH(QString, name);
        QCOMPARE(messageFile::messageFileName(at, addresses, unread), name);
        // Parsing the name must give back the exact date and time it was built from.
        QCOMPARE(messageFile::dateTimeOfFileName(name), at);
    }

    void markRead()
    {
        const saveResult first = messageFile::saveNewMessage(mainDir, fromAddress("10.0.0.5", "first"));
        QVERIFY(first.ok());
        const QByteArray bytes = testSupport::readAll(first.path);
        // markRead renames the file from .unr to .mes under the same time and address, keeps its
        // bytes and removes the unread file.
        const saveResult read = messageFile::markRead(first.path);
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(read.path, received(prefix + "10.0.0.5.mes"));
        QCOMPARE(testSupport::readAll(read.path), bytes);
        QVERIFY(!QFileInfo::exists(first.path));

        // An unread file whose read name is taken (put there by hand) moves on in time; the
        // stored read file is left as it was, and so is the unread file of the next second.
        QVERIFY(testSupport::writeAll(received(prefix + "10.0.0.5.unr"), "second"));
        QVERIFY(testSupport::writeAll(received("9_4_2026-10_30_16_AM-10.0.0.5.unr"), "next"));
        // Trace: the 15 read name belongs to the first file and an unread file already holds 16,
        // so the rename lands on 17.
        const saveResult second = messageFile::markRead(received(prefix + "10.0.0.5.unr"));
        QVERIFY2(second.ok(), qPrintable(second.error));
        QCOMPARE(second.path, received("9_4_2026-10_30_17_AM-10.0.0.5.mes"));
        QCOMPARE(testSupport::readAll(second.path), QByteArray("second"));
        QCOMPARE(testSupport::readAll(read.path), bytes);
        QCOMPARE(testSupport::readAll(received("9_4_2026-10_30_16_AM-10.0.0.5.unr")), QByteArray("next"));
        QCOMPARE(allFiles(mainDir), (QStringList{"OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes",
                                                 "OldMessages/9_4_2026-10_30_16_AM-10.0.0.5.unr",
                                                 "OldMessages/9_4_2026-10_30_17_AM-10.0.0.5.mes"}));
    }

    void markReadFailures_data()
    {
        // The rows cover a file that does not exist, a file that is not unread, and a taken read
        // name on a file whose name has no time to move forward.
        QTest::addColumn<QString>("file");   // created with some bytes when not empty
        QTest::addColumn<QString>("target"); // created too when not empty
        QTest::addColumn<QString>("argument");
        QTest::newRow("missing") << ""
                                 << ""
                                 << "OldMessages/" + prefix + "10.0.0.5.unr";
        QTest::newRow("not unread") << "OldMessages/a.mes"
                                    << ""
                                    << "OldMessages/a.mes";
        QTest::newRow("taken, name without a time") << "OldMessages/note.unr"
                                                    << "OldMessages/note.mes"
                                                    << "OldMessages/note.unr";
    }
    void markReadFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, target);
        QFETCH(QString, argument);
        if (!file.isEmpty())
            QVERIFY(testSupport::writeAll(QDir(mainDir).filePath(file), "file"));
        if (!target.isEmpty())
            QVERIFY(testSupport::writeAll(QDir(mainDir).filePath(target), "target"));
        const QStringList before = allFiles(mainDir);
        // A failed markRead must report an error and leave every file, including any file already
        // at the target name, exactly as before.
        const saveResult r = messageFile::markRead(QDir(mainDir).filePath(argument));
        QVERIFY(!r.ok());
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(allFiles(mainDir), before);
        if (!target.isEmpty())
            QCOMPARE(testSupport::readAll(QDir(mainDir).filePath(target)), QByteArray("target"));
    }

    void failuresWriteNothing_data()
    {
        // The rows cover missing folders, a request with no message fields (no separator or too
        // few fields), and a Trash copy given one flag line where the earlier row gives sixteen.
        QTest::addColumn<Writer>("write");
        QTest::addColumn<bool>("removeFolders");
        QTest::newRow("received, folder missing") << Writer([](const QString &m) {
            return messageFile::saveNewMessage(m, fromAddress("10.0.0.5"));
        }) << true;
        QTest::newRow("Sent copy, folder missing") << Writer([](const QString &m) {
            return messageFile::saveSentMessage(m, {"A"}, {"1.2.3.4"}, bobRequest());
        }) << true;
        QTest::newRow("low memory, no message")
            << Writer([](const QString &m) { return messageFile::lowMemSave(m, "searchNet "); }) << false;
        QTest::newRow("Sent copy, no message") << Writer([](const QString &m) {
            return messageFile::saveSentMessage(m, {"A"}, {"1.2.3.4"}, "x`~`y");
        }) << false;
        QTest::newRow("Trash copy, lines missing") << Writer([](const QString &m) {
            return messageFile::saveTrashCopy(m, "Me", "1.2.3.4", "9/4/1998", "9:05:00 AM", {"1"}, {"x"});
        }) << false;
    }
    void failuresWriteNothing()
    {
        QFETCH(Writer, write);
        QFETCH(bool, removeFolders);
        // Removes OldMessages with its Sent and Trash folders; allFiles lists files only, so the
        // check below proves that no file is written, not that no folder is made.
        if (removeFolders)
            QVERIFY(QDir(QDir(mainDir).filePath("OldMessages")).removeRecursively());
        const saveResult r = write(mainDir);
        QVERIFY(!r.ok());
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(allFiles(mainDir), QStringList());
    }

    void trashCopyWithUnreadableScheduleUsesNow()
    {
        // The schedule strings cannot be read as a date and time, so the name falls back to the
        // clock; the file still stores the strings exactly as given.
        const saveResult r = messageFile::saveTrashCopy(mainDir, "Me", "1.2.3.4", "someday", "soon",
                                                        QStringList(16, " 0 "), {"x"});
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(QFileInfo(r.path).fileName(), prefix + "1.2.3.4.mes");
        const auto c = messageFile::readMessageFile(r.path);
        QVERIFY(c);
        QCOMPARE(c->messageDate, QStringLiteral("someday"));
        QCOMPARE(c->messageTime, QStringLiteral("soon"));
    }
};

QTEST_GUILESS_MAIN(tst_messageFile)
#include "tst_messageFile.moc"
