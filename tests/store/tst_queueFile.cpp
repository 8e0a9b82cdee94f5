// The queue file: reading it block by block, the entry's conversions, finding an entry again,
// and every change through the queue store (temp.dat renamed over fMessage.dat) with the
// file's stray and damaged lines kept byte for byte.
#include "common/queueSamples.h"
#include "common/testSupport.h"
#include "platform/legacyText.h"
#include "store/queueFile.h"
#include "store/queueMessage.h"
#include "store/queueStore.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using queueFile::EntryLocator;
using queueFile::queueEntry;
using queueFile::Segment;
using testSupport::crlfLines;
using testSupport::queueEntryLines;
using Kind = QueueStore::WriteFailure;
const std::optional<Kind> done; // the kind of a change that was made: none
Q_DECLARE_METATYPE(legacy::SyncKind)

namespace
{

const QString startTag = QStringLiteral("`~`NewMessageDate`~`");
const QString endTag = QStringLiteral("`~`EndMessage`~`");

QByteArray entryBytes(const QString &subject,
                      const QString &schedule = QStringLiteral("9/4/2026,10:30:00 AM"))
{
    return crlfLines(queueEntryLines(schedule, QStringLiteral(",10.0.0.5"), subject));
}

// The kinds of the segments, one letter each: E entry, D damaged block, S stray lines.
QString kinds(const queueFile::QueueContent &content)
{
    QString out;
    for (const Segment &s : content.segments)
        out += s.kind == Segment::Kind::Entry ? u'E' : s.kind == Segment::Kind::Damaged ? u'D' : u'S';
    return out;
}

QStringList subjects(const QList<queueEntry> &entries)
{
    QStringList out;
    for (const queueEntry &e : entries)
        out << e.subject();
    return out;
}

// An entry with the given subject and text, parsed from its written lines.
queueEntry sampleEntry(const QString &subject,
                       const QStringList &text = {QStringLiteral("line A"), QStringLiteral("line B")})
{
    const auto content = queueFile::parse(
        crlfLines(queueEntryLines(QStringLiteral("9/4/2026,10:30:00 AM"), ",10.0.0.5", subject, text)));
    Q_ASSERT(content.entries.size() == 1);
    return content.entries.first();
}

Message sampleMessage(const QString &text)
{
    Message m;
    m.chkUrgent = Flag::fromWire("1");
    m.chkMustReply = Flag::fromWire("0");
    m.txtSubject = "Lunch";
    m.txtName = "Carl";
    m.txtCompany = "Acme \"Widgets\", Inc.";
    m.txtAccountNum = "A-17";
    m.txtPhoneNum = "555-1212";
    m.txtExt = "12";
    m.txtFaxNum = "555-1213";
    const char *const checks[checkCount] = {"1", "0", "0", "1", "0", "0", "1"};
    for (int i = 0; i < checkCount; ++i)
        m.checks[size_t(i)] = Flag::fromWire(checks[i]);
    m.txtMessage = text;
    return m;
}

} // namespace

class tst_queueFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // Reading.
    void parse_data();
    void parse();
    void entryLinesByPosition();
    void scheduledAt_data();
    void scheduledAt();
    void recipients_data();
    void recipients();
    void recipientLineWithout_data();
    void recipientLineWithout();

    // Conversions.
    void payloadOfAnEntry();
    void readings_data();
    void readings();
    void entryOfAMessage_data();
    void entryOfAMessage();
    void refusal_data();
    void refusal();

    // Finding an entry again.
    void findEntry_data();
    void findEntry();
    void exactEntry_data();
    void exactEntry();
    void findInTurn_data();
    void findInTurn();

    // The store.
    void readMissingAndUnreadable();
    void appendCreatesTheFile();
    void appendAfterWhatIsThere_data();
    void appendAfterWhatIsThere();
    void appendRefused();
    void changesFromTwoThreadsAtOnce();
    void takeOut_data();
    void takeOut();
    void takeOutNothingFound();
    void takeOutWaitsForTheCheck();
    void replaceSchedule_data();
    void replaceSchedule();
    void replaceRecipients_data();
    void replaceRecipients();
    void failedWriteLeavesTheQueue();
    void takeOutToTrash_data();
    void takeOutToTrash();
    void takeOutAllToTrash_data();
    void takeOutAllToTrash();
    void unsyncedQueueKeepsTheTrashCopies();
    void sizeLimit();
    void unreadableQueueStays_data();
    void unreadableQueueStays();
    void changeUpToTheLimit_data();
    void changeUpToTheLimit();
    void changeSyncsRenamesSyncs_data();
    void changeSyncsRenamesSyncs();
    void failedSyncIsReported_data();
    void failedSyncIsReported();

private:
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    QByteArray queueBytes() const { return testSupport::readAll(path("fMessage.dat")); }
    void writeQueue(const QByteArray &bytes) { QVERIFY(testSupport::writeAll(path("fMessage.dat"), bytes)); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_queueFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_queueFile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QStringList>("subjects");

    const QByteArray a = entryBytes("A"), b = entryBytes("B");
    QStringList cut = queueEntryLines("9/4/2026,10:30:00 AM", ",10.0.0.5", "Cut");
    cut = cut.mid(0, 8); // tag, schedule, recipients and five field lines

    QTest::newRow("empty") << QByteArray() << "" << QStringList();
    QTest::newRow("two entries") << a + b << "EE" << QStringList{"A", "B"};
    QTest::newRow("stray lines between and after") << a + "\r\n  \r\n" + b + "junk\r\n"
                                                   << "ESES" << QStringList{"A", "B"};
    QTest::newRow("lines before the first entry") << "junk\r\n" + a << "SE" << QStringList{"A"};
    QTest::newRow("entry cut short at the end") << a + crlfLines(cut) << "ED" << QStringList{"A"};
    QTest::newRow("cut short, no last line end") << a + crlfLines(cut).chopped(2) << "ED" << QStringList{"A"};
    QTest::newRow("cut short by the next entry") << crlfLines(cut) + b << "DE" << QStringList{"B"};
    QTest::newRow("end tag too early") << crlfLines(cut << endTag) + b << "DE" << QStringList{"B"};
    {
        QStringList noText = queueEntryLines("9/4/2026,10:30:00 AM", ",10.0.0.5", "None", {});
        QTest::newRow("no text line") << crlfLines(noText) + a << "DE" << QStringList{"A"};
    }
    {
        // A text line that reads as the start tag (an older writer let it through) cuts the
        // entry; its second half runs to the end tag as an entry whose schedule is no date.
        const QStringList text{"first", startTag, "not a date", ",10.0.0.9"};
        QStringList split = queueEntryLines("9/4/2026,10:30:00 AM", ",10.0.0.5", "Split", text);
        for (int i = 0; i < 17; ++i)
            split.insert(split.size() - 1, QString::number(i));
        QTest::newRow("start tag inside the text") << crlfLines(split) + b << "DEE" << QStringList{"2", "B"};
    }
    QTest::newRow("end tag alone") << (crlfLines({endTag}) + a) << "SE" << QStringList{"A"};
    {
        QByteArray crOnly = a;
        crOnly.replace("\r\n", "\r");
        QTest::newRow("CR line ends, none after the last line")
            << crOnly + b.chopped(2) << "EE" << QStringList{"A", "B"};
    }
    {
        // A lone LF stays inside its line: here it makes the start tag no tag.
        QByteArray lf = a;
        lf.replace("`~`NewMessageDate`~`\r\n", "`~`NewMessageDate`~`\n\r\n");
        QTest::newRow("lone LF inside a line") << lf + b << "SE" << QStringList{"B"};
    }
}

// Every row: the segments in order, the entries, and the file again byte for byte.
void tst_queueFile::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kinds);
    QFETCH(QStringList, subjects);
    const queueFile::QueueContent content = queueFile::parse(bytes);
    QCOMPARE(::kinds(content), kinds);
    QCOMPARE(::subjects(content.entries), subjects);
    QCOMPARE(content.bytes(), bytes);
    int number = 0;
    for (const Segment &s : content.segments)
        if (s.kind == Segment::Kind::Entry)
            QCOMPARE(s.entryNumber, number++);
}

void tst_queueFile::entryLinesByPosition()
{
    const QStringList lines = queueEntryLines("1/2/2020,9:05:00 AM", ",127.0.0.1", "Hello");
    const auto content = queueFile::parse(crlfLines(lines));
    QCOMPARE(content.entries.size(), 1);
    const queueEntry &e = content.entries.first();
    QCOMPARE(e.scheduleLine, QString("1/2/2020,9:05:00 AM"));
    QCOMPARE(e.recipientLine, QString(",127.0.0.1"));
    QCOMPARE(e.fieldLines[0], QString(" 0 "));
    QCOMPARE(e.subject(), QString("Hello"));
    QCOMPARE(e.fieldLines[8], QString("555-1212"));
    QCOMPARE(e.fieldLines[15], QString(" 0 "));
    QCOMPARE(e.textLines, QStringList({"line A", "line B"}));
    QCOMPARE(e.lines(), lines);
    QCOMPARE(e.entryLines(), lines.mid(2, lines.size() - 3));
    QCOMPARE(queueFile::serialise(e), crlfLines(lines));
}

void tst_queueFile::scheduledAt_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("four-digit year") << "1/2/2020,9:05:00 AM" << QDateTime(QDate(2020, 1, 2), QTime(9, 5));
    QTest::newRow("two-digit year") << "1/2/20,9:05:00 AM" << QDateTime(QDate(2020, 1, 2), QTime(9, 5));
    QTest::newRow("half past midnight")
        << "12/31/2026,12:30:00 AM" << QDateTime(QDate(2026, 12, 31), QTime(0, 30));
    QTest::newRow("after noon") << "9/4/2026,12:05:00 PM" << QDateTime(QDate(2026, 9, 4), QTime(12, 5));
    QTest::newRow("blanks around the parts")
        << " 9/4/2026 , 2:05:00 PM " << QDateTime(QDate(2026, 9, 4), QTime(14, 5));
    QTest::newRow("no comma") << "9/4/2026 10:30:00 AM" << QDateTime();
    QTest::newRow("no date") << "September,10:30:00 AM" << QDateTime();
    QTest::newRow("no time") << "9/4/2026,25:00:00 AM" << QDateTime();
    QTest::newRow("a second comma") << "9/4/2026,10:30:00 AM,x" << QDateTime();
}

void tst_queueFile::scheduledAt()
{
    QFETCH(QString, line);
    QFETCH(QDateTime, expected);
    queueEntry e;
    e.scheduleLine = line;
    const auto when = e.scheduledAt();
    QCOMPARE(when.value_or(QDateTime()), expected);
}

void tst_queueFile::recipients_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("all");
    QTest::addColumn<QString>("first");
    QTest::newRow("one") << ",127.0.0.1"
                         << "127.0.0.1"
                         << "127.0.0.1";
    QTest::newRow("two") << ",10.0.0.5,10.0.0.7"
                         << "10.0.0.5,10.0.0.7"
                         << "10.0.0.5";
    QTest::newRow("three") << ",10.0.0.5,10.0.0.7,10.0.0.9"
                           << "10.0.0.5,10.0.0.7,10.0.0.9"
                           << "10.0.0.5";
    QTest::newRow("none") << ""
                          << ""
                          << "";
}

void tst_queueFile::recipients()
{
    QFETCH(QString, line);
    QFETCH(QString, all);
    QFETCH(QString, first);
    queueEntry e;
    e.recipientLine = line;
    QCOMPARE(e.recipients(), all);
    QCOMPARE(e.firstRecipient(), first);
}

// A delivered recipient leaves the line: one place of its address, with the comma that joined it.
void tst_queueFile::recipientLineWithout_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("after");
    QTest::newRow("first") << ",10.0.0.5,10.0.0.7,10.0.0.9"
                           << "10.0.0.5"
                           << ",10.0.0.7,10.0.0.9";
    QTest::newRow("middle") << ",10.0.0.5,10.0.0.7,10.0.0.9"
                            << "10.0.0.7"
                            << ",10.0.0.5,10.0.0.9";
    QTest::newRow("last") << ",10.0.0.5,10.0.0.7"
                          << "10.0.0.7"
                          << ",10.0.0.5";
    QTest::newRow("twice in the line: the first place") << ",10.0.0.5,10.0.0.7,10.0.0.5"
                                                        << "10.0.0.5"
                                                        << ",10.0.0.7,10.0.0.5";
    QTest::newRow("only the whole address") << ",10.0.0.55,10.0.0.5"
                                            << "10.0.0.5"
                                            << ",10.0.0.55";
    QTest::newRow("an empty place stays") << ",10.0.0.5,,10.0.0.7"
                                          << "10.0.0.5"
                                          << ",,10.0.0.7";
    QTest::newRow("not in the line") << ",10.0.0.5,10.0.0.7"
                                     << "10.0.0.9"
                                     << ",10.0.0.5,10.0.0.7";
    QTest::newRow("no line") << ""
                             << "10.0.0.5"
                             << "";
}

void tst_queueFile::recipientLineWithout()
{
    QFETCH(QString, line);
    QFETCH(QString, address);
    QFETCH(QString, after);
    QCOMPARE(queueFile::recipientLineWithout(line, address), after);
}

// Flags lose their blanks, the other fields travel as stored (a leading blank included), the
// text lines are joined by a bare LF.
void tst_queueFile::payloadOfAnEntry()
{
    const auto content = queueFile::parse(crlfLines(queueEntryLines("1/2/2020,9:05:00 AM")));
    QCOMPARE(
        legacy::toCp1252(payload::join(queueFile::toMessage(content.entries.first(), "Ann", "127.0.0.1"))),
        QByteArray("Ann`~`127.0.0.1`~`0`~`1`~`Hello`~`Carl`~`Acme`~``~``~``~`555-1212`~`1`~`0`~`0`~`0`~`0`~`"
                   "0`~`0`~`line A\nline B"));
    QCOMPARE(queueFile::toMessage(sampleEntry(" Lunch"), "Ann", "127.0.0.1").txtSubject, QString(" Lunch"));
    QCOMPARE(queueFile::toMessage(sampleEntry("x", {"a", "", "c"}), "Ann", "127.0.0.1").txtMessage,
             QString("a\n\nc"));
}

// The two readings of one entry: as it is sent (a flag is exactly "1" once its blanks are gone,
// the text lines joined by LF) and as a stored copy keeps it (every line as it stands, a flag set
// when it is "1" without whatever blanks surround it, the schedule as date and time, the text
// lines joined by CR LF so that a lone LF inside a line stays there).
void tst_queueFile::readings_data()
{
    QTest::addColumn<QString>("flagLine"); // the telephoned line
    QTest::addColumn<bool>("setAsSent");
    QTest::addColumn<QString>("sentText");
    QTest::addColumn<bool>("setAsStored");
    QTest::newRow("printed 1") << " 1 " << true << "1" << true;
    QTest::newRow("printed 0") << " 0 " << false << "0" << false;
    QTest::newRow("bare 1") << "1" << true << "1" << true;
    QTest::newRow("tab before 1") << "\t1" << false << "\t1" << true;
    QTest::newRow("11") << " 11 " << false << "11" << false;
}

void tst_queueFile::readings()
{
    QFETCH(QString, flagLine);
    QFETCH(bool, setAsSent);
    QFETCH(QString, sentText);
    QFETCH(bool, setAsStored);
    queueEntry e = sampleEntry(" Lunch", {"Bring a\nfriend", "", "Bye"});
    e.fieldLines[9] = flagLine;

    const Message sent = queueFile::toMessage(e, "Ann", "127.0.0.1");
    QCOMPARE(sent.check(Check::Telephoned), Flag(setAsSent, sentText));
    QCOMPARE(sent.chkMustReply, Flag(true, "1"));
    QCOMPARE(sent.txtSubject, " Lunch");
    QCOMPARE(sent.txtMessage, "Bring a\nfriend\n\nBye");
    QVERIFY(sent.messageDate.isEmpty() && sent.messageTime.isEmpty());

    const Message stored =
        queueFile::toMessage(e, "Front Desk", e.recipients(), queueFile::Reading::AsStored);
    QCOMPARE(stored.fromName, "Front Desk");
    QCOMPARE(stored.fromAddress, "10.0.0.5");
    QCOMPARE(stored.messageDate, "9/4/2026");
    QCOMPARE(stored.messageTime, "10:30:00 AM");
    QCOMPARE(stored.check(Check::Telephoned), Flag(setAsStored, flagLine));
    QCOMPARE(stored.chkMustReply, Flag(true, " 1 "));
    QCOMPARE(stored.txtSubject, " Lunch");
    QCOMPARE(stored.urgentToManualFax(), QStringList(e.fieldLines.begin(), e.fieldLines.end()));
    QCOMPARE(stored.txtMessage, "Bring a\nfriend\r\n\r\nBye");
}

void tst_queueFile::entryOfAMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one line") << "Call back" << QStringList{"Call back"};
    QTest::newRow("empty text: one empty line") << "" << QStringList{""};
    QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("LF and CR") << "a\nb\rc" << QStringList{"a", "b", "c"};
    QTest::newRow("line break at the end: an empty last line") << "a\n" << QStringList{"a", ""};
    QTest::newRow("group message") << "GROUP MESSAGE:\r\n\r\nCall the bank"
                                   << QStringList{"GROUP MESSAGE:", "", "Call the bank"};
}

// The entry that queues a message: flags as printed numbers, the text one line per line, and
// what the entry sends is the message again (its text with LF line breaks).
void tst_queueFile::entryOfAMessage()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    const queueEntry e =
        queueFile::fromMessage(sampleMessage(text), "9/5/2026,2:05:00 PM", ",10.0.0.5,10.0.0.7");
    QCOMPARE(e.textLines, lines);
    QStringList expected{startTag,
                         "9/5/2026,2:05:00 PM",
                         ",10.0.0.5,10.0.0.7",
                         " 1 ",
                         " 0 ",
                         "Lunch",
                         "Carl",
                         "Acme \"Widgets\", Inc.",
                         "A-17",
                         "555-1212",
                         "12",
                         "555-1213",
                         " 1 ",
                         " 0 ",
                         " 0 ",
                         " 1 ",
                         " 0 ",
                         " 0 ",
                         " 1 "};
    expected << lines << endTag;
    QCOMPARE(queueFile::serialise(e), crlfLines(expected));
    QVERIFY(queueFile::refusal(e).isEmpty());

    Message back = sampleMessage(lines.join(u'\n'));
    back.fromName = "Ann";
    back.fromAddress = "10.0.0.1";
    QCOMPARE(
        queueFile::toMessage(queueFile::parse(queueFile::serialise(e)).entries.value(0), "Ann", "10.0.0.1"),
        back);
}

void tst_queueFile::refusal_data()
{
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << QStringList{"a", "b"} << "Lunch" << false;
    QTest::newRow("text line is the end tag") << QStringList{"a", endTag, "b"} << "Lunch" << true;
    QTest::newRow("text line is the start tag") << QStringList{startTag} << "Lunch" << true;
    QTest::newRow("end tag with more on the line")
        << QStringList{endTag + " ", "x" + startTag} << "Lunch" << false;
    QTest::newRow("subject is the end tag") << QStringList{"a"} << endTag << true;
    QTest::newRow("CR inside a line") << QStringList{"a\rb"} << "Lunch" << true;
    QTest::newRow("no text line") << QStringList() << "Lunch" << true;
}

void tst_queueFile::refusal()
{
    QFETCH(QStringList, text);
    QFETCH(QString, subject);
    QFETCH(bool, refused);
    queueEntry e = sampleEntry("x");
    e.fieldLines[2] = subject;
    e.textLines = text;
    QCOMPARE(!queueFile::refusal(e).isEmpty(), refused);
}

void tst_queueFile::findEntry_data()
{
    QTest::addColumn<QStringList>("queued"); // subjects in file order
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QString>("meant");
    QTest::addColumn<int>("found"); // -1: none
    QTest::newRow("still in its place") << QStringList{"A", "B", "C"} << 1 << "B" << 1;
    QTest::newRow("moved down after a take-out") << QStringList{"B", "C"} << 2 << "C" << 1;
    QTest::newRow("gone") << QStringList{"B", "C"} << 0 << "A" << -1;
    QTest::newRow("equal entries: the remembered one") << QStringList{"A", "B", "C", "B"} << 3 << "B" << 3;
    QTest::newRow("equal entries: else the first") << QStringList{"A", "B", "C", "B"} << 2 << "B" << 1;
    QTest::newRow("number beyond the queue") << QStringList{"A", "B"} << 10 << "B" << 1;
}

void tst_queueFile::findEntry()
{
    QFETCH(QStringList, queued);
    QFETCH(int, remembered);
    QFETCH(QString, meant);
    QFETCH(int, found);
    QList<queueEntry> entries;
    for (const QString &subject : queued)
        entries << sampleEntry(subject);
    // The schedule line plays no part: a changed send time still finds its entry.
    queueEntry lookedFor = sampleEntry(meant);
    lookedFor.scheduleLine = "1/1/2030,1:00:00 PM";
    QCOMPARE(queueFile::findEntry(entries, remembered, lookedFor.entryLines()).value_or(-1), found);
    QCOMPARE(EntryLocator::matching(remembered, lookedFor.entryLines()).find(entries).value_or(-1), found);
}

// The entry exactly as it was read, its schedule line too: one whose send time has changed
// since is not found.
void tst_queueFile::exactEntry_data()
{
    QTest::addColumn<QStringList>("queued"); // subjects in file order; "B*": B at another time
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("found"); // -1: none
    QTest::newRow("still in its place") << QStringList{"A", "B", "C"} << 1 << 1;
    QTest::newRow("moved down") << QStringList{"B", "C"} << 1 << 0;
    QTest::newRow("send time changed") << QStringList{"A", "B*", "C"} << 1 << -1;
    QTest::newRow("changed one and the same one") << QStringList{"B*", "A", "B"} << 0 << 2;
    QTest::newRow("equal entries: the remembered one") << QStringList{"B", "A", "B"} << 2 << 2;
}

void tst_queueFile::exactEntry()
{
    QFETCH(QStringList, queued);
    QFETCH(int, remembered);
    QFETCH(int, found);
    QList<queueEntry> entries;
    for (const QString &subject : queued) {
        entries << sampleEntry(subject.left(1));
        if (subject.endsWith(u'*'))
            entries.last().scheduleLine = "1/1/2030,1:00:00 PM";
    }
    QCOMPARE(EntryLocator::exactly(remembered, sampleEntry("B")).find(entries).value_or(-1), found);
}

// Several writers in turn, each finding its entry in the queue the ones before it left.
void tst_queueFile::findInTurn_data()
{
    QTest::addColumn<QStringList>("queued");   // subjects in file order; "B*": B at another time
    QTest::addColumn<QStringList>("locators"); // "<number><how><subject>": = matching, ! exactly, @ at
    QTest::addColumn<QList<int>>("found");     // numbers in queued; -1: none
    QTest::newRow("numbers moved down")
        << QStringList{"A", "B", "C"} << QStringList{"0=A", "1=B", "2=C"} << QList<int>{0, 1, 2};
    QTest::newRow("last first") << QStringList{"A", "B", "C"} << QStringList{"2=C", "0=A", "1=B"}
                                << QList<int>{2, 0, 1};
    QTest::newRow("equal entries, the remembered one first")
        << QStringList{"B", "A", "B"} << QStringList{"2=B", "0=B"} << QList<int>{2, 0};
    QTest::newRow("equal entries, the remembered one gone")
        << QStringList{"B", "A", "B"} << QStringList{"0=B", "2=B", "2=B"} << QList<int>{0, 2, -1};
    QTest::newRow("one gone among them")
        << QStringList{"A", "B", "C"} << QStringList{"0=A", "1=X", "1=C"} << QList<int>{0, -1, 2};
    QTest::newRow("numbers alone") << QStringList{"A", "B", "C"} << QStringList{"0@", "0@", "1@"}
                                   << QList<int>{0, 1, -1};
    QTest::newRow("exactly: a changed send time is another entry")
        << QStringList{"B*", "A", "B"} << QStringList{"0!B", "0!B"} << QList<int>{2, -1};
}

void tst_queueFile::findInTurn()
{
    QFETCH(QStringList, queued);
    QFETCH(QStringList, locators);
    QFETCH(QList<int>, found);
    QList<queueEntry> entries;
    for (const QString &subject : queued) {
        entries << sampleEntry(subject.left(1));
        if (subject.endsWith(u'*'))
            entries.last().scheduleLine = "1/1/2030,1:00:00 PM";
    }
    QList<EntryLocator> which;
    for (const QString &l : locators) {
        const int number = l.left(1).toInt();
        const QChar how = l[1];
        const queueEntry meant = sampleEntry(l.mid(2));
        which << (how == u'='   ? EntryLocator::matching(number, meant.entryLines())
                  : how == u'!' ? EntryLocator::exactly(number, meant)
                                : EntryLocator::at(number));
    }
    QCOMPARE(queueFile::findInTurn(entries, which), found);
}

void tst_queueFile::readMissingAndUnreadable()
{
    QueueStore store(m_dir->path());
    QCOMPARE(store.length(), qint64(-1));
    auto missing = store.read();
    QVERIFY(missing && missing->segments.isEmpty());

    QVERIFY(QDir(m_dir->path()).mkdir("fMessage.dat"));
    const auto unreadable = store.read();
    QVERIFY(!unreadable);
    QVERIFY2(unreadable.error().contains("fMessage.dat"), qPrintable(unreadable.error()));
    QCOMPARE(store.length(), qint64(-1));
    // A queue that cannot be read is never replaced.
    QCOMPARE(store.append(sampleEntry("A")).kind(), Kind::Failed);
    QVERIFY(QFileInfo(path("fMessage.dat")).isDir());
}

void tst_queueFile::appendCreatesTheFile()
{
    QueueStore store(m_dir->path());
    QSignalSpy changed(&store, &QueueStore::changed);
    const auto result = store.append(sampleEntry("A"));
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(queueBytes(), entryBytes("A"));
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(store.length(), qint64(entryBytes("A").size()));
}

void tst_queueFile::appendAfterWhatIsThere_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("joint"); // what goes between the old bytes and the entry
    const QByteArray a = entryBytes("A");
    QTest::newRow("ends with CR LF") << a << QByteArray();
    QTest::newRow("ends with CR") << a.chopped(1) << QByteArray();
    QTest::newRow("damaged tail inside a line") << a + "`~`NewMessageDate`~`\r\n9/4/20" << QByteArray("\r\n");
    QTest::newRow("lone LF at the end") << a + "stray\n" << QByteArray("\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray();
}

// The old bytes stay as they are; the new entry reads as the last entry.
void tst_queueFile::appendAfterWhatIsThere()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, joint);
    writeQueue(before);
    QueueStore store(m_dir->path());
    QVERIFY(store.append(sampleEntry("B")).ok());
    QCOMPARE(queueBytes(), before + joint + entryBytes("B"));
    const auto content = queueFile::parse(queueBytes());
    QCOMPARE(content.entries.last(), sampleEntry("B"));
}

// Two stores on one queue change it from two threads at once (a delivery's end takes its entry
// out away from the windows while a window queues a message): every change is made, none lost.
void tst_queueFile::changesFromTwoThreadsAtOnce()
{
    constexpr int each = 40;
    std::atomic<int> failures{0};
    const auto appendAll = [&](const QString &prefix) {
        QueueStore store(m_dir->path());
        for (int i = 0; i < each; ++i) {
            if (!store.append(sampleEntry(prefix + QString::number(i))).ok())
                ++failures;
        }
    };
    std::thread one(appendAll, QStringLiteral("one "));
    std::thread two(appendAll, QStringLiteral("two "));
    one.join();
    two.join();
    QCOMPARE(failures.load(), 0);
    const auto content = QueueStore(m_dir->path()).read();
    QVERIFY(content);
    QCOMPARE(content->entries.size(), 2 * each);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
}

void tst_queueFile::appendRefused()
{
    QueueStore store(m_dir->path());
    QSignalSpy changed(&store, &QueueStore::changed);
    queueEntry entry = sampleEntry("A");
    entry.textLines = QStringList{"a", endTag};
    const auto result = store.append(entry);
    QCOMPARE(result.kind(), Kind::Refused);
    QVERIFY(result.error().contains(endTag));
    QVERIFY(!QFileInfo::exists(path("fMessage.dat")));
    QCOMPARE(changed.size(), 0);
}

void tst_queueFile::takeOut_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QString>("meant");
    QTest::addColumn<QByteArray>("after");
    const QByteArray a = entryBytes("A"), b = entryBytes("B"), c = entryBytes("C");
    const QByteArray damaged = crlfLines(queueEntryLines("9/4/2026,10:30:00 AM").mid(0, 6));
    const QByteArray tail = "`~`NewMessageDate`~`\r\n9/4/2026,10:3";
    QTest::newRow("the only entry: an empty file") << a << 0 << "A" << QByteArray();
    QTest::newRow("damage and stray lines stay") << "junk\r" + a + damaged + b + "\r\n" + c + tail << 1 << "B"
                                                 << "junk\r" + a + damaged + "\r\n" + c + tail;
    QTest::newRow("last entry before a damaged tail") << a + b + tail << 1 << "B" << a + tail;
    QTest::newRow("moved since the list was read") << b + c << 2 << "C" << b;
    // "x" ends with a lone CR, the line after the entry starts with LF: joined as they are,
    // the CR and LF would become one line end and "\nfoo" would lose its LF.
    QTest::newRow("lines around it stay apart") << "x\r" + a + "\nfoo\r\n"
                                                << 0 << "A" << QByteArray("x\r\n\nfoo\r\n");
}

void tst_queueFile::takeOut()
{
    QFETCH(QByteArray, before);
    QFETCH(int, remembered);
    QFETCH(QString, meant);
    QFETCH(QByteArray, after);
    writeQueue(before);
    QueueStore store(m_dir->path());
    QSignalSpy changed(&store, &QueueStore::changed);
    const auto result = store.takeOut(EntryLocator::matching(remembered, sampleEntry(meant).entryLines()));
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.valueOr(queueEntry()), sampleEntry(meant));
    QCOMPARE(queueBytes(), after);
    QVERIFY(QFileInfo(path("fMessage.dat")).isFile());
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    QCOMPARE(changed.size(), 1);
}

// An entry that is no longer queued: nothing is written.
void tst_queueFile::takeOutNothingFound()
{
    const QByteArray before = entryBytes("A") + entryBytes("B");
    writeQueue(before);
    QueueStore store(m_dir->path());
    QSignalSpy changed(&store, &QueueStore::changed);
    QCOMPARE(store.takeOut(EntryLocator::matching(0, sampleEntry("C").entryLines())).kind(), Kind::NotFound);
    QCOMPARE(store.takeOut(EntryLocator::at(2)).kind(), Kind::NotFound);
    QCOMPARE(queueBytes(), before);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    QCOMPARE(changed.size(), 0);

    QFile::remove(path("fMessage.dat"));
    QCOMPARE(store.takeOut(EntryLocator::at(0)).kind(), Kind::NotFound);
    QVERIFY(!QFileInfo::exists(path("fMessage.dat")));
}

// The check runs when the new queue stands complete in temp.dat; its refusal keeps the entry.
void tst_queueFile::takeOutWaitsForTheCheck()
{
    const QByteArray a = entryBytes("A"), b = entryBytes("B");
    writeQueue(a + b);
    QueueStore store(m_dir->path());
    QByteArray seenInTemp;
    queueEntry seenEntry;
    auto refuse = [&](const queueEntry &entry) -> Result<void> {
        seenInTemp = testSupport::readAll(path("temp.dat"));
        seenEntry = entry;
        return Failure("the Trash copy could not be written");
    };
    const auto refused = store.takeOut(EntryLocator::at(0), refuse);
    QCOMPARE(refused.kind(), Kind::Failed);
    QCOMPARE(refused.error(), QString("the Trash copy could not be written"));
    QCOMPARE(seenInTemp, b);
    QCOMPARE(seenEntry, sampleEntry("A"));
    QCOMPARE(queueBytes(), a + b);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));

    QVERIFY(store.takeOut(EntryLocator::at(0), [](const queueEntry &) { return Result<void>(); }).ok());
    QCOMPARE(queueBytes(), b);
}

void tst_queueFile::replaceSchedule_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("byLines");
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("after"); // empty: nothing written
    const QByteArray a = entryBytes("A"), b = entryBytes("B"), c = entryBytes("C");
    const QByteArray newB = entryBytes("B", "9/5/2026,2:05:00 PM");
    QTest::newRow("entry 1 of three") << a + b + c << false << 1 << a + newB + c;
    QTest::newRow("number beyond the queue") << a + b << false << 2 << QByteArray();
    QTest::newRow("found again by its lines") << b + c << true << 1 << newB + c;
    {
        QByteArray crOnly = b;
        crOnly.replace("\r\n", "\r");
        QByteArray newCrOnly = newB;
        newCrOnly.replace("\r\n", "\r");
        QTest::newRow("its line end stays") << a + crOnly << false << 1 << a + newCrOnly;
    }
    QTest::newRow("stray lines stay")
        << "x\r\n" + a + "\r\n" + b << false << 1 << "x\r\n" + a + "\r\n" + newB;
}

void tst_queueFile::replaceSchedule()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, byLines);
    QFETCH(int, number);
    QFETCH(QByteArray, after);
    writeQueue(before);
    QueueStore store(m_dir->path());
    QSignalSpy changed(&store, &QueueStore::changed);
    const EntryLocator which =
        byLines ? EntryLocator::matching(number, sampleEntry("B").entryLines()) : EntryLocator::at(number);
    const auto result = store.replaceSchedule(which, "9/5/2026,2:05:00 PM");
    QCOMPARE(result.kind(), after.isEmpty() ? Kind::NotFound : done);
    QCOMPARE(queueBytes(), after.isEmpty() ? before : after);
    QCOMPARE(changed.size(), after.isEmpty() ? 0 : 1);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    QCOMPARE(store.replaceSchedule(EntryLocator::at(0), endTag).kind(), Kind::Refused);
}

// A delivered recipient leaves the entry the delivery holds, found as it was handed out (its
// number, then its lines and schedule): one whose send time the user changed meanwhile, or that
// left the queue, stays as it is; a replacement that fails, or a line the queue cannot hold,
// leaves the file as it was.
void tst_queueFile::replaceRecipients_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("number"); // where the entry stood when it was handed out
    QTest::addColumn<bool>("replaceFails");
    QTest::addColumn<QByteArray>("after"); // empty: nothing written
    const auto to = [](const QString &recipients, const QString &schedule = "9/4/2026,10:30:00 AM") {
        return crlfLines(queueEntryLines(schedule, recipients, "B"));
    };
    const QByteArray a = entryBytes("A"), c = entryBytes("C");
    const QByteArray both = to(",10.0.0.5,10.0.0.7"), left = to(",10.0.0.7");
    QTest::newRow("found where it stood") << a + both + c << 1 << false << a + left + c;
    QTest::newRow("found after it moved") << both + c << 1 << false << left + c;
    QTest::newRow("send time changed meanwhile")
        << a + to(",10.0.0.5,10.0.0.7", "9/5/2026,9:00:00 AM") + c << 1 << false << QByteArray();
    QTest::newRow("taken out meanwhile") << a + c << 1 << false << QByteArray();
    QTest::newRow("replacement fails") << a + both + c << 1 << true << QByteArray();
    {
        QByteArray crOnly = both, leftCrOnly = left;
        crOnly.replace("\r\n", "\r");
        leftCrOnly.replace("\r\n", "\r");
        QTest::newRow("its line ends stay") << a + crOnly << 1 << false << a + leftCrOnly;
    }
    const QByteArray damaged = crlfLines(queueEntryLines("9/4/2026,10:30:00 AM").mid(0, 6));
    QTest::newRow("stray and damaged lines stay") << "junk\r" + damaged + both + "\r\n"
                                                  << 0 << false << "junk\r" + damaged + left + "\r\n";
}

void tst_queueFile::replaceRecipients()
{
    QFETCH(QByteArray, before);
    QFETCH(int, number);
    QFETCH(bool, replaceFails);
    QFETCH(QByteArray, after);
    writeQueue(before);
    QueueStore store(m_dir->path());
    if (replaceFails)
        store.setReplaceStep([](const QString &, const QString &) -> Result<void> {
            return Failure("no room left on the disk");
        });
    QSignalSpy changed(&store, &QueueStore::changed);
    const queueEntry handedOut =
        queueFile::parse(crlfLines(queueEntryLines("9/4/2026,10:30:00 AM", ",10.0.0.5,10.0.0.7", "B")))
            .entries.first();
    const auto result = store.replaceRecipients(EntryLocator::exactly(number, handedOut), ",10.0.0.7");
    if (!after.isEmpty()) {
        QVERIFY2(result.ok(), qPrintable(result.error()));
        queueEntry expected = handedOut;
        expected.recipientLine = ",10.0.0.7";
        QCOMPARE(result.valueOr(queueEntry()), expected);
    } else {
        QCOMPARE(result.kind(), replaceFails ? Kind::Failed : Kind::NotFound);
    }
    QCOMPARE(queueBytes(), after.isEmpty() ? before : after);
    QCOMPARE(changed.size(), after.isEmpty() ? 0 : 1);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    // A line that would end the entry for every reader is never written.
    QCOMPARE(store.replaceRecipients(EntryLocator::at(0), endTag).kind(), Kind::Refused);
    QCOMPARE(queueBytes(), after.isEmpty() ? before : after);
}

// temp.dat cannot be made: fMessage.dat stays as it was and nobody is told of a change.
void tst_queueFile::failedWriteLeavesTheQueue()
{
    const QByteArray a = entryBytes("A");
    writeQueue(a);
    QVERIFY(QDir(m_dir->path()).mkpath("temp.dat/x"));
    QueueStore store(m_dir->path());
    QSignalSpy changed(&store, &QueueStore::changed);
    for (const auto &result : {store.append(sampleEntry("B")), store.takeOut(EntryLocator::at(0)),
                               store.replaceSchedule(EntryLocator::at(0), "9/5/2026,2:05:00 PM")}) {
        QCOMPARE(result.kind(), Kind::Failed);
        QVERIFY2(result.error().contains("temp.dat"), qPrintable(result.error()));
    }
    QCOMPARE(queueBytes(), a);
    QCOMPARE(changed.size(), 0);
}

// A queued message deleted into Trash: its copy is in Trash exactly when it has left the queue.
// A copy that cannot be written, or a queue that cannot be replaced after the copy was written,
// keeps the entry queued and leaves no copy (the message would be there twice).
void tst_queueFile::takeOutToTrash_data()
{
    QTest::addColumn<QString>("failing"); // "", "copy" or "replace"
    QTest::newRow("taken out") << "";
    QTest::newRow("copy cannot be written") << "copy";
    QTest::newRow("queue cannot be replaced") << "replace";
}

void tst_queueFile::takeOutToTrash()
{
    QFETCH(QString, failing);
    const QByteArray a = entryBytes("A"), b = entryBytes("B");
    writeQueue(a + b);
    const QString trash = path("OldMessages/Trash");
    QVERIFY(QDir().mkpath(failing == "copy" ? path("OldMessages") : trash));
    if (failing == "copy")
        QVERIFY(testSupport::writeAll(trash, "a file where the folder should be"));
    QueueStore store(m_dir->path());
    QStringList copiesAtReplace;
    if (failing == "replace")
        store.setReplaceStep([&](const QString &, const QString &) -> Result<void> {
            copiesAtReplace = QDir(trash).entryList(QDir::Files);
            return Failure("no room left on the disk");
        });
    QSignalSpy changed(&store, &QueueStore::changed);

    const auto result = store.takeOutToTrash(EntryLocator::matching(1, sampleEntry("B").entryLines()), "Me");
    const QStringList copies = QDir(trash).entryList(QDir::Files);
    if (failing.isEmpty()) {
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(queueBytes(), a);
        QCOMPARE(copies.size(), 1);
        const QStringList lines = legacy::readLines(QDir(trash).filePath(copies.first())).valueOr({});
        QVERIFY(lines.size() > 6);
        QCOMPARE(lines.mid(0, 2), (QStringList{"Me", "10.0.0.5"}));
        QCOMPARE(lines[6], QString("B"));
        QCOMPARE(changed.size(), 1);
        return;
    }
    QCOMPARE(result.kind(), Kind::Failed);
    QVERIFY(!result.error().isEmpty());
    if (failing == "replace") {
        QCOMPARE(result.error(), QString("no room left on the disk"));
        QCOMPARE(copiesAtReplace.size(), 1); // the copy was there when the replacement failed
    }
    QCOMPARE(copies, QStringList());
    QCOMPARE(queueBytes(), a + b);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    QCOMPARE(changed.size(), 0);
}

// Several queued messages deleted into Trash at once: fMessage.dat and Trash hold exactly the
// bytes and names that deleting them one after another gives, with one rewrite. A copy that
// cannot be written, or a queue that cannot be replaced, keeps every entry queued and leaves
// no copy.
void tst_queueFile::takeOutAllToTrash_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("locators"); // "<number>=<subject>": the entry meant, as a list row has it
    QTest::addColumn<QStringList>("taken");    // subjects of the entries taken out, in turn
    QTest::addColumn<QString>("failing");      // "", "copy" or "replace"
    const QByteArray a = entryBytes("A"), b = entryBytes("B"), c = entryBytes("C"), d = entryBytes("D");
    const QByteArray laterA = entryBytes("A", "9/5/2026,8:00:00 AM");
    const QByteArray damaged = crlfLines(queueEntryLines("9/4/2026,10:30:00 AM").mid(0, 6));
    const QByteArray tail = "`~`NewMessageDate`~`\r\n9/4/2026,10:3";
    QTest::newRow("several entries") << a + b + c + d << QStringList{"1=B", "3=D", "0=A"}
                                     << QStringList{"B", "D", "A"} << "";
    // Equal lines and equal times: the second copy's name is a second later, as one by one.
    QTest::newRow("entries with equal lines")
        << a + b + a + laterA + b + a << QStringList{"5=A", "2=A", "0=A", "4=B"}
        << QStringList{"A", "A", "A", "B"} << "";
    QTest::newRow("a missing entry among them")
        << a + b + c << QStringList{"0=A", "1=X", "2=C"} << QStringList{"A", "C"} << "";
    QTest::newRow("stray and damaged lines stay") << "junk\r" + a + damaged + b + "\r\n" + c + tail
                                                  << QStringList{"1=B", "0=A"} << QStringList{"B", "A"} << "";
    QTest::newRow("lines around them stay apart") << "x\r" + a + "\nfoo\r" + b + "\nbar\r\n"
                                                  << QStringList{"0=A", "1=B"} << QStringList{"A", "B"} << "";
    QTest::newRow("none of them queued") << a + b << QStringList{"0=X", "1=Y"} << QStringList{} << "";
    QTest::newRow("copies cannot be written")
        << a + b + c << QStringList{"0=A", "2=C"} << QStringList{"A", "C"} << "copy";
    QTest::newRow("queue cannot be replaced")
        << a + b + a + c << QStringList{"0=A", "2=A", "3=C"} << QStringList{"A", "A", "C"} << "replace";
}

void tst_queueFile::takeOutAllToTrash()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, locators);
    QFETCH(QStringList, taken);
    QFETCH(QString, failing);
    QList<EntryLocator> which;
    for (const QString &l : locators)
        which << EntryLocator::matching(l.section(u'=', 0, 0).toInt(),
                                        sampleEntry(l.section(u'=', 1)).entryLines());

    // Files (name and bytes) in a folder.
    auto filesOf = [](const QString &folder) {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            files.insert(name, testSupport::readAll(QDir(folder).filePath(name)));
        return files;
    };

    // One after another, in a program directory of its own.
    QTemporaryDir oneByOne;
    QVERIFY(oneByOne.isValid());
    QVERIFY(QDir(oneByOne.path()).mkpath("OldMessages/Trash"));
    QVERIFY(testSupport::writeAll(QDir(oneByOne.path()).filePath("fMessage.dat"), before));
    QueueStore reference(oneByOne.path());
    for (const EntryLocator &w : which)
        QVERIFY(reference.takeOutToTrash(w, "Me").kind() != Kind::Failed);
    const QByteArray queueAfter = testSupport::readAll(reference.queuePath());
    const QMap<QString, QByteArray> trashAfter = filesOf(QDir(oneByOne.path()).filePath("OldMessages/Trash"));
    QCOMPARE(trashAfter.size(), taken.size());

    writeQueue(before);
    const QString trash = path("OldMessages/Trash");
    QVERIFY(QDir().mkpath(failing == "copy" ? path("OldMessages") : trash));
    if (failing == "copy")
        QVERIFY(testSupport::writeAll(trash, "a file where the folder should be"));
    QueueStore store(m_dir->path());
    QStringList copiesAtReplace;
    if (failing == "replace")
        store.setReplaceStep([&](const QString &, const QString &) -> Result<void> {
            copiesAtReplace = QDir(trash).entryList(QDir::Files);
            return Failure("no room left on the disk");
        });
    QSignalSpy changed(&store, &QueueStore::changed);
    const auto result = store.takeOutAllToTrash(which, "Me");

    if (failing.isEmpty()) {
        QCOMPARE(result.kind(), taken.isEmpty() ? Kind::NotFound : done);
        QCOMPARE(subjects(result.valueOr({})), taken);
        QCOMPARE(queueBytes(), queueAfter);
        QCOMPARE(filesOf(trash), trashAfter);
        QCOMPARE(changed.size(), taken.isEmpty() ? 0 : 1);
    } else {
        QCOMPARE(result.kind(), Kind::Failed);
        QVERIFY(!result.error().isEmpty());
        if (failing == "replace") {
            QCOMPARE(result.error(), QString("no room left on the disk"));
            QCOMPARE(copiesAtReplace, trashAfter.keys()); // every copy was there when the replacement failed
        }
        QCOMPARE(queueBytes(), before);
        if (failing == "replace")
            QCOMPARE(filesOf(trash), (QMap<QString, QByteArray>()));
        QCOMPARE(changed.size(), 0);
    }
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    // Nothing is left behind under a temporary (hidden) name.
    QCOMPARE(QDir(trash).entryList(QDir::Files | QDir::Hidden), QDir(trash).entryList(QDir::Files));
}

// The queue without the entries stands but its folder could not be synced: the entries may be
// gone from the queue, so their Trash copies stay, as with one entry taken out.
namespace
{
QString unsyncedFolder; // the folder whose sync fails
int failProgramFolderSync(int fd, legacy::SyncKind kind)
{
    if (kind == legacy::SyncKind::Folder &&
        QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget() == unsyncedFolder)
        return EIO;
    const int done = kind == legacy::SyncKind::Folder ? ::fsync(fd) : ::fdatasync(fd);
    return done == 0 ? 0 : errno;
}
} // namespace

void tst_queueFile::unsyncedQueueKeepsTheTrashCopies()
{
    writeQueue(entryBytes("A") + entryBytes("B"));
    const QString trash = path("OldMessages/Trash");
    QVERIFY(QDir().mkpath(trash));
    QueueStore store(m_dir->path());
    unsyncedFolder = QFileInfo(m_dir->path()).canonicalFilePath();
    legacy::setSyncFunction(failProgramFolderSync);
    const auto realSyncsAgain = qScopeGuard([] { legacy::setSyncFunction(nullptr); });
    const auto result = store.takeOutAllToTrash({EntryLocator::matching(0, sampleEntry("A").entryLines()),
                                                 EntryLocator::matching(1, sampleEntry("B").entryLines())},
                                                "Me");
    QCOMPARE(result.kind(), Kind::Unsynced);
    QCOMPARE(queueBytes(), QByteArray());
    QCOMPARE(QDir(trash).entryList(QDir::Files).size(), 2);
}

// fMessage.dat holds at most queueFile::fileLimit bytes: a longer file is not read (the reason
// names the file), and no change makes the queue longer than that.
void tst_queueFile::sizeLimit()
{
    QueueStore store(m_dir->path());
    const QByteArray a = entryBytes("A");
    QByteArray full = a;
    full.append(queueFile::fileLimit - a.size(), '\n');
    writeQueue(full);
    const auto atTheLimit = store.read();
    QVERIFY2(atTheLimit, qPrintable(atTheLimit.error()));
    QCOMPARE(atTheLimit->entries.size(), 1);
    QCOMPARE(atTheLimit->bytes(), full);

    // The queue would grow beyond the limit: refused, nothing written.
    QSignalSpy changed(&store, &QueueStore::changed);
    const auto grown = store.append(sampleEntry("B"));
    QCOMPARE(grown.kind(), Kind::Refused);
    QVERIFY2(grown.error().contains("fMessage.dat"), qPrintable(grown.error()));
    QCOMPARE(queueBytes(), full);
    QCOMPARE(changed.size(), 0);

    writeQueue(full + "\n");
    const auto beyond = store.read();
    QVERIFY(!beyond);
    // Said as it is: too large, with its size and the limit in MiB; nothing calls it damaged.
    QVERIFY2(beyond.error().contains("fMessage.dat is too large: it holds 4.00 MiB (4194305 bytes)") &&
                 beyond.error().contains("at most 4 MiB (4194304 bytes)") &&
                 !beyond.error().contains("damaged"),
             qPrintable(beyond.error()));
    QCOMPARE(store.takeOut(EntryLocator::at(0)).kind(), Kind::Failed);
    QCOMPARE(queueBytes().size(), queueFile::fileLimit + 1);
}

// A change whose data or folder entry may not have reached the disk is reported as failed.
// When only the folder sync failed the new queue stands: its readers are told, and the result
// says that the change stands but may not be on the disk (Unsynced).
void tst_queueFile::failedSyncIsReported_data()
{
    QTest::addColumn<legacy::SyncKind>("failing");
    QTest::newRow("data") << legacy::SyncKind::Data;
    QTest::newRow("folder") << legacy::SyncKind::Folder;
}

void tst_queueFile::failedSyncIsReported()
{
    QFETCH(legacy::SyncKind, failing);
    const bool dataFails = failing == legacy::SyncKind::Data;
    const QByteArray a = entryBytes("A");
    writeQueue(a);
    QueueStore store(m_dir->path());
    QSignalSpy changed(&store, &QueueStore::changed);
    const QueueStore::WriteResult result = [&] {
        const testSupport::FailingSyncs failingSyncs(failing);
        return store.takeOut(EntryLocator::at(0));
    }();
    QCOMPARE(result.kind(), dataFails ? Kind::Failed : Kind::Unsynced);
    QVERIFY2(result.error().contains(dataFails ? "temp.dat" : "fMessage.dat"), qPrintable(result.error()));
    QVERIFY2(result.error().contains(QString::fromLocal8Bit(std::strerror(EIO))), qPrintable(result.error()));
    QCOMPARE(queueBytes(), dataFails ? a : QByteArray());
    QCOMPARE(changed.size(), dataFails ? 0 : 1);
}

namespace
{

enum class Change { Append, Reschedule, TakeOut, TakeOutToTrash, TakeOutAllToTrash };

// One change of the store on an entry of the queue with the subject "A".
QueueStore::WriteResult runChange(QueueStore &store, Change change, const queueEntry &appended = {})
{
    const auto a = EntryLocator::matching(0, sampleEntry("A").entryLines());
    switch (change) {
    case Change::Append:
        return store.append(appended);
    case Change::Reschedule:
        return store.replaceSchedule(a, QStringLiteral("12/24/2026,10:30:00 AM"));
    case Change::TakeOut:
        return store.takeOut(a);
    case Change::TakeOutToTrash:
        return store.takeOutToTrash(a, QStringLiteral("Me"));
    case Change::TakeOutAllToTrash: {
        const auto all = store.takeOutAllToTrash({a}, QStringLiteral("Me"));
        if (!all)
            return all.failure();
        return all->value(0);
    }
    }
    return Failure(Kind::Failed, QStringLiteral("no such change"));
}

// What stands at a path, without following a link: the kind and, for a link, where it leads;
// for a file, its bytes.
QByteArray standing(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISFIFO(st.st_mode))
        return "pipe";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return "file " + testSupport::readAll(path);
}

// Every sync and the rename of a change, in turn: "data <file>", "folder <folder>", "rename";
// names are those within the program directory.
struct SyncLog {
    static inline QStringList log;
    static inline QString mainDir;
    static QString name(const QString &full)
    {
        const QString relative = QDir(mainDir).relativeFilePath(full);
        return relative.startsWith("OldMessages/Trash/") ? QStringLiteral("OldMessages/Trash/<copy>")
                                                         : relative;
    }
    static int sync(int fd, legacy::SyncKind kind)
    {
        const QString full = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
        log << (kind == legacy::SyncKind::Data ? "data " : "folder ") + name(full);
        return 0;
    }
};

} // namespace

Q_DECLARE_METATYPE(Change)

// A queue that cannot be read (too large by one byte, no file) is never replaced, not by the
// new entry alone nor by anything else: whatever stands at fMessage.dat stays as it was.
void tst_queueFile::unreadableQueueStays_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("state");
    const std::pair<Change, const char *> changes[] = {{Change::Append, "append"},
                                                       {Change::Reschedule, "reschedule"},
                                                       {Change::TakeOut, "take out"},
                                                       {Change::TakeOutAllToTrash, "take all out"}};
    for (const auto &[change, name] : changes)
        for (const char *state :
             {"one byte over the limit", "a pipe", "a link to a folder", "a dangling link"})
            QTest::addRow("%s, %s", name, state) << change << QString::fromLatin1(state);
}

void tst_queueFile::unreadableQueueStays()
{
    QFETCH(Change, change);
    QFETCH(QString, state);
    const QString queue = path("fMessage.dat");
    if (state == "one byte over the limit") {
        QByteArray over = entryBytes("A");
        over.append(queueFile::fileLimit + 1 - over.size(), '\n');
        writeQueue(over);
    } else if (state == "a pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(queue).constData(), 0600), 0);
    } else if (state == "a link to a folder") {
        QVERIFY(QDir(m_dir->path()).mkdir("elsewhere"));
        QVERIFY(QFile::link(path("elsewhere"), queue));
    } else {
        QVERIFY(QFile::link(path("gone"), queue));
    }
    const QByteArray before = standing(queue);
    QueueStore store(m_dir->path());
    QSignalSpy changed(&store, &QueueStore::changed);
    const auto result = runChange(store, change, sampleEntry("B"));
    QCOMPARE(result.kind(), Kind::Failed);
    QVERIFY2(result.error().contains("fMessage.dat"), qPrintable(result.error()));
    if (state == "one byte over the limit")
        QVERIFY2(result.error().contains("too large"), qPrintable(result.error()));
    QVERIFY(standing(queue) == before);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    QCOMPARE(changed.size(), 0);
}

// A change whose queue ends at exactly the limit is made; one that would end one byte beyond
// it is refused and leaves the file byte for byte.
void tst_queueFile::changeUpToTheLimit_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("over"); // bytes beyond the limit after the change
    for (const int over : {0, 1}) {
        QTest::addRow("append, %d over", over) << Change::Append << over;
        QTest::addRow("reschedule, %d over", over) << Change::Reschedule << over;
    }
}

void tst_queueFile::changeUpToTheLimit()
{
    QFETCH(Change, change);
    QFETCH(int, over);
    const QByteArray a = entryBytes("A");
    // What the change adds: the entry, or the longer date of the new schedule line.
    const qint64 added = change == Change::Append
                             ? queueFile::serialise(sampleEntry("B")).size()
                             : qint64(QByteArray("12/24/2026").size() - QByteArray("9/4/2026").size());
    // Blank stray lines fill the queue up to what the change may add.
    const qint64 padding = queueFile::fileLimit - a.size() - added + over;
    QByteArray before = a + QByteArray(padding - 2, ' ') + "\r\n";
    writeQueue(before);
    QueueStore store(m_dir->path());
    QSignalSpy changed(&store, &QueueStore::changed);
    const auto result = runChange(store, change, sampleEntry("B"));
    if (over == 0) {
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(queueBytes().size(), queueFile::fileLimit);
        const auto content = store.read();
        QVERIFY2(content, qPrintable(content.error()));
        QCOMPARE(content->entries.size(), change == Change::Append ? 2 : 1);
        QCOMPARE(changed.size(), 1);
        return;
    }
    QCOMPARE(result.kind(), Kind::Refused);
    QVERIFY2(result.error().contains("4 MiB (4194304 bytes)"), qPrintable(result.error()));
    QVERIFY(queueBytes() == before);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    QCOMPARE(changed.size(), 0);
}

// Every change makes its new queue durable in one order: the data of temp.dat on the disk,
// then the rename over fMessage.dat, then the program directory's names; a Trash copy is
// stored before the rename.
void tst_queueFile::changeSyncsRenamesSyncs_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("expected");
    const QStringList plain{"data temp.dat", "rename", "folder ."};
    const QStringList withCopy{"data temp.dat", "data OldMessages/Trash/<copy>", "folder OldMessages/Trash",
                               "rename", "folder ."};
    QTest::newRow("append") << Change::Append << plain;
    QTest::newRow("reschedule") << Change::Reschedule << plain;
    QTest::newRow("take out") << Change::TakeOut << plain;
    QTest::newRow("take out into Trash") << Change::TakeOutToTrash << withCopy;
    QTest::newRow("take several out into Trash") << Change::TakeOutAllToTrash << withCopy;
}

void tst_queueFile::changeSyncsRenamesSyncs()
{
    QFETCH(Change, change);
    QFETCH(QStringList, expected);
    writeQueue(entryBytes("A"));
    QVERIFY(QDir().mkpath(path("OldMessages/Trash")));
    QueueStore store(m_dir->path());
    store.setReplaceStep([](const QString &temp, const QString &target) -> Result<void> {
        SyncLog::log << "rename";
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
            return Failure(QStringLiteral("rename failed"));
        return {};
    });
    SyncLog::log.clear();
    SyncLog::mainDir = QFileInfo(m_dir->path()).canonicalFilePath();
    legacy::setSyncFunction(SyncLog::sync);
    const auto restore = qScopeGuard([] { legacy::setSyncFunction(nullptr); });
    const auto result = runChange(store, change, sampleEntry("B"));
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(SyncLog::log, expected);
}

QTEST_GUILESS_MAIN(tst_queueFile)
#include "tst_queueFile.moc"
