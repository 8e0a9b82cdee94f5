#pragma once
// Helpers shared by the tests.
#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>

class Form;
#include <memory>

#include "platform/legacyText.h"

class QWidget;

namespace testSupport
{

// Reads a whole file (empty when missing).
QByteArray readAll(const QString &path);
// The recipients of each entry of fMessage.dat in the program directory, in file order (none
// when it is missing).
QStringList queuedRecipients(const QString &mainDir);
// Waits (up to 10 s) until a window that takes no input while it waits for the disk (the
// send-time dialog after OK, the message manager deleting queued messages) has its answer: it
// takes input again, or it is closing or gone.
bool waitForAnswer(Form *window);
// What look() gives at the moment the delivery handed over last (the newest one running among
// owner's children: the program's state) has its message queued, before any of it goes out.
// The list is filled then; it stays empty while that has not happened (or when there is no
// such delivery).
std::shared_ptr<QStringList> whenQueued(QObject *owner, std::function<QStringList()> look);
// Writes a whole file, creating folders on the way. Returns false on failure.
bool writeAll(const QString &path, const QByteArray &bytes);
// Lines joined with CR LF after each, as Windows-1252 bytes.
QByteArray crlfLines(const QStringList &lines);
// The unread messages stored in a program directory (names of OldMessages/*.unr).
QStringList unreadStored(const QString &mainDir);

// Every posted event waiting, updates and exposes among them, has been handled.
void settle();
// What the screen shows of a widget (its window's buffer as last flushed; null when the window
// shows none), after the events waiting are handled.
QImage shownOnScreen(QWidget *widget);
// What the widget paints now, in the format of shownOnScreen().
QImage painted(QWidget *widget);

// Counts the events of one type that reach the objects it is installed on.
class EventCounter : public QObject
{
public:
    explicit EventCounter(QEvent::Type type) : m_type(type) {}
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

// While it lives, every sync of the program's files of one kind fails with EIO (as a failing disk
// makes it fail); the other kind succeeds at once. The system's syncs come back after it.
class FailingSyncs
{
public:
    explicit FailingSyncs(legacy::SyncKind failing);
    ~FailingSyncs();
    FailingSyncs(const FailingSyncs &) = delete;
    FailingSyncs &operator=(const FailingSyncs &) = delete;
};

// While it lives, every sync of the program's files waits ms milliseconds before the real one (a
// network home folder, a sleeping disk), from whichever thread; begun() counts the syncs begun
// since it was made. The system's syncs come back after it.
class SlowSyncs
{
public:
    explicit SlowSyncs(int ms);
    ~SlowSyncs();
    SlowSyncs(const SlowSyncs &) = delete;
    SlowSyncs &operator=(const SlowSyncs &) = delete;
    int begun() const;
};

// The longest the event loop of the windows went without running a 10 ms timer, from its
// making on (the wait going on now included).
class Ticker
{
public:
    Ticker();
    qint64 longestGap() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

} // namespace testSupport
