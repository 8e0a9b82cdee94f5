#pragma once
// The message manager. This is its start: loading asks for the password when one is set and
// shows the window only when the entry passes or no password is set.
#include "platform/Form.h"

class frmOpenFile : public Form
{
    Q_OBJECT
public:
    frmOpenFile();

protected:
    void Form_Load() override;
};
