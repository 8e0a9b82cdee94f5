#pragma once
// What the program keeps while it runs, apart from any window: the send queue, whether the
// password was given since the last incoming message, the cascade of message windows, the
// budget for their text, and the threads for the windows' file work and for their places.
// Each program context has one, made at its first use and gone with the context, so a test that
// makes a context of its own gets a fresh state with it.
#include "platform/diskThread.h"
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
    // Where the message manager and the counter box stood, saved when they close or are let go
    // of (and a missing file of places written with the defaults when one opens): the window that
    // opens next waits for the save (and for nothing else) before it reads its place.
    DiskThread placeWork;
    // File work the windows do not wait for (the message manager's copies, the files the settings
    // window saves, a sender added to the address book by a message window, a delivered
    // acknowledgement noted in the stored message, a message that got no window stored as read,
    // the sounds start-up installs), apart from the queue's disk thread so that a long piece of
    // it never holds up a message sent meanwhile. The last member: it goes first, once its work
    // is done.
    DiskThread fileWork;
};

// The state of the program's context (program()).
ProgramState &programState();
