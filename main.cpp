#include "exchange/frmServer.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(FormRegistry::instance(), &FormRegistry::lastFormUnloaded, &app,
                     &QCoreApplication::quit);
    frmServer *server = frmServer::instance();
    QObject::connect(server, &frmServer::ended, &app, &QCoreApplication::quit);
    server->load();
    if (frmServer::programEnded() || Form::forms().isEmpty())
        return 0;
    return app.exec();
}
