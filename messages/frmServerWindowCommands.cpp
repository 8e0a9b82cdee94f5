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
    // The acknowledgement is in fMessage.dat, due now, before it goes out: a close or a kill of
    // the program leaves it queued, and the next start sends it. Its entry leaves the queue at the
    // delivery's end, delivered or not: a failure offers the command again (below), and an entry
    // kept as well would send a second acknowledgement at the next start that the stored message
    // never notes. One the queue cannot take still goes out, only without that guard.
    order.sendUnqueued = true;
    const sending::Started started = sending::handOff(std::move(order));
    if (!started.delivery)
        return;
    // Delivered, the acknowledgement is recorded in the stored message, so that it is not
    // asked for again at the next start; not delivered (the delivery has reported it), the
    // message is unacknowledged again and the command offered again. The window may be gone by
    // then: the stored file is noted all the same.
    storedFile = std::make_shared<QString>(outfile);
    connect(started.delivery, &Delivery::recipientServed, started.delivery,
            [self = QPointer<frmServerWindow>(this), file = storedFile,
             mustReplyBefore](const Delivery::Outcome &outcome) {
                if (!outcome.delivered) {
                    if (self)
                        self->acknowledgementFailed(mustReplyBefore);
                    return;
                }
                noteAcknowledgement(file);
            });
}

// The file is rewritten on the thread for the windows' file work, so that its sync never holds
// up the windows. Meanwhile the window may rename it (read, on its close): the rewrite then
// finds its name gone and is made again where the window has put the file.
void frmServerWindow::noteAcknowledgement(const std::shared_ptr<QString> &file)
{
    if (file->isEmpty())
        return;
    auto result = std::make_shared<Result<QString, messageFile::AckFailure>>(QString());
    programState().fileWork.run([path = *file, result] { *result = messageFile::markAcknowledged(path); },
                                [file, result, tried = *file] {
                                    if (result->ok())
                                        return;
                                    if (result->kind() == messageFile::AckFailure::Gone && *file != tried) {
                                        noteAcknowledgement(file);
                                        return;
                                    }
                                    frmMessageBox::Mes(QStringLiteral("The acknowledgement was sent but "
                                                                      "could not be noted in the stored "
                                                                      "message.\n") +
                                                       result->error());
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
