#pragma once
// Nothing that a test process starts or makes outlives it, however the process ends: a failed
// check, an abort by the test library's watchdog or by a fatal message, a crash, or a kill by the
// test runner at its time-out.
//
// - A program that the test starts ends with the test process (endWithTest()).
// - Temporary files: from its start, the process's temporary folder (TMPDIR, which QTemporaryDir
//   and the programs the test starts use) is a folder of the process's own. A sentinel process
//   waits for the test process to go, however it goes; then it ends whatever still runs in that
//   folder (a copy of the program, a program the copy started) and removes the folder.
// - Network namespaces that the test makes carry its process number and are registered
//   (removeWithTest()): the sentinel deletes those still there. A namespace of a test process that
//   no longer runs is deleted when the next test makes its own (removeLeftoverNamespaces()).
//
// The sentinel runs apart from the test's tree of processes (a runner that ends that tree at a
// time-out does not end the sentinel with it) and ends as soon as its work is done. This unit is
// linked into every test that starts the program or makes a namespace; its set-up runs before
// main().
#include <QString>

class QProcess;

namespace testSupport
{

// The program that the process starts is ended (SIGKILL) when the test process ends, also when
// it ends without running any destructor. Call before start(), on the thread that starts the
// program and outlives it (the test's main thread): the program ends with that thread.
void endWithTest(QProcess &process);

// The test process's temporary folder (empty when it could not be made: then nothing is moved).
QString scratchFolder();

// A network namespace that the sentinel deletes if it is still there when the test process has
// gone; forgetNamespace() when the test has deleted it itself.
void removeWithTest(const QString &ns);
void forgetNamespace(const QString &ns);

// Deletes the namespaces of test processes that no longer run (the names made here: "dv", one of
// "h", "t", "e", then the process number).
void removeLeftoverNamespaces();

} // namespace testSupport
