// The storing baseline of the benchmark: the least server that does the receiving copy's job.
// It accepts every connection on the port, reads each one to its end, writes what it got as one
// file per message into <folder>/OldMessages/ and only then closes the connection, so that a
// sender that sees the close knows its message is written (as with the program). Nothing else:
// no parsing, no windows, one thread and poll().
//
//   baselineServer [<folder>] [--durable | --durable-folder | --grouped] [--port N]
//
// The folder is the current directory when none is given.
//
// --durable writes each file under a temporary name, flushed to disk, then renamed into place;
// --durable-folder also syncs the folder after each rename, as durable as the program's storing.
// --grouped is as durable, and stores the messages that end in one pass of poll() together, as
// the program does: each written, their data started to the disk and synced as the program syncs
// a group's (in turn while quick, the rest from threads once one is slow), renamed, the folder
// synced once; then their connections are closed.
// --grouped --threaded stores the groups on a second thread while the first goes on reading, as
// the program stores on a thread of its own: the messages that end while a group is being stored
// make the next group, which the storing thread takes as soon as it is done with the one before
// (no wake-up of the reading thread between them, where the program's receiving thread hands each
// group over); the storing thread closes the connections of a stored group. Against --grouped it
// shows what handing the disk's work to a thread of its own costs or gains.
#include "bench/baselineWriting.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bench::Durability durability = bench::Durability::Plain;
    if (args.removeAll(QStringLiteral("--durable")) > 0)
        durability = bench::Durability::Durable;
    if (args.removeAll(QStringLiteral("--durable-folder")) > 0)
        durability = bench::Durability::DurableWithFolder;
    const bool grouped = args.removeAll(QStringLiteral("--grouped")) > 0;
    const bool threaded = args.removeAll(QStringLiteral("--threaded")) > 0;
    quint16 port = 9001;
    if (const qsizetype at = args.indexOf(QStringLiteral("--port")); at >= 0 && at + 1 < args.size()) {
        port = args.at(at + 1).toUShort();
        args.remove(at, 2);
    }
    if (args.size() > 1 || (threaded && !grouped)) {
        std::fprintf(
            stderr,
            "usage: baselineServer [<folder>] [--durable | --durable-folder | --grouped [--threaded]] "
            "[--port N]\n");
        return 2;
    }
    QDir folder(args.value(0, QStringLiteral(".")));
    if (!folder.mkpath(QStringLiteral("OldMessages")) || !folder.cd(QStringLiteral("OldMessages")))
        return 1;

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 128) != 0) {
        std::perror("baselineServer");
        return 1;
    }
    quint64 next = 1;
    std::map<int, QByteArray> received; // open connections and what they sent so far
    // A group of messages stored, then their connections closed (on one thread only: next).
    const auto storeGroup = [&](const QList<QByteArray> &group, const std::vector<int> &connections) {
        if (!bench::writeBaselineGroup(folder, next, group))
            std::fprintf(stderr, "baselineServer: a group could not be written\n");
        next += quint64(group.size());
        for (const int fd : connections)
            ::close(fd);
    };

    // --threaded: the messages ended and not yet taken by the storing thread, and their connections.
    std::mutex pendingMutex;
    std::condition_variable pendingCame;
    QList<QByteArray> pending;
    std::vector<int> pendingConnections;
    std::thread storing;
    if (threaded) {
        storing = std::thread([&] {
            for (;;) {
                QList<QByteArray> group;
                std::vector<int> connections;
                {
                    std::unique_lock lock(pendingMutex);
                    pendingCame.wait(lock, [&] { return !pending.isEmpty(); });
                    group.swap(pending);
                    connections.swap(pendingConnections);
                }
                storeGroup(group, connections);
            }
        });
        storing.detach(); // the server runs until it is killed
    }
    std::vector<pollfd> polled;
    char buffer[65536];
    for (;;) {
        polled.assign(1, pollfd{listener, POLLIN, 0});
        for (const auto &[fd, bytes] : received)
            polled.push_back(pollfd{fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (polled[0].revents & POLLIN) {
            for (int fd; (fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
                received[fd];
        }
        QList<QByteArray> group; // --grouped: the messages that ended in this pass
        std::vector<int> groupConnections;
        for (size_t i = 1; i < polled.size(); ++i) {
            if (polled[i].revents == 0)
                continue;
            const int fd = polled[i].fd;
            QByteArray &bytes = received[fd];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    bytes.append(buffer, n);
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    break;
                // The end (or a reset): the message is written, then the connection closed.
                if (grouped && n == 0 && !bytes.isEmpty()) {
                    group << bytes;
                    groupConnections.push_back(fd);
                    received.erase(fd);
                    break;
                }
                if (n == 0 && !bytes.isEmpty() &&
                    !bench::writeBaselineMessage(folder, next++, bytes, durability))
                    std::fprintf(stderr, "baselineServer: a message could not be written\n");
                ::close(fd);
                received.erase(fd);
                break;
            }
        }
        if (!group.isEmpty() && threaded) {
            {
                const std::lock_guard lock(pendingMutex);
                pending.append(group);
                pendingConnections.insert(pendingConnections.end(), groupConnections.begin(),
                                          groupConnections.end());
            }
            pendingCame.notify_one();
        } else if (!group.isEmpty()) {
            storeGroup(group, groupConnections);
        }
    }
}
