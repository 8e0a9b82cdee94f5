#include "exchange/frmServer.h"
#include "platform/ProgramContext.h"

#include <QApplication>
#include <QDir>

#include <malloc.h>

int main(int argc, char *argv[])
{
    // Blocks from 128 KiB up (a window's pixel buffer is about 430 KiB) are mapped on their own
    // and given back to the system when freed. Left to itself the allocator raises this bound
    // to the size of the first such block freed, and later buffers then come from the heap,
    // whose freed middle it keeps: a program with many windows that give their buffers back
    // would stay as large as if it had kept them.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ProgramOptions options;
    options.mainDir = QDir::currentPath();
    ProgramContext context(options);
    QObject::connect(FormRegistry::instance(), &FormRegistry::lastFormUnloaded, &app,
                     &QCoreApplication::quit);
    QObject::connect(&context, &ProgramContext::ended, &app, &QCoreApplication::quit);
    auto *server = new frmServer();
    server->load();
    if (context.programEnded() || Form::forms().isEmpty())
        return 0;
    return app.exec();
}
