/*
 * Keeps a stack of live contexts: each constructor pushes itself, each destructor removes itself,
 * and program() answers the newest, making a default one that is never deleted when the stack is
 * empty. The first construction hooks the clock, local-address lookup and page opener of the lower
 * units to program()'s options. Each hook reads program() at call time, so later contexts and
 * option changes take effect without rewiring. When an option is empty, the hook falls back to the
 * system's own behaviour. The wave player is made lazily, and dialogs fall back to one shared real
 * runner.
 */
#include "platform/ProgramContext.h"

#include "platform/DialogRunner.h"
#include "platform/socketControl.h"
#include "platform/webPages.h"

#include <QDesktopServices>

#include <algorithm>

#include <vector>

namespace
{

// A function-local static is built on first use, so the stack exists before any context, even one
// made during static initialisation, pushes onto it.
std::vector<ProgramContext *> &contexts()
{
    static std::vector<ProgramContext *> stack;
    return stack;
}

// The units below the windows ask the context through these.
class ContextClock : public dates::Clock
{
public:
    QDateTime now() const override
    {
        const dates::Clock *clock = program().options().clock;
        return clock ? clock->now() : QDateTime::currentDateTime();
    }
};

void connectUnitsOnce()
{
    // Set before the wiring, so the hooks are installed once per process; contexts made later need
    // no wiring of their own, since every hook asks program() afresh.
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    // Static, so the clock outlives every context; setClock keeps only the pointer.
    static const ContextClock clock;
    dates::setClock(&clock);
    SocketControl::setLocalIpLookup([] {
        const auto &lookup = program().options().localIp;
        return lookup ? lookup() : SocketControl::systemLocalIP();
    });
    webPages::setOpener([](const QUrl &url) {
        const auto &open = program().options().openUrl;
        return open ? open(url) : QDesktopServices::openUrl(url);
    });
}

DialogRunner &realDialogs()
{
    static DialogRunner runner;
    return runner;
}

} // namespace

ProgramContext::ProgramContext(ProgramOptions options) : m_options(std::move(options))
{
    connectUnitsOnce();
    contexts().push_back(this);
}

ProgramContext::~ProgramContext()
{
    auto &stack = contexts();
    // Removes by value rather than popping, so a context destroyed out of order still leaves the
    // stack right, and the one beneath the newest becomes current again.
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

WavePlayer &ProgramContext::wavePlayer()
{
    // Rebuilt when options().waveDevice no longer matches the player's device, since a test may
    // change the options while the context lives.
    if (!m_wavePlayer || m_wavePlayer->device() != m_options.waveDevice)
        m_wavePlayer = std::make_unique<WavePlayer>(m_options.waveDevice);
    return *m_wavePlayer;
}

DialogRunner &ProgramContext::dialogs() const
{
    return m_options.dialogs ? *m_options.dialogs : realDialogs();
}

DialogRunner *ProgramContext::setDialogs(DialogRunner *runner)
{
    DialogRunner *previous = m_options.dialogs;
    m_options.dialogs = runner;
    return previous;
}

void ProgramContext::endProgram()
{
    m_ended = true;
    emit ended();
}

bool ProgramContext::takeWindowSetUpFailure()
{
    // A zero or negative count from failNextWindowSetUps means no failure at all.
    if (m_failingSetUps <= 0)
        return false;
    --m_failingSetUps;
    return true;
}

ProgramContext &program()
{
    auto &stack = contexts();
    if (stack.empty())
        new ProgramContext(); // the default context, for the rest of the process
    return *stack.back();
}
