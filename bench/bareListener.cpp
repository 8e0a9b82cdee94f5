// The start-up baseline of the benchmark: a bare Qt program that only listens on the port.
//
//   bareListener [--core] [--port N]
//
// By default it is a widgets application, as the program is; --core makes it a
// QCoreApplication, the least a Qt program can be.
#include <QApplication>
#include <QCoreApplication>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>

#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    bool core = false;
    quint16 port = 9001;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--core") == 0)
            core = true;
        else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = static_cast<quint16>(std::atoi(argv[++i]));
    }
    std::unique_ptr<QCoreApplication> app;
    if (core)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QTcpServer server;
    if (!server.listen(QHostAddress::AnyIPv4, port))
        return 1;
    return app->exec();
}
