#pragma once
// The start-up window: never shown; holds the program-wide state and the listener.
#include "platform/Form.h"

class frmServer : public Form {
    Q_OBJECT
public:
    frmServer();
    static frmServer *instance() { return Form::single<frmServer>(); }

    QString mainDir;
    QString h = QStringLiteral("0"), w = QStringLiteral("0"); // cascade offsets, twips
    QString lowMemory;   // "lowMem" when a message window failed to set up
    bool startSettings = false;
    bool pEntered = false;
    QString closeFlag;

protected:
    void Form_Load() override;
};
