/*
 * Counts the text cost that message windows hold against a limit, both kept as atomics in a shared
 * State. take() adds a cost and returns a Share that holds the same State, so dropping the Share
 * subtracts the cost even after the budget itself has gone.
 */
#include "store/windowTextBudget.h"

#include <atomic>
#include <utility>

struct WindowTextBudget::State {
    std::atomic<qint64> held{0};
    std::atomic<qint64> limit{0};
};

WindowTextBudget::WindowTextBudget(qint64 limit) : m_state(std::make_shared<State>())
{
    m_state->limit = limit;
}

qint64 WindowTextBudget::cost(const Message &message)
{
    qint64 characters = 0;
    for (const QString *field :
         {&message.fromName, &message.fromAddress, &message.messageDate, &message.messageTime,
          &message.chkUrgent.text(), &message.chkMustReply.text(), &message.txtSubject, &message.txtName,
          &message.txtCompany, &message.txtAccountNum, &message.txtPhoneNum, &message.txtExt,
          &message.txtFaxNum, &message.txtMessage})
        characters += field->size();
    for (const Flag &check : message.checks)
        characters += check.text().size();
    // CR LF, CR and LF each end a line.
    const QString &text = message.txtMessage;
    qint64 lineBreaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            ++lineBreaks;
        else if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            ++lineBreaks;
    }
    // With every other field empty, txtMessage "ab\r\ncd" gives 6 characters and one break (a CR
    // before LF is not counted on its own), so the cost is 6*2 + 8 = 20.
    return characters * qint64(sizeof(QChar)) + lineBreaks * 8;
}

bool WindowTextBudget::spent() const
{
    // Spent as soon as held reaches the limit exactly, not only past it.
    return m_state->held >= m_state->limit;
}

qint64 WindowTextBudget::held() const
{
    return m_state->held;
}

qint64 WindowTextBudget::limit() const
{
    return m_state->limit;
}

void WindowTextBudget::setLimit(qint64 limit)
{
    m_state->limit = limit;
}

WindowTextBudget::Share WindowTextBudget::take(qint64 cost)
{
    // The limit is never checked here, so held may pass it.
    m_state->held += cost;
    return Share(m_state, cost);
}

WindowTextBudget::Share::Share(std::shared_ptr<State> state, qint64 cost)
    : m_state(std::move(state)), m_cost(cost)
{
}

// The moved-from share keeps no state and cost 0, so its destructor gives nothing back.
WindowTextBudget::Share::Share(Share &&other) noexcept
    : m_state(std::move(other.m_state)), m_cost(std::exchange(other.m_cost, 0))
{
}

WindowTextBudget::Share &WindowTextBudget::Share::operator=(Share &&other) noexcept
{
    if (this != &other) {
        // The old share's cost goes back before this share takes the other's.
        giveBack();
        m_state = std::move(other.m_state);
        m_cost = std::exchange(other.m_cost, 0);
    }
    return *this;
}

WindowTextBudget::Share::~Share()
{
    giveBack();
}

void WindowTextBudget::Share::giveBack()
{
    if (m_state)
        m_state->held -= m_cost;
    // Cleared so that a later giveBack, such as the destructor's, subtracts nothing.
    m_state.reset();
    m_cost = 0;
}
