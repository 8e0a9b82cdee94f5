// The queue on disk and in the running program: the program sends an entry that was due
// before it started; and a process that keeps rewriting a queue of 200 entries through the
// queue store, killed at random moments, never leaves the queue missing, cut or changed
// beyond the one change it was making.
//
// The rewriting process is a child of the test (fork): before every change it notes the
// change in <dir>/journal, so that every change but the last one noted is known to be
// complete.
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/queueSamples.h"
#include "common/testSupport.h"
#include "platform/legacyText.h"
#include "store/queueStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using queueFile::EntryLocator;
using testSupport::crlfLines;

namespace
{

const QString journalName = QStringLiteral("journal");

// Entry id in the rewriting test: its subject and recipients name it, its text has one to
// seven lines, some of them long, so that entries of every size cross the file's pages.
QByteArray numberedEntry(int id, const QString &schedule)
{
    QStringList text;
    for (int line = 0; line <= id % 7; ++line)
        text << QStringLiteral("Line %1 of entry %2 ").arg(line).arg(id).repeated(id % 10 == 0 ? 20 : 1);
    return crlfLines(
        testSupport::queueEntryLines(schedule, QStringLiteral(",10.0.%1.%2").arg(id / 250).arg(id % 250 + 1),
                                     QStringLiteral("Entry %1").arg(id), text));
}

int idOf(const queueFile::queueEntry &entry)
{
    return entry.subject().mid(6).toInt();
}

QString randomSchedule(std::mt19937 &random)
{
    const QDateTime when(QDate(2030, 1, 1).addDays(int(random() % 400)),
                         QTime(int(random() % 24), int(random() % 60)));
    return testSupport::scheduleLineAt(when);
}

// The rewriting process: takes entries out, appends entries and changes send times, at
// random, until it is killed.
int rewriteQueue(const QString &dir, int nextId, unsigned seed)
{
    QueueStore store(dir);
    QFile journal(QDir(dir).filePath(journalName));
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return 2;
    std::mt19937 random(seed);
    for (;;) {
        const auto queue = store.read();
        if (!queue)
            return 3;
        const qsizetype count = queue->entries.size();
        int op = int(random() % 3);
        if (count < 150)
            op = 1;
        else if (count > 250)
            op = 0;
        const int n = count > 0 ? int(random() % count) : 0;
        const QueueStore::WriteResult result = [&] {
            if (op == 1) {
                const int id = nextId++;
                const QString schedule = randomSchedule(random);
                journal.write(QStringLiteral("A %1 %2\n").arg(id).arg(schedule).toLatin1());
                return store.append(queueFile::parse(numberedEntry(id, schedule)).entries.first());
            }
            const queueFile::queueEntry &entry = queue->entries[n];
            const EntryLocator which = EntryLocator::matching(n, entry.entryLines());
            if (op == 0) {
                journal.write(QStringLiteral("T %1\n").arg(idOf(entry)).toLatin1());
                return store.takeOut(which);
            }
            const QString schedule = randomSchedule(random);
            journal.write(QStringLiteral("S %1 %2\n").arg(idOf(entry)).arg(schedule).toLatin1());
            return store.replaceSchedule(which, schedule);
        }();
        if (!result.ok())
            return 4;
    }
}

// What the test knows the queue holds: pieces in file order, entries with their id, and the
// stray and damaged lines (id -1) that every change must keep.
struct Piece {
    int id;
    QByteArray bytes;
};
using QueueModel = QList<Piece>;

QByteArray bytesOf(const QueueModel &model)
{
    QByteArray out;
    for (const Piece &p : model)
        out += p.bytes;
    return out;
}

// Applies one journal line ("A id schedule", "T id", "S id schedule").
bool apply(QueueModel &model, const QString &line)
{
    const QString kind = line.section(u' ', 0, 0);
    const int id = line.section(u' ', 1, 1).toInt();
    const QString schedule = line.section(u' ', 2);
    if (kind == u"A") {
        model << Piece{id, numberedEntry(id, schedule)};
        return true;
    }
    for (qsizetype i = 0; i < model.size(); ++i) {
        if (model[i].id != id)
            continue;
        if (kind == u"T")
            model.removeAt(i);
        else
            model[i].bytes = numberedEntry(id, schedule);
        return true;
    }
    return false;
}

} // namespace

class sys_queue : public QObject
{
    Q_OBJECT
    std::unique_ptr<testSupport::NetnsPair> net;

private slots:
    void initTestCase()
    {
        net = std::make_unique<testSupport::NetnsPair>();
        QVERIFY2(net->ok(), qPrintable(net->error()));
    }
    void cleanupTestCase() { net.reset(); }

    // An entry to the program's own address, due a minute before it starts, arrives within
    // 10 s of the start; the queue is empty afterwards.
    void dueEntryGoesOutAfterTheStart()
    {
        QTemporaryDir dir;
        QVERIFY(testSupport::writeAll(dir.filePath("yourdata.dat"),
                                      crlfLines({"Ann", "127.0.0.1", "noSound", "noUrgentSound", "popUp",
                                                 "noPasswordForUser", "16777215", "0", "255", "16777215",
                                                 "TrashFolder", "NoAdd", "SaveSent", "0", "pictures only"})));
        const QString schedule = testSupport::scheduleLineAt(QDateTime::currentDateTime().addSecs(-60));
        QVERIFY(testSupport::writeAll(dir.filePath("fMessage.dat"),
                                      crlfLines(testSupport::queueEntryLines(
                                          schedule, ",127.0.0.1", "Scheduled", {"Due", "a minute ago"}))));

        QElapsedTimer clock;
        clock.start();
        testSupport::ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QStringList arrived;
        while (arrived.isEmpty() && clock.elapsed() < 10000) {
            QTest::qWait(100);
            arrived = QDir(dir.filePath("OldMessages")).entryList({"*.unr", "*.mes"}, QDir::Files);
        }
        QVERIFY2(arrived.size() == 1, qPrintable(QStringLiteral("after %1 ms: %2\n%3")
                                                     .arg(clock.elapsed())
                                                     .arg(arrived.join(u' '), program.output())));
        QStringList lines;
        QTRY_VERIFY(
            (lines = legacy::readLines(dir.filePath("OldMessages/" + arrived.first())).valueOr({})).size() >=
            21);
        QCOMPARE(lines.mid(0, 2), (QStringList{"Ann", "127.0.0.1"}));
        QCOMPARE(lines[6], QString("Scheduled"));
        // A queued text travels with a line feed between its lines, and is stored as it came.
        QCOMPARE(lines.mid(20), (QStringList{"Due\na minute ago"}));
        // The entry leaves once the recipient has confirmed it (its orderly close after storing).
        QTRY_COMPARE(QFileInfo(dir.filePath("fMessage.dat")).size(), qint64(0));
        QVERIFY(QFileInfo(dir.filePath("fMessage.dat")).isFile());
        QVERIFY(!QFileInfo::exists(dir.filePath("temp.dat")));
        QVERIFY(program.isRunning());
    }

    // After every kill fMessage.dat exists and is exactly the queue before or after the one
    // change the process was making: no half entry, no entry lost or altered, the stray and
    // damaged lines as they were.
    void killedRewriterLosesNothing()
    {
        QTemporaryDir dir;
        QueueModel model;
        for (int id = 0; id < 200; ++id) {
            model << Piece{id, numberedEntry(id, QStringLiteral("1/2/2030,9:05:00 AM"))};
            if (id == 50)
                model << Piece{-1, "stray line\r\n\r\n"};
            if (id == 120)
                model << Piece{-1, crlfLines(testSupport::queueEntryLines("1/2/2030,9:05:00 AM").mid(0, 9))};
        }
        const QString queuePath = dir.filePath("fMessage.dat");
        const QString journalPath = dir.filePath(journalName);
        QVERIFY(testSupport::writeAll(queuePath, bytesOf(model)));

        std::mt19937 random(20260904);
        int nextId = 200, kills = 0, changes = 0;
        QElapsedTimer clock;
        clock.start();
        // At least 60 kills and 20 completed changes, more while time allows.
        while (kills < 60 || (changes < 20 && clock.elapsed() < 60000) ||
               (clock.elapsed() < 3000 && kills < 300)) {
            const unsigned seed = random();
            const pid_t rewriter = fork();
            QVERIFY(rewriter >= 0);
            if (rewriter == 0)
                _exit(rewriteQueue(dir.path(), nextId, seed));
            // However busy the machine, the kill comes once the rewriter has noted one to three
            // changes (so the ones before the last are complete), at a random moment after that.
            const int notesBefore = 1 + int(random() % 3);
            QElapsedTimer waiting;
            waiting.start();
            auto running = [rewriter] {
                siginfo_t info{};
                return waitid(P_PID, id_t(rewriter), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       info.si_pid == 0;
            };
            while (testSupport::readAll(journalPath).count('\n') < notesBefore && waiting.elapsed() < 60000 &&
                   running())
                usleep(500);
            usleep(random() % 20000);
            kill(rewriter, SIGKILL);
            int status = 0;
            QCOMPARE(waitpid(rewriter, &status, 0), rewriter);
            // Killed, not ended by a failure of its own.
            QVERIFY2(WIFSIGNALED(status),
                     qPrintable(QStringLiteral("exit code %1").arg(WEXITSTATUS(status))));
            ++kills;

            // Every change noted but the last is complete; the last one may or may not be.
            QByteArray noted = testSupport::readAll(journalPath);
            QFile::remove(journalPath);
            noted.truncate(noted.lastIndexOf('\n') + 1); // a note cut short was never acted on
            QStringList notes = QString::fromLatin1(noted).split(u'\n', Qt::SkipEmptyParts);
            for (const QString &note : notes)
                if (note.startsWith(u'A'))
                    nextId = qMax(nextId, note.section(u' ', 1, 1).toInt() + 1);
            const QString last = notes.isEmpty() ? QString() : notes.takeLast();
            for (const QString &note : notes)
                QVERIFY2(apply(model, note), qPrintable(note));
            changes += notes.size();

            QVERIFY2(QFileInfo(queuePath).isFile(), "fMessage.dat is missing");
            const QByteArray stored = testSupport::readAll(queuePath);
            if (stored == bytesOf(model))
                continue;
            QueueModel after = model;
            QVERIFY2(!last.isEmpty() && apply(after, last) && stored == bytesOf(after),
                     qPrintable(
                         QStringLiteral("kill %1: fMessage.dat is neither the queue before nor after \"%2\"")
                             .arg(kills)
                             .arg(last)));
            model = after;
            ++changes;
        }
        qInfo("%d kills, %d changes known complete", kills, changes);
        QVERIFY2(changes >= 20, "the rewriting process hardly ever got to change the queue");
    }
};

QTEST_GUILESS_MAIN(sys_queue)
#include "sys_queue.moc"
