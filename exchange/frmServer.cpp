/*
 * Loading records the working directory as the program-wide mainDir.
 */
#include "exchange/frmServer.h"

#include <QDir>

frmServer::frmServer() : Form(QStringLiteral("Server")) {}

void frmServer::Form_Load()
{
    mainDir = QDir::currentPath();
}
