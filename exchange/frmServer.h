#pragma once
// The start-up window: never shown; holds the program-wide state and the listener.
#include "platform/Form.h"

class frmServer : public Form {
    Q_OBJECT
public:
    frmServer();
    static frmServer *instance() { return Form::single<frmServer>(); }

    QString mainDir;

protected:
    void Form_Load() override;
};
