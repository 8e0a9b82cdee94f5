#pragma once
// The program's assembly: what the windows below reach only through the program context, put
// in place by the folder that sees every window. main.cpp assembles its context; a test whose
// windows run these commands, or that expects the notices, assembles its own.
class ProgramContext;

// Puts on the context the opener of the message manager, and (once for the process) names a
// damaged data file (settings, address book, groups, window positions) in the message box.
void assembleProgram(ProgramContext &context);
