// The storing baseline of the benchmark: the least server that does the receiving copy's job.
// It accepts every connection on the port, reads each one to its end and writes what it got
// as one file per message into <folder>/OldMessages/. Nothing else: no parsing, no windows.
//
//   baselineServer [<folder>] [--durable] [--port N]
//
// The folder is the current directory when none is given.
//
// --durable writes each file the way the program stores a message (a temporary file, flushed
// to disk, then renamed into place), to tell the cost of durable storing from the rest.
#include "bench/baselineWriting.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool durable = args.removeAll(QStringLiteral("--durable")) > 0;
    quint16 port = 9001;
    if (const qsizetype at = args.indexOf(QStringLiteral("--port")); at >= 0 && at + 1 < args.size()) {
        port = args.at(at + 1).toUShort();
        args.remove(at, 2);
    }
    if (args.size() > 1) {
        std::fprintf(stderr, "usage: baselineServer [<folder>] [--durable] [--port N]\n");
        return 2;
    }
    QDir folder(args.value(0, QStringLiteral(".")));
    if (!folder.mkpath(QStringLiteral("OldMessages")) || !folder.cd(QStringLiteral("OldMessages")))
        return 1;

    QTcpServer server;
    quint64 next = 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto *received = new QByteArray;
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, received] { received->append(socket->readAll()); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&, socket, received] {
                received->append(socket->readAll());
                if (!received->isEmpty() && !bench::writeBaselineMessage(folder, next++, *received, durable))
                    std::fprintf(stderr, "baselineServer: a message could not be written\n");
                delete received;
                socket->deleteLater();
            });
        }
    });
    if (!server.listen(QHostAddress::AnyIPv4, port)) {
        std::fprintf(stderr, "baselineServer: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    return app.exec();
}
