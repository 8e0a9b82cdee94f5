// The message window's commands: the File and Help menus (the File menu also pops up on a
// right click on the window's background), the read-only message text, and the commands that
// act on the window's message or open other windows.
#include "messages/frmServerWindow.h"

#include "compose/Forwarding.h"
#include "compose/SenderHandOff.h"
#include "compose/frmNewMessage.h"
#include "compose/frmPrint.h"
#include "compose/frmReply.h"
#include "platform/DialogKeys.h"
#include "platform/PlainTextView.h"
#include "platform/ProgramPages.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "store/ProgramState.h"
#include "store/messageFile.h"
#include "store/messagePayload.h"
#include "toolbar/ImageToolbar.h"
#include "toolbar/SharedCommands.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <functional>
#include <mutex>
#include <optional>

namespace
{

const QString serverWindowTag = QStringLiteral("ServerWindow");

// Hands a watched object's events to a function (true: the event is taken).
class EventHook : public QObject
{
public:
    EventHook(QObject *watched, std::function<bool(QEvent *)> hook)
        : QObject(watched), m_hook(std::move(hook))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && m_hook(event))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QEvent *)> m_hook;
};

// The key codes of the old run time for the two keys the message text refuses.
constexpr int vbKeyBack = 8;
constexpr int vbKeyDelete = 46;

int keyCodeOf(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        return vbKeyBack;
    case Qt::Key_Delete:
        return vbKeyDelete;
    default:
        return event->key();
    }
}

// The File menu's entries and the Help menu's, in their order; an entry without a caption is a
// separator.
struct MenuEntry {
    Control<QAction> frmServerWindow::*action;
    const char *caption;
    QKeySequence shortcut;
    void (frmServerWindow::*handler)();
};
using W = frmServerWindow;
// clang-format off
const MenuEntry menuEntries[] = {
    {&W::mnuNewMessage,     "Create a New Message...",  Qt::CTRL | Qt::Key_N, &W::mnuNewMessage_Click},
    {&W::mnuOpenOldMessage, "&View Old Messages...",    Qt::CTRL | Qt::Key_O, &W::mnuOpenOldMessage_Click},
    {&W::mnuBreak1,         nullptr,                    {},                   nullptr},
    {&W::mnuForwardTo,      "&Forward Message To...",   {},                   &W::mnuForwardTo_Click},
    {&W::mnuReplyTo,        "&Reply To Message...",     {},                   &W::mnuReplyTo_Click},
    {&W::mnuAcknowledge,    "Acknowledge this message", Qt::CTRL | Qt::Key_A, &W::mnuAcknowledge_Click},
    {&W::mnuBreak2,         nullptr,                    {},                   nullptr},
    {&W::mnuPrintMessage,   "&Print Message...",        Qt::CTRL | Qt::Key_P, &W::mnuPrintMessage_Click},
    {&W::mnuLineUp,         "Line up Messages",         Qt::CTRL | Qt::Key_L, &W::mnuLineUp_Click},
    {&W::mnuBreak3,         nullptr,                    {},                   nullptr},
    {&W::mnuClose,          "&Close",                   Qt::CTRL | Qt::Key_Q, &W::mnuClose_Click},
    {&W::mnuMessageHelp,    "Dorvane Help...",          Qt::Key_F1,           &W::mnuMessageHelp_Click},
    {&W::mnuAboutMessage,   "&About Dorvane...",        {},                   &W::mnuAboutMessage_Click},
};
// clang-format on
} // namespace

void frmServerWindow::createMenus()
{
    if (mnuNewMessage)
        return;
    // The entries belong to the window until the menus are made: their shortcuts work from the
    // start.
    for (const MenuEntry &e : menuEntries) {
        QAction *action = nullptr;
        if (!e.caption) {
            action = new QAction(this);
            action->setSeparator(true);
        } else {
            action = new QAction(QString::fromLatin1(e.caption), this);
            action->setShortcut(e.shortcut);
            action->setShortcutContext(Qt::WindowShortcut);
            connect(action, &QAction::triggered, this, [this, handler = e.handler] { (this->*handler)(); });
            addAction(action);
        }
        this->*e.action = action;
    }
    hookEvents();
}

void frmServerWindow::hookEvents()
{
    // The menus are made before the bar can open one: when the pointer comes onto the bar, and
    // when Alt is held (a title's letter, or the bar's keyboard mode) before the bar and the
    // shortcuts see the key.
    new EventHook(menuBar, [this](QEvent *event) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::MouseMove || type == QEvent::MouseButtonPress)
            ensureMenus();
        return false;
    });
    new EventHook(this, [this](QEvent *event) {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Alt || (key->modifiers() & Qt::AltModifier))
                ensureMenus();
        }
        return false;
    });

    // The message text: the caret and the selection move and copying works, but nothing
    // typed changes it.
    txtMessage->setContextMenuPolicy(Qt::PreventContextMenu);
    new EventHook(txtMessage, [this](QEvent *event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab and Shift+Tab move the focus, Enter and Esc go to the window.
        if (DialogKeys::isNavigationKey(key->key()))
            return false;
        int KeyCode = keyCodeOf(key);
        txtMessage_KeyDown(KeyCode, key->modifiers());
        if (KeyCode == 0)
            return true;
        // A key that types a character (not a shortcut such as Ctrl+C).
        const QString text = key->text();
        if (!text.isEmpty() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) {
            int KeyAscii = text.at(0).unicode();
            txtMessage_KeyPress(KeyAscii);
            if (KeyAscii == 0)
                return true;
        }
        return false;
    });

    // A right button pressed on the window's own background pops the File menu up; labels,
    // pictures, the message text and the toolbar keep their clicks (the lines do not take any).
    new EventHook(client, [this](QEvent *event) {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        if (client->childAt(at))
            return false;
        const DrawnControl *under = client->controlAt(at);
        if (under && under != Line1 && under != Line2 && under != Line4)
            return false;
        Form_MouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
        return true;
    });

    // The toolbar's drawn rest pictures keep their clicks and make the boxes on the pointer's
    // first move over them.
    new EventHook(client, [this](QEvent *event) { return restPictureEvent(event); });

    brannockLogo->onRelease = [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton &&
            brannockLogo->rect().contains(brannockLogo->mapFromGlobal(QCursor::pos())))
            brannockLogo_Click();
    };
}

void frmServerWindow::ensureMenus()
{
    ensureControls();
    if (menusBuilt || dying || !controlsBuilt)
        return;
    menusBuilt = true;
    auto menu = [this](QAction *title, const QList<QAction *> &entries) {
        auto *made = new QMenu(title->text(), menuBar.get());
        made->addActions(entries);
        // The title in the bar becomes the menu's own entry there.
        title->setMenu(made);
        return made;
    };
    mnuFile = menu(fileTitle, {mnuNewMessage, mnuOpenOldMessage, mnuBreak1, mnuForwardTo, mnuReplyTo,
                               mnuAcknowledge, mnuBreak2, mnuPrintMessage, mnuLineUp, mnuBreak3, mnuClose});
    mnuHelp = menu(helpTitle, {mnuMessageHelp, mnuAboutMessage});
}

void frmServerWindow::Form_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    if (Button == Qt::RightButton)
        mnuFile->popup(client->mapToGlobal(QPoint(X, Y)));
}

void frmServerWindow::txtMessage_KeyDown(int &KeyCode, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);
    if (KeyCode == vbKeyBack || KeyCode == vbKeyDelete)
        KeyCode = 0;
}

void frmServerWindow::txtMessage_KeyPress(int &KeyAscii)
{
    KeyAscii = 0;
}

// ---- commands ----

namespace
{
// What the record of an acknowledgement in the stored message found: written on the send queue's
// disk thread, read on the windows' thread once that piece of disk work is over.
struct AckRecord {
    std::mutex mutex;
    std::optional<bool> acknowledged; // the last record made: noted as acknowledged, or as waiting
    Result<QString, messageFile::AckFailure> result = QString();
};

QString ackRecordFailure(bool acknowledged, const QString &error)
{
    return (acknowledged
                ? QStringLiteral("The acknowledgement was sent but could not be noted in the stored "
                                 "message.\n")
                : QStringLiteral("The acknowledgement was not delivered, and the stored message could "
                                 "not be marked as waiting for it again.\n")) +
           error;
}
} // namespace

void frmServerWindow::mnuAcknowledge_Click()
{
    // An acknowledgement that would arrive scrambled (a settings file or a stored message written
    // before such values were refused) is not sent: the command stays as it was.
    const Message ack = payload::ackMessage(settings.ownName, settings.ownAddress, lblSubject->text());
    if (const std::optional<int> field = payload::fieldCutAtSeparator(ack)) {
        frmMessageBox::Mes(payload::separatorNotice(ack, *field,
                                                    QStringLiteral("The subject of this message"),
                                                    QStringLiteral("Reply to the message instead.")));
        return;
    }
    // Switched off before the hand-off: a failure reported at once switches them on again.
    const Flag mustReplyBefore = mustReply;
    mustReply = Flag(false);
    mnuAcknowledge->setEnabled(false);
    but(6)->setEnabled(false);
    ackDisable->show();
    ackDisable->raise();

    Delivery::Order order;
    order.message = ack;
    order.addresses = {fromAddress};
    // The acknowledgement is in fMessage.dat, due now, before it goes out: a close or a kill of the
    // program leaves it queued, and the next start sends it. Its entry leaves the queue at the
    // delivery's end, delivered or not: a failure offers the command again (below), and an entry
    // kept as well would send a second acknowledgement at the next start. One the queue cannot
    // take still goes out, only without that guard.
    order.sendUnqueued = true;
    // The stored message is noted as acknowledged in the piece of disk work that queues the
    // acknowledgement, before it goes out, and marked as waiting for it again at the end when it
    // was not delivered, before its entry leaves the queue. So at whatever moment the program
    // stops, the message asks again at the next start only when no acknowledgement is on its way,
    // and the sender gets it at most twice. A message that asked for none is never marked.
    storedFile = std::make_shared<QString>(outfile);
    auto record = std::make_shared<AckRecord>();
    if (!outfile.isEmpty())
        order.record = [record, path = outfile, asked = mustReplyBefore.isSet()](bool sent) {
            if (!sent && !asked)
                return;
            Result<QString, messageFile::AckFailure> result = messageFile::markAcknowledged(path, sent);
            const std::lock_guard lock(record->mutex);
            record->acknowledged = sent;
            record->result = std::move(result);
        };
    const sending::Started started = sending::handOff(std::move(order));
    if (!started.delivery)
        return;
    // Not delivered (the delivery has reported it), the message is unacknowledged again and the
    // command offered again.
    connect(started.delivery, &Delivery::recipientServed, this,
            [this, mustReplyBefore](const Delivery::Outcome &outcome) {
                if (!outcome.delivered)
                    acknowledgementFailed(mustReplyBefore);
            });
    connect(started.delivery, &Delivery::refused, this,
            [this, mustReplyBefore] { acknowledgementFailed(mustReplyBefore); });
    // Once a record has been made (as the acknowledgement is queued, and at the end): a file that
    // the window filed as read meanwhile is noted where it went, also after the window has gone;
    // a record that failed at the end is told (one that failed as it was queued is made again
    // at the end).
    const auto followRecord = [file = storedFile, record, tried = outfile](bool atEnd) {
        std::optional<bool> acknowledged;
        Result<QString, messageFile::AckFailure> result = QString();
        {
            const std::lock_guard lock(record->mutex);
            acknowledged = std::exchange(record->acknowledged, std::nullopt);
            result = record->result;
        }
        if (!acknowledged || result.ok())
            return;
        if (result.kind() == messageFile::AckFailure::Gone && *file != tried)
            noteAcknowledgement(file, *acknowledged);
        else if (atEnd)
            frmMessageBox::Mes(ackRecordFailure(*acknowledged, result.error()));
    };
    connect(started.delivery, &Delivery::queued, started.delivery, [followRecord] { followRecord(false); });
    connect(started.delivery, &Delivery::finished, started.delivery, [followRecord] { followRecord(true); });
}

// The file is rewritten on the thread for the windows' file work, so that its sync never holds
// up the windows. Meanwhile the window may rename it (read, on its close): the rewrite then
// finds its name gone and is made again where the window has put the file.
void frmServerWindow::noteAcknowledgement(const std::shared_ptr<QString> &file, bool acknowledged)
{
    if (file->isEmpty())
        return;
    auto result = std::make_shared<Result<QString, messageFile::AckFailure>>(QString());
    programState().fileWork.run(
        [path = *file, result, acknowledged] { *result = messageFile::markAcknowledged(path, acknowledged); },
        [file, result, tried = *file, acknowledged] {
            if (result->ok())
                return;
            if (result->kind() == messageFile::AckFailure::Gone && *file != tried) {
                noteAcknowledgement(file, acknowledged);
                return;
            }
            frmMessageBox::Mes(ackRecordFailure(acknowledged, result->error()));
        });
}

void frmServerWindow::acknowledgementFailed(const Flag &mustReplyBefore)
{
    mustReply = mustReplyBefore;
    mnuAcknowledge->setEnabled(true);
    but(6)->setEnabled(true);
    ackDisable->hide();
}

void frmServerWindow::mnuReplyTo_Click()
{
    mustReply = Flag(false);
    frmReply *reply = frmReply::instance();
    reply->setWindowTitle(QStringLiteral("Reply To: ") + fromName);
    reply->toAddress = fromAddress;
    reply->toName = fromName;
    reply->txtSubject->setText(QStringLiteral("Re: ") + lblSubject->text());
    reply->show();
}

void frmServerWindow::mnuForwardTo_Click()
{
    forwarding::forwardMessage(message());
}

void frmServerWindow::mnuPrintMessage_Click()
{
    QPointer<frmServerWindow> self(this);
    // Cancel ends the command without a word.
    if (!frmPrint::choosePrinter(this) || !self)
        return;

    frmPrint *form = frmPrint::instance();
    const Message shown = message();
    form->fillFrom(shown);
    form->dateTime = shown.messageDate + QStringLiteral(" - ") + shown.messageTime;
    form->from = fromName;
    form->toName = settings.ownName;
    // A printer failure is reported by the print form, which is gone either way.
    form->PrintMessage();
}

void frmServerWindow::mnuLineUp_Click()
{
    QList<QPointer<Form>> windows;
    for (Form *form : Form::forms())
        windows.append(form);
    for (const QPointer<Form> &form : std::as_const(windows)) {
        if (!form || form->isUnloading() || form->tag() != serverWindowTag || !form->isVisible() ||
            form->isMinimized())
            continue;
        auto *window = qobject_cast<frmServerWindow *>(form.data());
        if (!window)
            continue;
        window->move(legacy::twipsToPixels(int(window->l)), legacy::twipsToPixels(int(window->t)));
        window->show();
    }
}

void frmServerWindow::mnuClose_Click()
{
    if (mustReply.isSet()) {
        frmMessageBox::Mes(QStringLiteral("You must reply to this message!"));
        return;
    }
    unload(CloseReason::Code);
}

void frmServerWindow::mnuNewMessage_Click()
{
    frmNewMessage::instance()->show();
}

void frmServerWindow::mnuOpenOldMessage_Click()
{
    sharedCommands::openMessageManager();
}

void frmServerWindow::mnuMessageHelp_Click()
{
    programPages::showHelp();
}

void frmServerWindow::mnuAboutMessage_Click()
{
    sharedCommands::showAbout();
}

void frmServerWindow::brannockLogo_Click()
{
    programPages::openMakerPage();
}
