// The message manager's commands on many rows, in one process with the manager's own code:
//
// - Find, then Delete: Received holds N stored messages (10,000 and 100,000 by default). Each
//   round opens the manager on it (the folder listed), runs Find for a text every message
//   holds (every row selected) and deletes the found rows into Trash. Figures: listing, Find
//   and Delete in ms; Delete against listing.
// - Deleting queued messages: fMessage.dat holds 2,000 messages to be sent later; each round
//   opens the manager on "Unsent Messages", selects every second row (1,000 rows, spread over
//   the whole queue) and deletes them. Figure: Delete in ms. The baseline, measured once, takes
//   the same entries out of the same queue one after another (QueueStore::takeOutToTrash), as
//   Delete did before it rewrote the queue once for all of them.
//
//   managerDeleteBench [--messages 10000,100000] [--queued 2000] [--rounds 3] [--no-one-by-one]
//                      [--dir <scratch folder>]
//
// Each figure is the median of the rounds with their range; the load average (1 min) is
// printed before and after each case. Every round starts from the same files: the deleted
// messages go back where they were. Offscreen is fine (QT_QPA_PLATFORM=offscreen).
#include "bench/programDir.h"
#include "folders/frmFind.h"
#include "folders/frmOpenFile.h"
#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/dates.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"
#include "store/messagePayload.h"
#include "store/queueMessage.h"
#include "store/queueStore.h"
#include "store/storeGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{

// Refuses every dialog and form the program would show, and notes it: no command measured here
// asks anything.
class NoPrompts : public DialogRunner
{
public:
    QStringList shown;
    int run(QDialog *, const QString &purpose) override
    {
        shown << purpose;
        return QDialog::Rejected;
    }
    void runForm(Form *form, const QString &purpose) override
    {
        shown << purpose;
        form->hide();
    }
};

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return {};
    return {values[values.size() / 2], values.first(), values.last()};
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').value(0));
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "managerDeleteBench: %s\n", qPrintable(why));
    std::exit(1);
}

// count stored read messages in Received, as the benchmark's other cases store them, written
// in groups (one sync per group) so that 100,000 take seconds, not minutes.
void fillReceived(const QString &dir, int count)
{
    const QString folder = QDir(dir).filePath(messageFile::receivedFolder);
    const QDateTime first(QDate(2026, 3, 2), QTime(8, 30, 0));
    constexpr int perGroup = 500;
    for (int from = 0; from < count; from += perGroup) {
        messageFile::StoreGroup group;
        for (int i = from; i < std::min(count, from + perGroup); ++i) {
            const QString sender = bench::senderAddress(i, 40);
            const auto split = payload::split(legacy::fromCp1252(bench::messageRequest(i, sender)));
            if (!split)
                fail(QStringLiteral("a benchmark message does not split"));
            const QDateTime when = first.addSecs(qint64(i) * 61);
            group.add(folder, when, sender, false, messageFile::stampedNow(*split, when));
        }
        for (const Result<QString> &stored : group.commit())
            if (!stored)
                fail(stored.error());
    }
}

// Moves every file of Trash back into folder.
void moveBack(const QString &trash, const QString &folder)
{
    const QDir t(trash);
    for (const QString &name : t.entryList(QDir::Files))
        if (!QFile::rename(t.filePath(name), QDir(folder).filePath(name)))
            fail(QStringLiteral("cannot move %1 back").arg(name));
}

void clearFolder(const QString &folder)
{
    const QDir d(folder);
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(d.filePath(name));
}

frmOpenFile *openManager()
{
    frmOpenFile *manager = Form::single<frmOpenFile>();
    manager->load();
    QCoreApplication::processEvents();
    return manager;
}

void closeManager(frmOpenFile *manager)
{
    if (Form *find = Form::existingSingle<frmFind>())
        find->unload(CloseReason::Code);
    manager->unload(CloseReason::Code);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void findThenDelete(const QString &root, int count, int rounds, NoPrompts &prompts)
{
    const QString dir = QDir(root).filePath(QStringLiteral("find%1").arg(count));
    QString error;
    if (!QDir().mkpath(dir) || !bench::prepareProgramDir(dir, &error))
        fail(error);
    QElapsedTimer fill;
    fill.start();
    fillReceived(dir, count);
    std::printf("\n%d stored messages written in %.1f s\n", count, msSince(fill) / 1000);
    const ProgramOptions options = [&] {
        ProgramOptions o;
        o.mainDir = dir;
        return o;
    }();
    ProgramContext context(options);
    context.setDialogs(&prompts);
    const QString received = QDir(dir).filePath(messageFile::receivedFolder);
    const QString trash = QDir(dir).filePath(messageFile::trashFolder);

    const QString loadBefore = loadAverage();
    QList<double> listing, find, remove, ratio;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        frmOpenFile *manager = openManager();
        listing << msSince(t);
        if (manager->lstMessages->count() != count)
            fail(QStringLiteral("the manager listed %1 rows of %2")
                     .arg(manager->lstMessages->count())
                     .arg(count));

        manager->mnuFind_Click();
        frmFind *dialog = Form::existingSingle<frmFind>();
        if (!dialog)
            fail(QStringLiteral("no find dialog"));
        dialog->txtFind->setText(QStringLiteral("Whitfield"));
        t.start();
        dialog->cmdFind_Click();
        QCoreApplication::processEvents();
        find << msSince(t);
        if (manager->lstMessages->selectionModel()->selectedRows().size() != count)
            fail(QStringLiteral("Find did not select every row"));
        // The find dialog goes, as a user closes it before Delete.
        dialog->unload(CloseReason::Code);

        t.start();
        manager->mnuDeleteMessage_Click();
        QCoreApplication::processEvents();
        remove << msSince(t);
        ratio << remove.last() / listing.last();
        if (manager->lstMessages->count() != 0 || QDir(trash).entryList(QDir::Files).size() != count)
            fail(QStringLiteral("Delete did not move every message into Trash"));
        closeManager(manager);
        moveBack(trash, received);
    }
    if (!prompts.shown.isEmpty())
        fail(QStringLiteral("a prompt came up: ") + prompts.shown.join(u','));
    const Spread l = spreadOf(listing), f = spreadOf(find), d = spreadOf(remove), r = spreadOf(ratio);
    std::printf("load average %s before, %s after\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf(
        "| Listing %d stored messages (the manager opened on Received), ms | %.1f (%.1f-%.1f) | | | | |\n",
        count, l.median, l.low, l.high);
    std::printf("| Find selecting all %d rows, ms | %.1f (%.1f-%.1f) | | | | |\n", count, f.median, f.low,
                f.high);
    std::printf(
        "| Delete of the %d found rows into Trash, ms; baseline: listing | %.1f (%.1f-%.1f) | %.1f | %.2f "
        "(%.2f-%.2f) | ratio <= 2 | %s |\n",
        count, d.median, d.low, d.high, l.median, r.median, r.low, r.high, r.median <= 2 ? "yes" : "**no**");
}

void deleteQueued(const QString &root, int queued, int rounds, bool oneByOne, NoPrompts &prompts)
{
    const QString dir = QDir(root).filePath(QStringLiteral("queue%1").arg(queued));
    QString error;
    if (!QDir().mkpath(dir) || !bench::prepareProgramDir(dir, &error))
        fail(error);
    // The queue: messages to colleagues, each at its own minute, in file order.
    QByteArray bytes;
    const QDateTime first(QDate(2026, 9, 4), QTime(9, 0, 0));
    for (int i = 0; i < queued; ++i) {
        const auto split =
            payload::split(legacy::fromCp1252(bench::messageRequest(i, QStringLiteral("127.0.0.1"))));
        if (!split)
            fail(QStringLiteral("a benchmark message does not split"));
        const QDateTime when = first.addSecs(qint64(i) * 60);
        bytes += queueFile::serialise(queueFile::fromMessage(
            *split, dates::shortDate(when.date()) + u',' + dates::longTime(when.time()),
            u',' + bench::senderAddress(i, 40)));
    }
    const QString queuePath = QDir(dir).filePath(queueFile::queueFileName);
    const QString trash = QDir(dir).filePath(messageFile::trashFolder);
    auto writeQueue = [&] {
        QFile f(queuePath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            fail(QStringLiteral("cannot write %1").arg(queuePath));
    };
    ProgramOptions options;
    options.mainDir = dir;
    ProgramContext context(options);
    context.setDialogs(&prompts);
    const int deleted = queued / 2;

    const QString loadBefore = loadAverage();
    QList<double> remove;
    QList<queueFile::EntryLocator> locators; // what the rows meant, for the one-by-one baseline
    for (int round = 0; round < rounds; ++round) {
        writeQueue();
        clearFolder(trash);
        frmOpenFile *manager = openManager();
        manager->cboType->setCurrentIndex(manager->cboType->findText(QStringLiteral("Unsent Messages")));
        manager->cboType_Click();
        QListWidget *list = manager->lstMessages;
        if (list->count() != queued)
            fail(
                QStringLiteral("the manager listed %1 queued messages of %2").arg(list->count()).arg(queued));
        // Every second row, as a user picks them with Ctrl+click.
        QItemSelection rows;
        for (int r = 1; r < queued; r += 2)
            rows.select(list->model()->index(r, 0), list->model()->index(r, 0));
        list->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
        list->selectionModel()->setCurrentIndex(list->model()->index(queued - 1, 0),
                                                QItemSelectionModel::NoUpdate);
        if (locators.isEmpty()) {
            const auto content = QueueStore(dir).read();
            // The rows are listed newest first: row r shows entry queued - 1 - r.
            for (int r = 1; r < queued; r += 2) {
                const int n = queued - 1 - r;
                if (!list->item(r)->text().contains(QStringLiteral("order %1\t").arg(n)))
                    fail(QStringLiteral("row %1 is not entry %2: %3")
                             .arg(r)
                             .arg(n)
                             .arg(list->item(r)->text()));
                locators << queueFile::EntryLocator::matching(n, content->entries[n].entryLines());
            }
        }
        QElapsedTimer t;
        t.start();
        manager->mnuDeleteMessage_Click();
        QCoreApplication::processEvents();
        remove << msSince(t);
        if (list->count() != queued - deleted || QDir(trash).entryList(QDir::Files).size() != deleted)
            fail(QStringLiteral("Delete left %1 queued messages and %2 in Trash")
                     .arg(list->count())
                     .arg(QDir(trash).entryList(QDir::Files).size()));
        closeManager(manager);
    }
    double baseline = 0;
    if (oneByOne) {
        writeQueue();
        clearFolder(trash);
        QueueStore store(dir);
        QElapsedTimer t;
        t.start();
        for (const queueFile::EntryLocator &which : std::as_const(locators))
            if (!store.takeOutToTrash(which, QStringLiteral("Bench Desk")).ok())
                fail(QStringLiteral("a queued message could not be taken out"));
        baseline = msSince(t);
        if (QDir(trash).entryList(QDir::Files).size() != deleted)
            fail(
                QStringLiteral("one by one left %1 in Trash").arg(QDir(trash).entryList(QDir::Files).size()));
    }
    if (!prompts.shown.isEmpty())
        fail(QStringLiteral("a prompt came up: ") + prompts.shown.join(u','));
    const Spread d = spreadOf(remove);
    std::printf("\nload average %s before, %s after\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf(
        "| Deleting %d of %d queued messages (Unsent Messages, every second row), ms; baseline: the same "
        "entries taken out one by one | %.1f (%.1f-%.1f) | %s | %s | <= 2000 ms | %s |\n",
        deleted, queued, d.median, d.low, d.high,
        oneByOne ? qPrintable(QString::number(baseline, 'f', 1)) : "",
        oneByOne ? qPrintable(QString::number(d.median / baseline, 'f', 3)) : "",
        d.median <= 2000 ? "yes" : "**no**");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QList<int> counts{10000, 100000};
    int queued = 2000, rounds = 3;
    bool oneByOne = true;
    QString scratch;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        const QString value =
            a.startsWith(QLatin1String("--no-")) || args.isEmpty() ? QString() : args.first();
        if (a == QLatin1String("--messages")) {
            counts.clear();
            for (const QString &c : value.split(u',', Qt::SkipEmptyParts))
                counts << c.toInt();
            args.removeFirst();
        } else if (a == QLatin1String("--queued")) {
            queued = value.toInt();
            args.removeFirst();
        } else if (a == QLatin1String("--rounds")) {
            rounds = std::max(1, value.toInt());
            args.removeFirst();
        } else if (a == QLatin1String("--dir")) {
            scratch = value;
            args.removeFirst();
        } else if (a == QLatin1String("--no-one-by-one")) {
            oneByOne = false;
        } else {
            std::fprintf(stderr,
                         "usage: managerDeleteBench [--messages 10000,100000] [--queued 2000] [--rounds 3] "
                         "[--no-one-by-one] [--dir <scratch folder>]\n");
            return 2;
        }
    }
    QTemporaryDir temporary(scratch.isEmpty()
                                ? QDir::tempPath() + QStringLiteral("/managerDeleteBench-XXXXXX")
                                : QDir(scratch).filePath(QStringLiteral("managerDeleteBench-XXXXXX")));
    if (!temporary.isValid())
        fail(QStringLiteral("no scratch folder"));
    NoPrompts prompts;
    std::printf("%d rounds, medians with their range\n", rounds);
    if (queued > 0)
        deleteQueued(temporary.path(), queued, rounds, oneByOne, prompts);
    for (const int count : std::as_const(counts))
        if (count > 0)
            findThenDelete(temporary.path(), count, rounds, prompts);
    return 0;
}
