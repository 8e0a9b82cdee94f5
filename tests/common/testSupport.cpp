#include "common/testSupport.h"

#include "net/delivery.h"
#include "platform/Form.h"
#include "platform/legacyText.h"
#include "store/queueFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace testSupport
{

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList queuedRecipients(const QString &mainDir)
{
    QStringList recipients;
    // Each entry's recipients are appended in file order, so the result is a flat list across all
    // entries.
    for (const auto &entry : queueFile::parse(readAll(QDir(mainDir).filePath("fMessage.dat"))).entries)
        recipients << entry.recipients();
    return recipients;
}

bool waitForAnswer(Form *window)
{
    const QPointer<Form> w(window);
    // The QPointer lets the wait end when the window is deleted. The result is false only when 10
    // s pass before the window is enabled again, starts unloading or is gone.
    return QTest::qWaitFor([&] { return !w || w->isUnloading() || w->isEnabled(); }, 10000);
}

std::shared_ptr<QStringList> whenQueued(QObject *owner, std::function<QStringList()> look)
{
    auto seen = std::make_shared<QStringList>();
    const QList<Delivery *> deliveries = owner->findChildren<Delivery *>(Qt::FindDirectChildrenOnly);
    // Walks from the newest child back and hooks only the first delivery that has not ended, which
    // is the one handed over last; the shared list outlives this call and is filled when queued
    // fires.
    for (qsizetype i = deliveries.size() - 1; i >= 0; --i) {
        if (deliveries[i]->ended())
            continue;
        QObject::connect(deliveries[i], &Delivery::queued, deliveries[i],
                         [seen, look = std::move(look)] { *seen = look(); });
        break;
    }
    return seen;
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    // A failed mkpath is not checked here; the open below then fails and false is returned.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure.
    return f.write(bytes) == bytes.size();
}

QByteArray crlfLines(const QStringList &lines)
{
    return legacy::toCp1252(legacy::joinCrLf(lines));
}

QStringList unreadStored(const QString &mainDir)
{
    return QDir(QDir(mainDir).filePath(QStringLiteral("OldMessages")))
        .entryList({QStringLiteral("*.unr")}, QDir::Files);
}

void settle()
{
    // Three rounds, because handling one batch of events can post more, such as an update that
    // posts a paint.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QImage shownOnScreen(QWidget *widget)
{
    QCoreApplication::processEvents();
    QWidget *window = widget->window();
    // grabWindow takes coordinates inside the native window, so the widget's origin is mapped into
    // its top-level window first.
    const QRect at(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), at.width(), at.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage painted(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

namespace
{
int failDataSyncs(int, legacy::SyncKind kind)
{
    // Syncs of the other kind return 0 (success) at once, without syncing anything.
    return kind == legacy::SyncKind::Data ? EIO : 0;
}
int failFolderSyncs(int, legacy::SyncKind kind)
{
    return kind == legacy::SyncKind::Folder ? EIO : 0;
}
} // namespace

FailingSyncs::FailingSyncs(legacy::SyncKind failing)
{
    legacy::setSyncFunction(failing == legacy::SyncKind::Data ? failDataSyncs : failFolderSyncs);
}

FailingSyncs::~FailingSyncs()
{
    legacy::setSyncFunction(nullptr);
}

namespace
{
// Atomics, because syncs may run on worker threads while the test reads begun().
std::atomic<int> slowSyncMs{0};
std::atomic<int> slowSyncsBegun{0};
int slowSync(int fd, legacy::SyncKind kind)
{
    ++slowSyncsBegun;
    std::this_thread::sleep_for(std::chrono::milliseconds(slowSyncMs.load()));
    // After the delay a real sync runs, fdatasync for data and fsync for folders; a failure is
    // reported by its errno.
    return (kind == legacy::SyncKind::Data ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : errno;
}
} // namespace

SlowSyncs::SlowSyncs(int ms)
{
    slowSyncMs = ms;
    // Reset here, so begun() counts only the syncs started since this object was made.
    slowSyncsBegun = 0;
    legacy::setSyncFunction(slowSync);
}

SlowSyncs::~SlowSyncs()
{
    legacy::setSyncFunction(nullptr);
}

int SlowSyncs::begun() const
{
    return slowSyncsBegun;
}

Ticker::Ticker()
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout,
                     [this] { m_longest = std::max(m_longest, m_since.restart()); });
    m_since.start();
    m_timer.start();
}

} // namespace testSupport
