// The new-message window's commands besides sending at once: Send Later, the message manager,
// printing the draft, Close, Settings, Help, About, the File menu on a right click, the maker's
// logos, and the keys of the one-line boxes.
#include "compose/frmNewMessage.h"
#include "compose/frmPrint.h"
#include "compose/frmSendTime.h"
#include "platform/OneLineBox.h"
#include "platform/ProgramPages.h"
#include "platform/dates.h"
#include "toolbar/ImageToolbar.h"
#include "toolbar/SharedCommands.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

void frmNewMessage::wireCommands()
{
    imageToolbar->setAction(1, [this] { mnuSendNow_Click(); });
    imageToolbar->setAction(2, [this] { mnuOpenMessage_Click(); });
    imageToolbar->setAction(3, [this] { mnuPrint_Click(); });
    imageToolbar->setAction(4, [this] { mnuSendLater_Click(); });

    for (QLineEdit *box : oneLineBoxes())
        box->installEventFilter(this);
    client->installEventFilter(this);
    lstEmployees->viewport()->installEventFilter(this);
    lstGroups->viewport()->installEventFilter(this);
}

QList<QLineEdit *> frmNewMessage::oneLineBoxes() const
{
    return {txtSubject, txtName, txtCompany, txtAccountNum, txtPhoneNum, txtExt, txtFaxNum};
}

// ---- Send Later ----

void frmNewMessage::mnuSendLater_Click()
{
    if (!recipientsChosen())
        return;
    // The dialog loads (its own set-up first) or comes forward, serves this window from now
    // on, and takes each chosen address that is not yet on its recipient line. A pending change
    // of a queued message's send time gives way, so that OK never writes this message over it.
    frmSendTime::instance()->sendLater(this, recipientAddresses());
}

// ---- The other windows ----

void frmNewMessage::mnuOpenMessage_Click()
{
    sharedCommands::openMessageManager(this);
}

void frmNewMessage::mnuClose_Click()
{
    if (!discardConfirmed())
        return;
    unload(CloseReason::Code);
}

void frmNewMessage::mnuSettings_Click()
{
    sharedCommands::openSettings();
}

void frmNewMessage::mnuDorvaneHelp_Click()
{
    programPages::showHelp();
}

void frmNewMessage::mnuAboutMessage_Click()
{
    sharedCommands::showAbout();
}

void frmNewMessage::brannockLogo_Click()
{
    programPages::openMakerPage();
}

void frmNewMessage::brannockLogoBig_Click()
{
    brannockLogo_Click();
}

// ---- Printing the draft ----

void frmNewMessage::mnuPrint_Click()
{
    QPointer<frmNewMessage> self(this);
    // Cancel ends the command without a word.
    if (!frmPrint::choosePrinter(this) || !self)
        return;

    frmPrint *form = frmPrint::instance();
    form->fillFrom(message());
    const QDateTime now = dates::now();
    form->dateTime = dates::shortDate(now.date()) + QStringLiteral(" - ") + dates::longTime(now.time());
    form->from = ownName;
    // The chosen colleagues in list order, then the chosen groups as the list shows them.
    QStringList names;
    const int count = qMin(lstEmployees->count(), maxEntries);
    for (int i = 0; i < count; ++i)
        if (lstEmployees->item(i)->isSelected())
            names.append(employeeNames[size_t(i)]);
    for (int g = 0; g < lstGroups->count(); ++g)
        if (lstGroups->item(g)->isSelected())
            names.append(lstGroups->item(g)->text());
    form->toName = names.join(QStringLiteral(", "));
    // A printer failure is reported by the print form, which is gone either way.
    form->PrintMessage();
}

// ---- Mouse and keys ----

void frmNewMessage::Form_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    if (Button == Qt::RightButton)
        mnuFile->popup(client->mapToGlobal(QPoint(X, Y)));
}

void frmNewMessage::lstEmployees_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    if (Button == Qt::RightButton)
        mnuFile->popup(lstEmployees->viewport()->mapToGlobal(QPoint(X, Y)));
}

void frmNewMessage::lstGroups_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    if (Button == Qt::RightButton)
        mnuFile->popup(lstGroups->viewport()->mapToGlobal(QPoint(X, Y)));
}

void frmNewMessage::oneLineBox_KeyPress(QLineEdit *box, int &KeyAscii)
{
    if (KeyAscii == oneLineBox::keyEnter) {
        KeyAscii = 0;
        oneLineBox::focusNext(box);
        return;
    }
    if (box != txtAccountNum && KeyAscii != oneLineBox::keyBackspace && oneLineBox::isFull(box, font()))
        KeyAscii = 0;
}

bool frmNewMessage::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto *box = qobject_cast<QLineEdit *>(watched);
        if (box && oneLineBoxes().contains(box)) {
            int KeyAscii = oneLineBox::typedCharacter(static_cast<QKeyEvent *>(event));
            if (KeyAscii != 0) {
                oneLineBox_KeyPress(box, KeyAscii);
                if (KeyAscii == 0)
                    return true;
            }
        }
    } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        // A right press on a list pops the menu up and leaves the selection as it is.
        if (watched == lstEmployees->viewport() || watched == lstGroups->viewport()) {
            if (mouse->button() != Qt::RightButton)
                return Form::eventFilter(watched, event);
            if (watched == lstEmployees->viewport())
                lstEmployees_MouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
            else
                lstGroups_MouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
            return true;
        }
        // The window's own background and the rules on it; controls keep their clicks.
        if (watched == client && type == QEvent::MouseButtonPress) {
            QWidget *under = client->childAt(at);
            if (!under || under == Line1 || under == Line2 || under == Line4) {
                Form_MouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
                return true;
            }
        }
    }
    return Form::eventFilter(watched, event);
}
