#pragma once
// What the program keeps while it runs, apart from any window: the send queue, whether the
// password was given since the last incoming message, and the cascade of message windows.
// Each program context has one, made at its first use and gone with the context, so a test that
// makes a context of its own gets a fresh state with it.
#include "store/sendQueue.h"
#include "store/windowCascade.h"

#include <QObject>

class ProgramContext;

class ProgramState : public QObject
{
    Q_OBJECT
public:
    // The state of that context; it goes with it. The queue is on the context's directory.
    explicit ProgramState(ProgramContext &context);
    ~ProgramState() override;

    SendQueue sendQueue;
    // The password was given since the last incoming message.
    bool pEntered = false;
    WindowCascade cascade;
};

// The state of the program's context (program()).
ProgramState &programState();
