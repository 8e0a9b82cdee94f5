#pragma once
// The message manager: one window per program in which the user browses the stored messages
// of the folders Received, Sent, Trash and up to sixteen folders of the user's own, and the
// queue of messages to be sent later ("Unsent Messages").
//
// Loading reads the settings it keeps (delete mode, toolbar style), shows the toolbar's picture
// family, empties old messages out of Trash, takes its size and place from position.dat and
// shows the window behind the password gate. Every activation (from another window of the
// program) reads the own name and the address book again, fills the folder selector and lists
// the chosen folder anew. The contents are laid out in pixels of the client area below the
// menu bar; the window's outer size and place are kept in twips.
#include "folders/listedMessage.h"
#include "folders/messageList.h"
#include "folders/messageSelection.h"
#include "platform/Form.h"
#include "store/message.h"
#include "toolbar/ImageToolbar.h"

#include <QMargins>
#include <QString>
#include <array>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QTextEdit;
class QTimer;
class PrintJob;
class QueueStore;
struct yourData;

class frmOpenFile : public Form
{
    Q_OBJECT
public:
    // Creates the window with its design contents (not loaded, not shown).
    frmOpenFile();
    ~frmOpenFile() override;

    // The road of every "View Old Messages..." command: the loaded manager is unloaded (its
    // place saved) and loaded anew, which asks the password again and shows it.
    static void reopen();

    // ---- Controls (places in pixels of `client`) ----
    QMenuBar *menuBar = nullptr;
    QWidget *client = nullptr;
    ImageToolbar *imageToolbar = nullptr; // seven buttons in three families, disabled pictures for 2..7
    QFrame *toolBar = nullptr;            // the grey strip behind the toolbar
    std::array<QFrame *, 3> toolLine{};   // (1) grey at y 0, (2) white at y 1, (0) grey at y 27
    QComboBox *cboType = nullptr;         // folder selector
    QLabel *lblTotalMessages = nullptr;   // "Total Messages: n", inside toolBar
    PictureBox *brannockLogo = nullptr;
    PictureBox *brannockLogoBig = nullptr;
    QPushButton *cmdSubject = nullptr;
    QPushButton *cmdSenderName = nullptr;
    QPushButton *cmdSenderAddress = nullptr;
    QPushButton *cmdDateTime = nullptr;
    QListWidget *lstMessages = nullptr; // shows listed(): its rows, their order and the selection
    QLabel *dragBar = nullptr;          // the bar between list and view, with its grip
    QTextEdit *txtMessage = nullptr;    // the read-only view of the selected message
    QString txtFind;                    // "find" while a search result stands in the list

    // The toolbar's pictures of a family, button i from 1.
    PictureBox *restPicture(ButtonFamily family, int i) const;
    PictureBox *hoverPicture(ButtonFamily family, int i) const;
    PictureBox *disabledPicture(ButtonFamily family, int i) const;

    // ---- Menus ----
    QMenu *mnuFile = nullptr;
    QAction *mnuNewMessage = nullptr;
    QAction *mnuOpenMessage = nullptr;
    QAction *mnuNewFolder = nullptr;
    QAction *mnuRemoveFolder = nullptr;
    QAction *mnuEmptyTrashFolder = nullptr;
    QAction *mnuPrint = nullptr;
    QAction *mnuClose = nullptr;
    QMenu *mnuEdit = nullptr;
    QAction *mnuCut = nullptr;
    QAction *mnuCopy = nullptr;
    QAction *mnuPaste = nullptr;
    QAction *mnuDeleteMessage = nullptr;
    QAction *mnuSelectAll = nullptr;
    QAction *mnuSendDateTime = nullptr;
    QAction *mnuFind = nullptr;
    QMenu *mnuSort = nullptr;
    QAction *mnuSortSubject = nullptr;
    QAction *mnuSortName = nullptr;
    QAction *mnuSortAddress = nullptr;
    QAction *mnuSortDate = nullptr;
    QAction *mnuSortAscending = nullptr;
    QAction *mnuSortDescending = nullptr;
    QMenu *mnuMessage = nullptr;
    QAction *mnuReplyTo = nullptr;
    QAction *mnuForwardTo = nullptr;
    QMenu *mnuFileMessage = nullptr; // "File Message into"
    QMenu *mnuCopyMessage = nullptr; // "Copy Message into"
    // Slots 0 "Received", 1 "Sent", 2 "Trash", 3 the queue (never shown), 4..19 user folders.
    std::array<QAction *, 20> mnuFileMes{};
    std::array<QAction *, 20> mnuCopyMes{};
    QMenu *mnuHelp = nullptr;
    QAction *mnuDorvaneHelp = nullptr;
    QAction *mnuAboutDorvane = nullptr;

    // ---- Window state ----
    DeleteMode deleteMode = DeleteMode::KillMessage; // settings line 11, read at load
    ToolbarStyle toolbarStyle = ToolbarStyle::Unset; // settings line 15, read at load
    QString ownName;                                 // settings lines 1 and 2, read at every activation
    QString ownAddress;
    messageList::AddressBook employees; // employee.dat's names and addresses, read at every activation
    // The rows of the list shown, their order and the selection.
    const MessageSelection &listed() const { return m_listed; }
    std::array<int, 3> tabStops{}; // the list's tab stops, in quarters of the average character

    // ---- Procedures ----
    // Lays the contents out for the client area's size and lists the folder again.
    void Form_Resize();
    // Shows the folder of the selector's current entry.
    void cboType_Click();
    // Fill lstMessages (emptied by the caller) with the folder's or the queue's rows.
    void MakeList();
    void MakeUnsentList();
    // Runs when the list's selection changes (also when code selects a row).
    void lstMessages_Click();
    // No one message shown (several selected, or none found): the folder's caption, an empty
    // view, and the commands that need one message off.
    void showNoSingleMessage();
    // Buttons 2..7 of the toolbar, in the family of the window's style.
    void enableButton(int k);
    void disableButton(int k);

    // ---- Find, Print and the toolbar's actions ----
    // Edit "Find...": the find dialog, modeless and without an owner.
    void mnuFind_Click();
    // Selects the lines whose message holds the find dialog's text on one of its lines, letter
    // case ignored, and no other line: a stored file's every line, a queued message's lines from
    // its schedule to its last text line. A message that is gone is not selected. The first line
    // found takes the focus (what the view and the commands act on).
    void FindText();
    // File "Print Message...": one printer dialog, then one printed page per selected line, top
    // line first, all in one print job. A line whose message is gone prints nothing; a message
    // that cannot be read ends the command with what was printed; a failing printer is reported
    // and ends it.
    void mnuPrint_Click();
    // Prints one message through the print form into the job: Sent and Unsent messages from the
    // own name to the message's names, all others the other way round. False when the printer
    // failed.
    bool PrintMessage(const listedMessage::PrintedMessage &printed, PrintJob &job);
    // What toolbar button i (1..7) runs: the command of its menu item; button 6 pops the
    // folders of "File Message into" up.
    void toolbarButton_Click(int i);

    // ---- The message view, opening, the splitter, sorting and the hand-offs ----
    // (frmOpenFileView.cpp)
    // Right button on a list with rows: the Message menu at the pointer (Button: 1 left,
    // 2 right, 4 middle; X, Y: pixels of the list's viewport).
    void lstMessages_MouseDown(int Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void mnuOpenMessage_Click();
    // The splitter: a left press starts the drag, any release ends it; X, Y: pixels from the
    // bar's top-left corner.
    bool dragging = false;
    void dragBar_MouseDown(int Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void dragBar_MouseMove(int Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void dragBar_MouseUp(int Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // Key rules of the view: a key code or character set to 0 is discarded.
    void txtMessage_KeyDown(int &KeyCode, Qt::KeyboardModifiers Shift);
    void txtMessage_KeyPress(int &KeyAscii);
    // Lists the folder shown again in the order the Sort menu's ticks give, row 0 selected.
    void SortList();
    void mnuSortSubject_Click();
    void mnuSortName_Click();
    void mnuSortAddress_Click();
    void mnuSortDate_Click();
    void mnuSortAscending_Click();
    void mnuSortDescending_Click();
    void cmdSubject_Click();
    void cmdSenderName_Click();
    void cmdSenderAddress_Click();
    void cmdDateTime_Click();
    void mnuSelectAll_Click();
    void mnuSendDateTime_Click();
    void mnuDorvaneHelp_Click();
    void brannockLogo_Click();
    void brannockLogoBig_Click();
    void mnuForwardTo_Click();
    void mnuReplyTo_Click();
    void mnuNewMessage_Click();
    void mnuAboutDorvane_Click();
    void mnuClose_Click();

private:
    // The view's commands wired to their menu items, controls and events (frmOpenFileView.cpp).
    void connectViewCommands();
    // The stored file of the focus row (std::nullopt without one, in the queue, or when it is
    // gone or ends before its text).
    std::optional<Message> focusRowFile() const;
    QString focusRowPath() const;
    // The focus row's queued entry, found again by its lines.
    std::optional<queueFile::queueEntry> focusRowEntry(int *entryNumber = nullptr) const;
    // What the folder switch and SortList share: the view emptied, the caption, the list
    // rebuilt with row 0 selected and buttons 2 to 7 by its emptiness. True when it has rows.
    bool relistFolder();
    // The queue's rows are never filed, copied, forwarded or answered (buttons 2, 3, 4, 6).
    void queueCommandsOff();
    void sortByKey(messageList::SortKey key);
    void sortByDirection(bool ascending);
    void sortByHeader(messageList::SortKey key);
    // The Sort menu's ticks as the list's order is.
    void showSortTicks();
    bool m_viewClickPending = false;

public:
    // The client area's size in pixels.
    int ScaleWidth() const;
    int ScaleHeight() const;
    // The window's outer size and place in twips (frame included).
    double outerHeight() const;
    double outerWidth() const;
    double outerTop() const;
    double outerLeft() const;

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload() override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Everything the window reads of the program: its directory, the settings file and the
    // queue of messages to be sent later.
    static QString programDir();
    static Result<yourData> settingsNow();
    static QueueStore &unsentQueue();

    // Find, Print and the toolbar's buttons connected to their commands.
    void wireFindPrintAndToolbar();
    // After button 6 or 7 emptied the list (the listing has disabled the buttons and the list
    // commands): the button's hover ends at once.
    void afterEmptyingButton(ButtonFamily family, int i);
    void buildControls();
    void buildMenus();
    void buildToolbar();
    void applyToolbarStyle();
    void cleanTrash(int trashDays);
    void applySavedPlace();
    void askPassword(const std::optional<QString> &passwordCode);
    void placeMenuAndClient();
    // Selects one row from code; the list's click handling runs as for a user's click.
    void selectRow(int row);
    // The list widget shows the selection of listed(), or listed() takes the widget's (after
    // the user's clicks and keys, and whenever the widget's rows change).
    void showSelection();
    void takeListSelection();
    MessageSelection m_listed;
    // Learns the window system's frame once the window is shown; a window placed before any
    // frame was known then gets its outer size and place. True when the frame differed from
    // the one the layout counted with and the window has been laid out again.
    bool takeFrame();
    // The frame around the window now (none while it is hidden), and the one outer sizes
    // count with.
    QMargins realFrame() const;
    // The outer place moved, and made smaller when it is larger, to lie wholly on its screen.
    QRect onItsScreen(const QRect &outer) const;
    QMargins frameMargins() const;
    ButtonFamily family() const { return familyForStyle(toolbarStyle); }
    void showRows(std::vector<messageList::Row> rows);
    void emptyListState();
    void setListCommands(bool available);

    QMargins m_frame;        // the frame the outer sizes count with
    QMargins m_laidOutFrame; // the frame the last layout counted with
    // The outer size and place (pixels) from position.dat, until the frame is known.
    struct OuterPlace {
        QSize size;
        QPoint topLeft;
    };
    std::optional<OuterPlace> m_pending;
    QTimer *m_frameWait = nullptr; // asks the window system for its frame while one is pending
    int m_frameWaits = 0;
    bool m_inResize = false;

    // ---- Filing: Copy into, File into, Delete, Empty Trash, Make a New Folder, Remove Current
    // Folder (frmOpenFileFiling.cpp) ----
public:
    void mnuCopyMes_Click(int Index);
    void mnuFileMes_Click(int Index);
    void mnuDeleteMessage_Click();
    void mnuEmptyTrashFolder_Click();
    void mnuNewFolder_Click();
    void mnuRemoveFolder_Click();
    // The queued messages of the rows taken from the Unsent list (in this order) out of the queue
    // into Trash, in one rewrite of fMessage.dat made on the send queue's disk thread, while this
    // window takes no input; then the list is made again and what failed is told (every one then
    // stays queued; nothing is told when none of them is queued any more).
    void deleteUnsentMessages(const MessageSelection::Taken &taken);

private:
    void connectFilingCommands();
    // The list of the current folder (or of the queue) filled again, the line near the
    // selection the command took selected; when it is empty and captionWhenEmpty, the caption
    // names the folder.
    void refillAfterFiling(const MessageSelection::Taken &taken, bool unsentList, bool captionWhenEmpty);
    // Copy and File: the selected rows' files into the folder of menu entry Index.
    void fileSelected(int Index, bool move);
    // Copy: the rows' files copied from folder from into folder to on the program's thread for
    // file work (each copy is synced), while this window takes no input; then the list is made
    // again and what failed is told.
    void copySelected(const MessageSelection::Taken &taken, const QString &from, const QString &to);
};
