#include "compose/SenderHandOff.h"

#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "store/ProgramState.h"

#include <QMessageBox>

namespace sending
{

namespace
{
OrderTaker *g_orderTaker = nullptr;
} // namespace

OrderTaker::OrderTaker(std::function<void(const Delivery::Order &)> take)
    : m_take(std::move(take)), m_before(std::exchange(g_orderTaker, this))
{
}

OrderTaker::~OrderTaker()
{
    g_orderTaker = m_before;
}

Started handOff(Delivery::Order order)
{
    Started started;
    if (g_orderTaker) {
        g_orderTaker->m_take(order);
        return started;
    }
    SendQueue &queue = programState().sendQueue;
    order.mainDir = program().mainDir();
    order.queue = &queue;
    order.closeTimeoutMs = program().options().recipientCloseTimeoutMs;
    // Into the queue first (on its disk thread), unless it is queued already.
    order.queueFirst = order.queueDelivery == 0;
    started.delivery = new Delivery(std::move(order), &programState());
    QObject::connect(started.delivery, &Delivery::notice, started.delivery,
                     [](const QString &text) { frmMessageBox::Mes(text); });
    // The program ended at once stops it where it is; the message stays queued for the next
    // start. (The program's ordinary end, its last window gone, ends the process and the
    // program state with it.)
    QObject::connect(&program(), &ProgramContext::ended, started.delivery, &Delivery::stop);
    started.delivery->start();
    return started;
}

void releaseHeld(int delivery)
{
    if (delivery == 0)
        return;
    programState().sendQueue.endOnDisk(delivery, {}, &programState(), [](const QString &notice) {
        if (!notice.isEmpty())
            frmMessageBox::Mes(notice);
    });
}

void changeQueue(QWidget *window, SendQueue::Change change, SendQueue::Changed answered, QWidget *alsoWaiting)
{
    programState().sendQueue.changeOnDisk(
        std::move(change), [back = waitWithoutInput(window, alsoWaiting),
                            answered = std::move(answered)](const QueueStore::WriteResult &result) {
            if (back())
                answered(result);
        });
}

bool confirmDiscard(QWidget *over)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Discard Message"),
                    QStringLiteral("This message has not been delivered to every recipient. Discard it?"),
                    QMessageBox::Yes | QMessageBox::No, over);
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return runDialog(&box, QStringLiteral("question")) == QMessageBox::Yes;
}

} // namespace sending
