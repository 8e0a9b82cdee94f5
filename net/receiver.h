#pragma once
// The receive road, away from the windows: a thread of its own takes the port's requests as the
// gatherer completes them, answers probes, writes each pass's messages as one store group and
// hands the group to the store's thread, which makes it durable (written, synced, named, folder
// synced) while this thread goes on gathering and answering probes. Once a group is stored and no
// further messages wait, the store's thread ends the stream of each stored message's connection in
// order (the orderly close its sender waits for comes without waiting for this thread); this thread
// then closes each connection (or resets it when its message could not be stored) and hands each
// message to the windows by a queued signal, in the order stored. A close request from this
// computer is handed over the same way, after the messages that came before it.
//
// Every message is announced only after it is on the disk under its name, and a sender sees the
// orderly close of its connection only then. stop() finishes the groups being stored (their
// connections closed in order, or reset when storing failed) and resets every other connection;
// a message stored and not yet announced stays an unread file for the next start.
#include "net/requestGatherer.h"
#include "settings/yourData.h"
#include "store/message.h"

#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class ReceiverWorker;

// A message as the receiver hands it to the windows.
struct ReceivedMessage {
    Message message;                  // stamped with the time of its arrival
    QString outfile;                  // where it is stored; empty when it could not be stored
    QString error;                    // why it could not be stored
    bool asRead = false;              // stored as a read file (the "folder" style)
    std::optional<yourData> settings; // the settings it arrived under (none without a settings file)
    bool stored() const { return !outfile.isEmpty(); }
};
Q_DECLARE_METATYPE(ReceivedMessage)

class Receiver : public QObject
{
    Q_OBJECT
public:
    using OwnAddresses = std::function<QList<QHostAddress>()>;
    Receiver(const QString &mainDir, quint16 port, GathererLimits limits, OwnAddresses ownAddresses,
             QObject *parent = nullptr);
    ~Receiver() override; // stop()

    // Takes the port without accepting (see RequestGatherer::Bind), on the calling thread.
    bool Bind();
    // Starts the receiver's thread and accepts connections on it. False when that fails, with
    // errorNumber() and errorText() as for Bind().
    bool Listen();
    // Stops accepting and gathering; the groups being stored are finished and their connections
    // closed in order (reset when their messages could not be stored), every other connection is
    // reset; the thread has ended when stop() returns. Nothing is handed over afterwards.
    void stop();

    bool isListening() const { return m_listening; }
    quint16 LocalPort() const { return m_port; }
    int errorNumber() const { return m_errorNumber; }
    QString errorText() const { return m_errorText; }
    // The most messages stored together; while a group is being stored, the next one gathers up
    // to this many before the receiver takes no further request.
    static constexpr qsizetype groupLimit = 64;
    // Stored messages handed to the windows and not yet taken by them are held in memory: while
    // they hold more text than this (counted as the windows' budget counts it), the next group
    // waits to be stored (probes are still answered and requests still gathered), so that windows
    // slower than the network cannot pile up messages without a bound. A group of 64 messages of
    // 1 MiB holds some 128 MiB on top of it.
    static constexpr qint64 handOverLimit = 32 * 1024 * 1024;
    // The text of the messages handed over and not yet taken by the windows.
    qint64 handedOver() const { return m_handedOver; }
    // A message taken by the windows whose text they still hold for a while (stored again off
    // their thread): its text counts as handed over from keep to release, so that the next
    // groups wait while too much of it is held, as they wait for the windows.
    void keepHandedOver(qint64 cost) { m_handedOver += cost; }
    void releaseHandedOver(qint64 cost) { handOverTaken(cost); }

signals:
    // Both signals are emitted on the thread of this object (the windows'), in the order of the
    // receiver's thread; what one group hands over comes with one wake-up of that thread.
    // A message stored (or one that could not be stored: outfile empty), in the order stored.
    void messageReceived(const ReceivedMessage &message);
    // A close request from this computer, after every message that came before it was handed over.
    void closeRequested();

private:
    friend class ReceiverWorker;
    // Runs on the windows' thread once handed-over messages whose text counts cost are taken.
    void handOverTaken(qint64 cost);
    // What the receiver's thread hands to the windows' thread: a message, or (none) a close
    // request. A group's hand-overs go over together, with one wake-up of the windows' thread.
    using HandOver = std::optional<ReceivedMessage>;
    void handOver(QList<HandOver> items);
    // On the windows' thread: emits what was handed over, in order.
    void deliverHandedOver();
    std::mutex m_handOverMutex;
    QList<HandOver> m_handOverQueue; // guarded by m_handOverMutex
    std::atomic<qint64> m_handedOver{0};
    QThread *m_thread = nullptr;
    ReceiverWorker *m_worker = nullptr;
    std::atomic_bool m_listening{false};
    std::atomic<quint16> m_port{0};
    int m_errorNumber = 0;
    QString m_errorText;
};
