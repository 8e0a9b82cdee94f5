#include "store/ProgramState.h"

#include "platform/ProgramContext.h"

ProgramState::ProgramState(ProgramContext &context)
    : QObject(&context), sendQueue([owner = &context] { return owner->mainDir(); })
{
}

ProgramState::~ProgramState()
{
    // What it owns (the deliveries under way) goes before the queue it works on.
    qDeleteAll(children());
}

ProgramState &programState()
{
    ProgramContext &context = program();
    if (auto *state = context.findChild<ProgramState *>(QString(), Qt::FindDirectChildrenOnly))
        return *state;
    return *new ProgramState(context);
}
