#include "compose/frmReply.h"

#include "compose/SenderHandOff.h"
#include "platform/OneLineBox.h"
#include "platform/ProgramContext.h"
#include "platform/ProgramPages.h"
#include "platform/WindowPaint.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/messageFile.h"
#include "store/messagePayload.h"
#include "toolbar/ImageToolbar.h"
#include "toolbar/SharedCommands.h"
#include "toolbar/frmImages.h"

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace
{

const QString replyTag = QStringLiteral("Reply");

constexpr int clientWidth = 320;
constexpr int clientHeight = 165;
constexpr int tallShift = 11; // the 32-pixel pictures of "pictures and text" against 21-pixel ones

// The one toolbar button in its three picture families: where its rest picture lies, its
// pictures and the tool tip of its hover picture.
struct ButtonLook {
    ButtonFamily family;
    int restLeft;
    const char *rest;
    const char *hover;
    const char *tip;
};
const ButtonLook sendButton[] = {
    {ButtonFamily::but, 6, "but1", "butOver1", "Send Reply Now"},
    {ButtonFamily::text, 4, "text1", "textOver1", "Send Reply Now"},
    {ButtonFamily::tp, 4, "tp1", "tpOver1", nullptr},
};

} // namespace

frmReply::frmReply() : Form(replyTag)
{
    setWindowTitle(designCaption());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buildMenus();
    layout->setMenuBar(menuBar);
    client = new QWidget(this);
    client->setFixedSize(clientWidth, clientHeight);
    client->setAutoFillBackground(true);
    layout->addWidget(client);
    buildControls();
}

frmReply::~frmReply() = default;

frmReply *frmReply::instance()
{
    const QList<Form *> open = Form::formsWithTag(replyTag);
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        auto *window = qobject_cast<frmReply *>(*it);
        if (window && !window->isUnloading() && !window->isDelivering())
            return window;
    }
    const frmReply *shared = Form::existingSingle<frmReply>();
    frmReply *window = shared && shared->isDelivering() ? new frmReply() : Form::single<frmReply>();
    window->load();
    return window;
}

void frmReply::buildMenus()
{
    menuBar = new QMenuBar(this);
    menuBar->setNativeMenuBar(false);
    mnuFile = menuBar->addMenu(QStringLiteral("&File"));
    mnuHelp = menuBar->addMenu(QStringLiteral("&Help"));
    auto entry = [this](QMenu *menu, const char *caption, const QKeySequence &shortcut,
                        void (frmReply::*handler)()) {
        QAction *action = menu->addAction(QString::fromLatin1(caption));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    mnuSend = entry(mnuFile, "&Send Reply Now", QKeySequence(Qt::CTRL | Qt::Key_S), &frmReply::mnuSend_Click);
    // A reply is sent at once or not at all.
    mnuSendLater = entry(mnuFile, "Send Reply Later...", QKeySequence(), nullptr);
    mnuSendLater->setEnabled(false);
    mnuBreak1 = mnuFile->addSeparator();
    mnuClose = entry(mnuFile, "&Close", QKeySequence(Qt::CTRL | Qt::Key_Q), &frmReply::mnuClose_Click);
    mnuDorvaneHelp =
        entry(mnuHelp, "Dorvane Help...", QKeySequence(Qt::Key_F1), &frmReply::mnuDorvaneHelp_Click);
    mnuAbout = entry(mnuHelp, "&About Dorvane...", QKeySequence(), &frmReply::mnuAbout_Click);
}

void frmReply::buildControls()
{
    // The toolbar band and its rules lie beneath the pictures.
    imageToolbar = new ImageToolbar(client, 1);
    const ImageToolbar::Band &band = imageToolbar->addBand(clientWidth, clientWidth, clientWidth);
    Line1 = band.darkRule;
    Line2 = band.lightRule;
    Frame1 = band.strip;
    Line4 = band.bottomRule;
    const QString window = QStringLiteral("reply");
    for (const ButtonLook &look : sendButton) {
        imageToolbar->addFamily(look.family, {look.restLeft});
        imageToolbar->rest(look.family, 1)
            ->setPicture(frmImages::toolbarPicture(window, QLatin1String(look.rest)));
        imageToolbar->hover(look.family, 1)
            ->setPicture(frmImages::toolbarPicture(window, QLatin1String(look.hover)));
        if (look.tip)
            imageToolbar->hover(look.family, 1)->setToolTip(QString::fromLatin1(look.tip));
    }
    imageToolbar->setAction(1, [this] { mnuSend_Click(); });

    brannockLogo = sharedCommands::makerLogo(client, false, QPoint(285, 2), [this] { brannockLogo_Click(); });
    brannockLogoBig =
        sharedCommands::makerLogo(client, true, QPoint(276, 2), [this] { brannockLogo_Click(); });
    brannockLogoBig->hide();

    auto caption = [this](const char *text, const QRect &geometry) {
        auto *label = new QLabel(QString::fromLatin1(text), client);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(geometry);
        return label;
    };
    subjectLabel = caption("Subject:", QRect(8, 34, 41, 17));
    txtSubject = new QLineEdit(client);
    txtSubject->setGeometry(56, 34, 161, 19);
    txtSubject->installEventFilter(this);
    chkUrgent = new QCheckBox(QStringLiteral("Urgent"), client);
    chkUrgent->setGeometry(240, 32, 57, 17);
    chkMustReply = new QCheckBox(QStringLiteral("Must Reply"), client);
    chkMustReply->setGeometry(240, 50, 73, 17);
    messageLabel = caption("Message:", QRect(8, 56, 49, 17));
    txtMessage = new QTextEdit(client);
    txtMessage->setAcceptRichText(false);
    txtMessage->setTabChangesFocus(true); // Enter starts a new line; Tab moves on
    txtMessage->setGeometry(8, 72, 305, 89);

    client->installEventFilter(this);
}

void frmReply::Form_Load()
{
    const QString mainDir = program().mainDir();
    qint32 background = legacy::systemColorNumber(legacy::ButtonFace);
    qint32 text = legacy::systemColorNumber(legacy::ButtonText);
    if (const Result<yourData> data = loadYourData(mainDir)) {
        ownName = data->ownName;
        ownAddress = data->ownAddress;
        toolbarStyle = data->toolbarStyle;
        background = data->windowColors[0];
        text = data->windowColors[1];
    }
    applyColors(background, text);
    applyToolbarStyle();
    std::fill(imageToolbar->hoverFlags.begin(), imageToolbar->hoverFlags.end(), false);
}

void frmReply::applyColors(qint32 background, qint32 text)
{
    const QColor back = legacy::colorFromLegacy(background);
    const QColor fore = legacy::colorFromLegacy(text);
    windowPaint::applyWindowColors(client, {chkUrgent, chkMustReply, subjectLabel, messageLabel}, back, fore);
}

void frmReply::applyToolbarStyle()
{
    const ButtonFamily family = familyForStyle(toolbarStyle);
    imageToolbar->applyToolbarStyle(family);
    imageToolbar->setPolledFamily(family);
    if (family == ButtonFamily::tp) {
        brannockLogo->hide();
        brannockLogoBig->show();
        toolbarShift();
    }
}

void frmReply::toolbarShift()
{
    client->setFixedSize(clientWidth, clientHeight + tallShift);
    imageToolbar->growBand(tallShift);
    for (QWidget *w : std::initializer_list<QWidget *>{txtSubject, subjectLabel, chkMustReply, chkUrgent,
                                                       messageLabel, txtMessage})
        w->move(w->x(), w->y() + tallShift);
}

// ---- sending ----

void frmReply::mnuSend_Click()
{
    // Everything that goes out is taken now.
    const QString address = toAddress;
    const Message reply =
        payload::replyMessage(ownName, ownAddress, chkUrgent->isChecked(), chkMustReply->isChecked(),
                              txtSubject->text(), legacy::plainTextCrLf(txtMessage->document()));
    // A value that would scramble the reply on the wire: the window keeps the reply, said so.
    if (const std::optional<int> field = payload::fieldCutAtSeparator(reply)) {
        frmMessageBox::Mes(payload::separatorNotice(reply, *field, QStringLiteral("The \"Subject\" box")));
        return;
    }
    if (const QString tooLong = Delivery::tooLongReport(reply); !tooLong.isEmpty()) {
        frmMessageBox::Mes(tooLong);
        return;
    }
    // A reply to a message of several recipients (a Sent copy) has no one address to go to.
    if (address.contains(QLatin1Char(','))) {
        hide();
        QMetaObject::invokeMethod(
            this,
            [this, address] {
                show();
                frmMessageBox::Mes(
                    Delivery::errorReport(Delivery::Refusal::Reply, SocketControl::errHostNotFound,
                                          QStringLiteral("Host not found"), QString(), address));
            },
            Qt::QueuedConnection);
        return;
    }
    Delivery::Order order;
    order.message = reply;
    order.addresses = {address};
    order.keepFailed = true;
    order.sentCopy = Delivery::SentCopy::Reply;
    order.replyName = toName;
    order.wording = Delivery::Refusal::Reply;
    // The reply goes into fMessage.dat, due now, before it goes out: a close or a kill of the
    // program then leaves it queued for the next start. A reply the queue cannot take is not sent.
    const sending::Started started = sending::handOff(std::move(order));
    if (!started.delivery)
        return;
    // Sent again: the new entry keeps the reply once it is queued. A reply the queue refuses
    // comes back here as it was, with the entry it held.
    const int held = std::exchange(m_queueDelivery, 0);
    connect(started.delivery, &Delivery::queued, started.delivery, [held] { sending::releaseHeld(held); });
    connect(started.delivery, &Delivery::refused, this, [this, held] {
        m_delivery = nullptr;
        m_queueDelivery = held;
        show();
    });
    m_delivery = started.delivery;
    hide();
    connect(started.delivery, &Delivery::recipientServed, this, [this](const Delivery::Outcome &outcome) {
        m_delivery = nullptr;
        if (outcome.delivered) {
            unload(CloseReason::Code);
            return;
        }
        // Back to the user, holding the entry kept for the reply.
        m_queueDelivery = outcome.held;
        show();
    });
}

void frmReply::Form_Unload()
{
    // A reply on its way goes on without its window.
    m_delivery = nullptr;
}

// ---- the other commands ----

void frmReply::releaseQueueEntry()
{
    sending::releaseHeld(std::exchange(m_queueDelivery, 0));
}

void frmReply::Form_QueryUnload(bool &cancel, CloseReason reason)
{
    // The user closes the window: a reply it still holds is given up only once the user has
    // confirmed it; No keeps the window open and the reply queued. A close by the program asks
    // nothing and keeps it queued for the next start.
    if (!cancel && reason == CloseReason::User && !discardConfirmed())
        cancel = true;
}

bool frmReply::discardConfirmed()
{
    if (isDelivering() || m_queueDelivery == 0)
        return true;
    if (!sending::confirmDiscard(this))
        return false;
    releaseQueueEntry();
    return true;
}

void frmReply::mnuClose_Click()
{
    if (!discardConfirmed())
        return;
    unload(CloseReason::Code);
}

void frmReply::mnuDorvaneHelp_Click()
{
    programPages::showHelp();
}

void frmReply::mnuAbout_Click()
{
    sharedCommands::showAbout();
}

void frmReply::brannockLogo_Click()
{
    programPages::openMakerPage();
}

void frmReply::Form_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    if (Button == Qt::RightButton)
        mnuFile->popup(client->mapToGlobal(QPoint(X, Y)));
}

void frmReply::txtSubject_KeyPress(int &KeyAscii)
{
    if (KeyAscii != oneLineBox::keyBackspace && oneLineBox::isFull(txtSubject, font()))
        KeyAscii = 0;
}

bool frmReply::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtSubject && event->type() == QEvent::KeyPress) {
        // Typed characters (Backspace among them) pass the subject's rule; keys that type
        // nothing, Enter, Tab and Esc, and shortcuts never reach it.
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!shortcut && !typed.isEmpty() && (typed.at(0) >= QChar(0x20) || typed.at(0) == QChar(0x08)) &&
            typed.at(0) != QChar(0x7f)) {
            int KeyAscii = typed.at(0).unicode();
            txtSubject_KeyPress(KeyAscii);
            if (KeyAscii == 0)
                return true;
        }
    } else if (watched == client && event->type() == QEvent::MouseButtonPress) {
        // The window's own background and the rules on it; controls keep their clicks.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        QWidget *under = client->childAt(at);
        if (!under || under == Line1 || under == Line2 || under == Line4) {
            Form_MouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}
