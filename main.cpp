#include "exchange/frmServer.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(FormRegistry::instance(), &FormRegistry::lastFormUnloaded, &app, &QCoreApplication::quit);
    frmServer::instance()->load();
    if (Form::forms().isEmpty())
        return 0;
    return app.exec();
}
