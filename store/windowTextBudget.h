#pragma once
// The budget for the text that message windows hold.
//
// A message window holds its message's text for as long as it is open, and a peer decides how
// large that text is: up to the listener's 1 MiB a request, so a stream of large messages would
// open windows until the system has no memory left. On a system that overcommits memory, running
// out is not reported to the window that asks for it: the program is ended instead. So message
// windows keep to a budget of their own: each window takes its message's cost from it while it
// holds the text and gives it back when it goes. Once the windows' text has spent the budget, a
// new message window cannot be set up, and its message takes the road of a message without a
// window (stored, and the user told).
//
// A window is refused on what the open windows hold, before it is filled, so the held text may
// pass the limit by one message at most (one request's worth).
#include "store/message.h"

#include <QtGlobal>

#include <memory>

class WindowTextBudget
{
    struct State;

public:
    // 256 MiB of text. A message of an office is some hundred bytes, so thousands of open
    // windows stay far inside it; a window holding the largest message the listener takes (one
    // line of a million characters) costs about 2 MiB, so a stream of them is held at some 128
    // windows. With the rest of the program (its own hundred MiB and the listener's gathering of
    // 64 requests of 1 MiB at most) that keeps the program under 600 MiB.
    static constexpr qint64 defaultLimit = qint64(256) * 1024 * 1024;

    explicit WindowTextBudget(qint64 limit = defaultLimit);
    WindowTextBudget(const WindowTextBudget &) = delete;
    WindowTextBudget &operator=(const WindowTextBudget &) = delete;

    // One window's share of the budget: taken when made, given back when it is dropped (also
    // after the budget itself has gone).
    class Share
    {
    public:
        Share() = default;
        Share(Share &&other) noexcept;
        Share &operator=(Share &&other) noexcept;
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;
        ~Share();
        qint64 cost() const { return m_cost; }

    private:
        friend class WindowTextBudget;
        Share(std::shared_ptr<State> state, qint64 cost);
        void giveBack();
        std::shared_ptr<State> m_state;
        qint64 m_cost = 0;
    };

    // The bytes a window spends on a message's text: two a character of every field (the text
    // is held as UTF-16), and eight a line break of the message text (the view keeps where each of
    // its lines starts, with room to grow).
    static qint64 cost(const Message &message);

    // The windows hold as much text as the budget allows, or more: no new window is set up.
    bool spent() const;
    qint64 held() const;
    qint64 limit() const;
    void setLimit(qint64 limit);

    // Takes a window's share; it counts until the share is dropped.
    [[nodiscard]] Share take(qint64 cost);

private:
    std::shared_ptr<State> m_state;
};
