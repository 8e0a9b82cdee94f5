// The message manager's view of the selected message and what follows the selection: the
// caption and the commands that need one message, the Message menu on a right click, opening a
// stored message in a message window, the splitter between list and view, the read-only view,
// the Sort menu and the column headers, and the commands that hand a message to other windows
// or only open or close one.
#include "folders/frmOpenFile.h"

#include "compose/Forwarding.h"
#include "compose/frmNewMessage.h"
#include "compose/frmReply.h"
#include "compose/frmSendTime.h"
#include "folders/messageView.h"
#include "messages/frmServerWindow.h"
#include "platform/DialogKeys.h"
#include "platform/ProgramPages.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"
#include "store/queueStore.h"
#include "toolbar/SharedCommands.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QBitmap>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace
{

const QString captionTail = QStringLiteral(" - Messages - Dorvane(tm)");

// The drag's bounds: the list at least this high, at most this part of the inner height.
constexpr int smallestList = 69;
constexpr float largestListPart = 0.65f;

// The key codes of the old run time for the two keys the view refuses.
constexpr int vbKeyBack = 8;
constexpr int vbKeyDelete = 46;

int buttonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The splitter's pointer: two horizontal bars with an arrow up and an arrow down, 32 by 32,
// hot spot at column 15, row 14.
QCursor splitterCursor()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPolygon up({QPoint(15, 3), QPoint(10, 8), QPoint(20, 8)});
    const QPolygon down({QPoint(15, 25), QPoint(10, 20), QPoint(20, 20)});
    p.setPen(Qt::white);
    p.setBrush(Qt::black);
    p.drawPolygon(up);
    p.drawPolygon(down);
    p.fillRect(QRect(13, 8, 5, 4), Qt::black);
    p.fillRect(QRect(13, 17, 5, 3), Qt::black);
    p.fillRect(QRect(4, 11, 23, 6), Qt::white);
    p.fillRect(QRect(5, 12, 21, 1), Qt::black);
    p.fillRect(QRect(5, 15, 21, 1), Qt::black);
    p.end();
    return QCursor(picture, 15, 14);
}

// The mouse and key events of the list, the bar and the view, handed to the window's handlers.
class ViewEvents : public QObject
{
public:
    explicit ViewEvents(frmOpenFile *window)
        : QObject(window), m(window), list(window->lstMessages->viewport()), bar(window->dragBar),
          view(window->txtMessage)
    {
        for (QObject *watched : {list, bar, view})
            watched->installEventFilter(this);
    }

protected:
    // The controls are told apart without touching the window, which may be going away while
    // its controls still get events.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == list)
            return listEvent(event);
        if (watched == bar)
            return barEvent(event);
        if (watched == view)
            return viewEvent(event);
        return false;
    }

private:
    bool listEvent(QEvent *event)
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::RightButton)
            return false;
        // The right button selects nothing: the menu's command acts on the rows selected now.
        if (type == QEvent::MouseButtonPress) {
            const QPoint at = mouse->position().toPoint();
            m->lstMessages_MouseDown(2, mouse->modifiers(), at.x(), at.y());
        }
        return true;
    }

    bool barEvent(QEvent *event)
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
            type != QEvent::MouseButtonRelease)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        if (type == QEvent::MouseButtonPress)
            m->dragBar_MouseDown(buttonNumber(mouse->button()), mouse->modifiers(), at.x(), at.y());
        else if (type == QEvent::MouseMove)
            m->dragBar_MouseMove(mouse->buttons() & Qt::LeftButton ? 1 : 0, mouse->modifiers(), at.x(),
                                 at.y());
        else
            m->dragBar_MouseUp(buttonNumber(mouse->button()), mouse->modifiers(), at.x(), at.y());
        return true;
    }

    static int keyCodeOf(const QKeyEvent *key)
    {
        switch (key->key()) {
        case Qt::Key_Backspace:
            return vbKeyBack;
        case Qt::Key_Delete:
            return vbKeyDelete;
        default:
            return key->key();
        }
    }

    bool viewEvent(QEvent *event)
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (DialogKeys::isNavigationKey(key->key()))
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Delete and Backspace in the view belong to the view (which drops them), not to
            // the window's "Delete Message".
            if (keyCodeOf(key) == vbKeyDelete || keyCodeOf(key) == vbKeyBack)
                event->accept();
            return false;
        }
        int KeyCode = keyCodeOf(key);
        m->txtMessage_KeyDown(KeyCode, key->modifiers());
        if (KeyCode == 0)
            return true;
        // A key that types a character (not a shortcut such as Ctrl+C).
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) {
            int KeyAscii = text.at(0).unicode();
            m->txtMessage_KeyPress(KeyAscii);
            if (KeyAscii == 0)
                return true;
        }
        return false;
    }

    frmOpenFile *m;
    QObject *list, *bar, *view;
};

} // namespace

// ---- Wiring ----

void frmOpenFile::connectViewCommands()
{
    // A user's click or key reaches the selection handling once its selection and its focus
    // row have both settled (a click on a row that is selected already moves only the focus);
    // a selection made by code runs it at once (selectRow).
    auto clicked = [this] {
        if (m_viewClickPending)
            return;
        m_viewClickPending = true;
        QTimer::singleShot(0, this, [this] {
            m_viewClickPending = false;
            lstMessages_Click();
        });
    };
    connect(lstMessages, &QListWidget::itemSelectionChanged, this, clicked);
    connect(lstMessages, &QListWidget::currentRowChanged, this, clicked);
    // The list's selection and focus row as the widget has them, at once and whoever changed
    // them (also while the widget's own signals are blocked).
    const QItemSelectionModel *selection = lstMessages->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { takeListSelection(); });
    connect(selection, &QItemSelectionModel::currentChanged, this, [this] { takeListSelection(); });
    const QAbstractItemModel *rows = lstMessages->model();
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { takeListSelection(); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { takeListSelection(); });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { takeListSelection(); });
    new ViewEvents(this);

    dragBar->setCursor(splitterCursor());
    dragBar->setAutoFillBackground(true);
    QPalette silver = dragBar->palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    dragBar->setPalette(silver);

    txtMessage->setFont(messageView::viewFont());
    txtMessage->setTabStopDistance(48); // half an inch, as rich text has it
    txtMessage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtMessage->setAcceptDrops(false);
    txtMessage->setContextMenuPolicy(Qt::PreventContextMenu);

    const std::pair<QAction *, void (frmOpenFile::*)()> items[] = {
        {mnuOpenMessage, &frmOpenFile::mnuOpenMessage_Click},
        {mnuSortSubject, &frmOpenFile::mnuSortSubject_Click},
        {mnuSortName, &frmOpenFile::mnuSortName_Click},
        {mnuSortAddress, &frmOpenFile::mnuSortAddress_Click},
        {mnuSortDate, &frmOpenFile::mnuSortDate_Click},
        {mnuSortAscending, &frmOpenFile::mnuSortAscending_Click},
        {mnuSortDescending, &frmOpenFile::mnuSortDescending_Click},
        {mnuSelectAll, &frmOpenFile::mnuSelectAll_Click},
        {mnuSendDateTime, &frmOpenFile::mnuSendDateTime_Click},
        {mnuDorvaneHelp, &frmOpenFile::mnuDorvaneHelp_Click},
        {mnuForwardTo, &frmOpenFile::mnuForwardTo_Click},
        {mnuReplyTo, &frmOpenFile::mnuReplyTo_Click},
        {mnuNewMessage, &frmOpenFile::mnuNewMessage_Click},
        {mnuAboutDorvane, &frmOpenFile::mnuAboutDorvane_Click},
        {mnuClose, &frmOpenFile::mnuClose_Click},
    };
    for (const auto &[action, handler] : items)
        connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    const std::pair<QPushButton *, void (frmOpenFile::*)()> headers[] = {
        {cmdSubject, &frmOpenFile::cmdSubject_Click},
        {cmdSenderName, &frmOpenFile::cmdSenderName_Click},
        {cmdSenderAddress, &frmOpenFile::cmdSenderAddress_Click},
        {cmdDateTime, &frmOpenFile::cmdDateTime_Click},
    };
    for (const auto &[button, handler] : headers)
        connect(button, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
    brannockLogo->onClick = [this] { brannockLogo_Click(); };
    brannockLogoBig->onClick = [this] { brannockLogoBig_Click(); };
}

// ---- The focus row's message ----

QString frmOpenFile::focusRowPath() const
{
    const messageList::Row *row = m_listed.row(m_listed.focus());
    if (!row)
        return QString();
    return listedMessage::storedPath(programDir(), cboType->currentText(), *row);
}

std::optional<Message> frmOpenFile::focusRowFile() const
{
    if (cboType->currentText() == messageList::unsentEntry)
        return std::nullopt;
    const QString path = focusRowPath();
    if (path.isEmpty())
        return std::nullopt;
    Result<Message> message = messageFile::readMessageFile(path);
    if (!message)
        return std::nullopt;
    return std::move(*message);
}

std::optional<queueFile::queueEntry> frmOpenFile::focusRowEntry(int *entryNumber) const
{
    const messageList::Row *row = m_listed.row(m_listed.focus());
    if (!row)
        return std::nullopt;
    const Result<queueFile::QueueContent> queue = unsentQueue().read();
    if (!queue)
        return std::nullopt;
    // The entry is found again by its lines: the scheduler may have taken entries out since
    // the list was built.
    const std::optional<int> n = listedMessage::queueEntryOf(queue->entries, *row);
    if (!n)
        return std::nullopt;
    if (entryNumber)
        *entryNumber = *n;
    return queue->entries[*n];
}

// ---- Selection handling ----

void frmOpenFile::lstMessages_Click()
{
    const int focus = m_listed.focus();
    if (focus == 0 && !m_listed.isSelected(0))
        return;
    const QString folder = cboType->currentText();
    const bool unsent = folder == messageList::unsentEntry;
    if (m_listed.selectedCount() > 1) {
        showNoSingleMessage();
        return;
    }
    const messageList::Row *row = m_listed.row(focus);
    if (!row)
        return;
    setWindowTitle(row->subject + QStringLiteral(" - ") + folder + captionTail);
    if (unsent) {
        mnuOpenMessage->setEnabled(false);
        mnuSendDateTime->setEnabled(true);
    } else {
        for (QAction *a : {mnuOpenMessage, mnuForwardTo, mnuReplyTo})
            a->setEnabled(true);
        for (int k = 2; k <= 4; ++k)
            enableButton(k);
    }

    std::optional<messageView::Values> shown;
    if (unsent) {
        if (const auto entry = focusRowEntry())
            shown = messageView::ofQueueEntry(*entry, row->names);
    } else if (const auto message = focusRowFile()) {
        shown = messageView::ofStoredMessage(*message);
    }
    // A message that is gone (or cut short) leaves no other message's text in the view.
    if (!shown) {
        txtMessage->clear();
        return;
    }
    messageView::write(txtMessage->document(), *shown, messageView::labelFor(folder));
}

void frmOpenFile::showNoSingleMessage()
{
    mnuSendDateTime->setEnabled(false);
    setWindowTitle(cboType->currentText() + captionTail);
    txtMessage->clear();
    for (QAction *a : {mnuOpenMessage, mnuForwardTo, mnuReplyTo})
        a->setEnabled(false);
    for (int k = 2; k <= 4; ++k)
        disableButton(k);
}

void frmOpenFile::lstMessages_MouseDown(int Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    if (Button != 2 || m_listed.count() == 0)
        return;
    mnuMessage->exec(lstMessages->viewport()->mapToGlobal(QPoint(X, Y)));
}

// ---- Opening a stored message ----

void frmOpenFile::mnuOpenMessage_Click()
{
    if (cboType->currentText() == messageList::unsentEntry || m_listed.focus() < 0)
        return;
    QPointer<frmOpenFile> self(this);
    setCursor(Qt::WaitCursor);
    std::optional<Message> message = focusRowFile();
    if (!message) {
        unsetCursor();
        return;
    }
    QPointer<frmServerWindow> window = new frmServerWindow();
    if (window && window->lowMemory) {
        // The window could not be set up.
        window->unload(CloseReason::Code);
        window = nullptr;
    }
    if (window) {
        // Opened from here: no sound, no announcement, no stored file, no acknowledgement,
        // and the address book is left alone. Each text line is followed by a line feed.
        window->openMessage = true;
        message->chkMustReply = Flag(false, QString());
        message->txtMessage += u'\n';
        window->fillMessage(*message);
        window->placeByCascade();
        window->show();
    }
    if (self)
        unsetCursor();
}

// ---- Splitter ----

void frmOpenFile::dragBar_MouseDown(int Button, Qt::KeyboardModifiers, int, int)
{
    if (Button == 1)
        dragging = true;
}

void frmOpenFile::dragBar_MouseUp(int, Qt::KeyboardModifiers, int, int)
{
    dragging = false;
}

void frmOpenFile::dragBar_MouseMove(int, Qt::KeyboardModifiers, int, int Y)
{
    if (!dragging)
        return;
    const int H = ScaleHeight();
    const int wanted = lstMessages->height() + Y;
    const float limit = largestListPart * float(H);
    int height = wanted;
    if (wanted < smallestList)
        height = smallestList;
    else if (float(wanted) > limit)
        height = int(limit);
    lstMessages->resize(lstMessages->width(), height);
    dragBar->move(dragBar->x(), lstMessages->y() + lstMessages->height() + 1);
    txtMessage->move(txtMessage->x(), dragBar->y() + dragBar->height());
    txtMessage->resize(txtMessage->width(), std::max(0, H - txtMessage->y()));
}

// ---- Read-only view ----

void frmOpenFile::txtMessage_KeyDown(int &KeyCode, Qt::KeyboardModifiers)
{
    if (KeyCode == vbKeyDelete || KeyCode == vbKeyBack)
        KeyCode = 0;
}

void frmOpenFile::txtMessage_KeyPress(int &KeyAscii)
{
    KeyAscii = 0;
}

// ---- Sorting ----

void frmOpenFile::SortList()
{
    if (cboType->currentIndex() < 0)
        return;
    const bool rows = relistFolder();
    for (QAction *a :
         {mnuOpenMessage, mnuPrint, mnuCut, mnuCopy, mnuPaste, mnuDeleteMessage, mnuSelectAll, mnuFind,
          mnuReplyTo, mnuForwardTo, mnuFileMessage->menuAction(), mnuCopyMessage->menuAction()})
        a->setEnabled(rows);
    if (cboType->currentText() == messageList::unsentEntry) {
        mnuOpenMessage->setEnabled(false);
        queueCommandsOff();
    }
}

void frmOpenFile::showSortTicks()
{
    const std::pair<QAction *, messageList::SortKey> keys[] = {
        {mnuSortSubject, messageList::SortKey::Subject},
        {mnuSortName, messageList::SortKey::Name},
        {mnuSortAddress, messageList::SortKey::Address},
        {mnuSortDate, messageList::SortKey::Date}};
    for (const auto &[item, key] : keys)
        item->setChecked(key == m_listed.sortKey());
    const bool ascending = m_listed.sortDirection() == messageList::SortDirection::Ascending;
    mnuSortAscending->setChecked(ascending);
    mnuSortDescending->setChecked(!ascending);
}

void frmOpenFile::sortByKey(messageList::SortKey key)
{
    m_listed.sortBy(key, m_listed.sortDirection());
    showSortTicks();
    SortList();
}

void frmOpenFile::sortByDirection(bool ascending)
{
    m_listed.sortBy(m_listed.sortKey(), ascending ? messageList::SortDirection::Ascending
                                                  : messageList::SortDirection::Descending);
    showSortTicks();
    SortList();
}

void frmOpenFile::sortByHeader(messageList::SortKey key)
{
    // A click on the header of the key in use reverses the order; another header keeps it.
    m_listed.sortByHeader(key);
    showSortTicks();
    lstMessages->setFocus();
    SortList();
}

void frmOpenFile::mnuSortSubject_Click()
{
    sortByKey(messageList::SortKey::Subject);
}
void frmOpenFile::mnuSortName_Click()
{
    sortByKey(messageList::SortKey::Name);
}
void frmOpenFile::mnuSortAddress_Click()
{
    sortByKey(messageList::SortKey::Address);
}
void frmOpenFile::mnuSortDate_Click()
{
    sortByKey(messageList::SortKey::Date);
}
void frmOpenFile::mnuSortAscending_Click()
{
    sortByDirection(true);
}
void frmOpenFile::mnuSortDescending_Click()
{
    sortByDirection(false);
}
void frmOpenFile::cmdSubject_Click()
{
    sortByHeader(messageList::SortKey::Subject);
}
void frmOpenFile::cmdSenderName_Click()
{
    sortByHeader(messageList::SortKey::Name);
}
void frmOpenFile::cmdSenderAddress_Click()
{
    sortByHeader(messageList::SortKey::Address);
}
void frmOpenFile::cmdDateTime_Click()
{
    sortByHeader(messageList::SortKey::Date);
}

// ---- Manager commands ----

void frmOpenFile::mnuSelectAll_Click()
{
    if (m_listed.count() == 0)
        return;
    m_listed.selectAll();
    showSelection();
    lstMessages_Click();
}

void frmOpenFile::mnuSendDateTime_Click()
{
    if (cboType->currentText() != messageList::unsentEntry)
        return;
    // The row's entry where it stands now, found by its lines; one that has been sent since
    // the listing gets no dialog.
    int entryNumber = -1;
    const std::optional<queueFile::queueEntry> entry = focusRowEntry(&entryNumber);
    if (!entry)
        return;
    frmSendTime::instance()->changeSendTime(entryNumber, entry->entryLines());
}

void frmOpenFile::mnuDorvaneHelp_Click()
{
    programPages::showHelp();
}

void frmOpenFile::brannockLogo_Click()
{
    programPages::openMakerPage();
}

void frmOpenFile::brannockLogoBig_Click()
{
    brannockLogo_Click();
}

// ---- Hand-offs ----

void frmOpenFile::mnuForwardTo_Click()
{
    std::optional<Message> message = focusRowFile();
    if (!message)
        return;
    // Each text line is followed by a line feed.
    message->txtMessage += u'\n';
    forwarding::forwardMessage(*message);
}

void frmOpenFile::mnuReplyTo_Click()
{
    if (cboType->currentText() == messageList::unsentEntry)
        return;
    const QString path = focusRowPath();
    if (path.isEmpty())
        return;
    const Result<QStringList> lines = messageList::readFirstLines(path, 7);
    if (!lines || lines->size() < 7)
        return;
    frmReply *reply = frmReply::instance();
    reply->setWindowTitle(QStringLiteral("Reply To: ") + lines->at(0));
    reply->toAddress = lines->at(1);
    reply->toName = lines->at(0);
    reply->txtSubject->setText(QStringLiteral("Re: ") + lines->at(6));
    reply->show();
}

void frmOpenFile::mnuNewMessage_Click()
{
    frmNewMessage::instance()->show();
}

void frmOpenFile::mnuAboutDorvane_Click()
{
    sharedCommands::showAbout();
}

void frmOpenFile::mnuClose_Click()
{
    unload(CloseReason::Code);
}
