#pragma once
// What the program keeps while it runs, apart from any window: the send queue, whether the
// password was given since the last incoming message, the cascade of message windows and the
// budget for their text.
// Each program context has one, made at its first use and gone with the context, so a test that
// makes a context of its own gets a fresh state with it.
#include "store/sendQueue.h"
#include "store/windowCascade.h"
#include "store/windowTextBudget.h"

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
    // What the message windows' text may take of memory.
    WindowTextBudget windowText;
};

// The state of the program's context (program()).
ProgramState &programState();
