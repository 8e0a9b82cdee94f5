/*
 * Builds the program context in the current directory, assembles the program, then loads the
 * never-shown start-up window and runs the event loop until every form has unloaded or the program
 * ends.
 */
#include "app/ProgramAssembly.h"
#include "app/frmServer.h"
#include "platform/ProgramContext.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The start-up window is never shown, so quitting comes from the two connections below
    // instead.
    QApplication::setQuitOnLastWindowClosed(false);
    ProgramOptions options;
    options.mainDir = QDir::currentPath();
    ProgramContext context(options);
    assembleProgram(context);
    QObject::connect(FormRegistry::instance(), &FormRegistry::lastFormUnloaded, &app,
                     &QCoreApplication::quit);
    QObject::connect(&context, &ProgramContext::ended, &app, &QCoreApplication::quit);
    auto *server = new frmServer();
    server->load();
    // Loading may already have ended everything, before the event loop could receive a quit.
    if (context.programEnded() || Form::forms().isEmpty())
        return 0;
    return app.exec();
}
