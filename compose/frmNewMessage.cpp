#include "compose/frmNewMessage.h"

#include "platform/ProgramContext.h"
#include "platform/WindowPaint.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "settings/addressBook.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/messagePayload.h"
#include "toolbar/ImageToolbar.h"
#include "toolbar/SharedCommands.h"
#include "toolbar/frmImages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace
{

// Outer sizes in twips and the part of them that is caption and border (the menu bar lies
// inside the window here and is added to the client height).
constexpr int widthTwips = 4920;
constexpr int compactHeightTwips = 5565;
constexpr int expandedHeightTwips = 5753;
constexpr int frameWidthTwips = 150;
constexpr int frameHeightTwips = 690;
constexpr int expandShift = 11; // 32-pixel pictures against 21-pixel ones

constexpr qint32 designTextNumber = qint32(0x80000008u); // system colour: window text

// The recipient tabs: the style's own tabs, with room beside each caption for the tab's frame
// and a clear margin but no more, so that "To:" and "Groups" stand side by side in the
// 82-pixel control.
class NarrowTabStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The most characters in a row with nowhere to break a line: no blank (a no-break space is
// none), tab or line break.
qsizetype longestRunWithoutBlank(const QString &text)
{
    qsizetype longest = 0, run = 0;
    for (const QChar c : text) {
        const bool breaks = c.isSpace() && c != QChar(0x00a0) && c != QChar(0x2007) && c != QChar(0x202f);
        run = breaks ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}
} // namespace

QString frmNewMessage::designCaption()
{
    return QStringLiteral("Dorvane(tm) - New Message");
}

frmNewMessage::frmNewMessage() : Form(QStringLiteral("NewMessage"))
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(designCaption());
    windowColors = {windowPaint::designBackgroundNumber, designTextNumber};
    for (auto &row : memberGroups)
        row.fill(-1);

    buildMenus();
    client = new QWidget(this);
    windowPaint::paintBackground(client, windowPaint::designBackground);
    buildToolbarStrip();
    buildControls();
    wireCommands();

    // The window opens with its client area 480 twips from the left and 900 from the top.
    const QSize size = clientSizeForHeight(m_heightTwips);
    setGeometry(legacy::twipsToPixels(480), legacy::twipsToPixels(900), size.width(), size.height());
    setFixedSize(size);
}

frmNewMessage::~frmNewMessage() = default;

void frmNewMessage::buildMenus()
{
    menuBar = new QMenuBar(this);
    menuBar->setNativeMenuBar(false);
    mnuFile = menuBar->addMenu(QStringLiteral("&File"));
    mnuEdit = menuBar->addMenu(QStringLiteral("&Edit"));
    mnuHelp = menuBar->addMenu(QStringLiteral("&Help"));

    mnuOpenMessage = mnuFile->addAction(QStringLiteral("&View Old Messages..."));
    mnuOpenMessage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuBreak1 = mnuFile->addSeparator();
    mnuSendNow = mnuFile->addAction(QStringLiteral("Send Message Now"));
    mnuSendNow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuSendNow->setEnabled(false);
    mnuSendLater = mnuFile->addAction(QStringLiteral("Send Message Later..."));
    mnuSendLater->setEnabled(false);
    mnuBreak2 = mnuFile->addSeparator();
    mnuPrint = mnuFile->addAction(QStringLiteral("Print this Message..."));
    mnuPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuBreak3 = mnuFile->addSeparator();
    mnuClose = mnuFile->addAction(QStringLiteral("Close"));
    mnuClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuSettings = mnuEdit->addAction(QStringLiteral("Settings..."));
    mnuDorvaneHelp = mnuHelp->addAction(QStringLiteral("Dorvane Help..."));
    mnuDorvaneHelp->setShortcut(QKeySequence(Qt::Key_F1));
    mnuAboutMessage = mnuHelp->addAction(QStringLiteral("&About Dorvane..."));

    connect(mnuOpenMessage, &QAction::triggered, this, [this] { mnuOpenMessage_Click(); });
    connect(mnuSendNow, &QAction::triggered, this, [this] { mnuSendNow_Click(); });
    connect(mnuSendLater, &QAction::triggered, this, [this] { mnuSendLater_Click(); });
    connect(mnuPrint, &QAction::triggered, this, [this] { mnuPrint_Click(); });
    connect(mnuClose, &QAction::triggered, this, [this] { mnuClose_Click(); });
    connect(mnuSettings, &QAction::triggered, this, [this] { mnuSettings_Click(); });
    connect(mnuDorvaneHelp, &QAction::triggered, this, [this] { mnuDorvaneHelp_Click(); });
    connect(mnuAboutMessage, &QAction::triggered, this, [this] { mnuAboutMessage_Click(); });
}

void frmNewMessage::buildToolbarStrip()
{
    imageToolbar = new ImageToolbar(client, 4);
    const ImageToolbar::Band &band = imageToolbar->addBand(489, 489, 465);
    Line1 = band.darkRule;
    Line2 = band.lightRule;
    Frame1 = band.strip;
    Line4 = band.bottomRule;
    // The four buttons in the three looks: rest Lefts, pictures and the hover pictures' tips.
    const struct {
        ButtonFamily family;
        std::vector<int> restLefts;
        const char *rest, *over;
    } families[] = {{ButtonFamily::but, {11, 45, 79, 113}, "but", "butOver"},
                    {ButtonFamily::text, {11, 64, 117, 170}, "text", "textOver"},
                    {ButtonFamily::tp, {11, 64, 117, 170}, "tp", "tpOver"}};
    static const char *const tips[5] = {"", "Send Message Now", "View Old Messages", "Print This Message",
                                        "Send Message Later"};
    const QString window = QStringLiteral("newMessage");
    for (const auto &f : families) {
        imageToolbar->addFamily(f.family, f.restLefts);
        for (int i = 1; i <= 4; ++i) {
            const QString n = QString::number(i);
            imageToolbar->rest(f.family, i)
                ->setPicture(frmImages::toolbarPicture(window, QLatin1String(f.rest) + n));
            PictureBox *over = imageToolbar->hover(f.family, i);
            over->setPicture(frmImages::toolbarPicture(window, QLatin1String(f.over) + n));
            over->setToolTip(QString::fromLatin1(tips[i]));
        }
    }

    // The greyed looks of buttons 1 and 4, one per look, over the button's hover place.
    const QRect sendPlaces[3] = {{10, 2, 31, 25}, {10, 2, 50, 25}, {10, 2, 50, 36}};
    const QRect laterPlaces[3] = {{112, 2, 31, 25}, {169, 2, 50, 25}, {169, 2, 50, 36}};
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k);
        sendDisable[k] = imageToolbar->addOverlay(sendPlaces[k], QStringLiteral("sendDisable") + n);
        sendDisable[k]->setPicture(frmImages::toolbarPicture(window, QStringLiteral("sendDisable") + n));
        laterDisable[k] = imageToolbar->addOverlay(laterPlaces[k], QStringLiteral("laterDisable") + n);
        laterDisable[k]->setPicture(frmImages::toolbarPicture(window, QStringLiteral("laterDisable") + n));
    }

    brannockLogo = sharedCommands::makerLogo(client, false, QPoint(288, 2), [this] { brannockLogo_Click(); });
    brannockLogo->show();
    brannockLogoBig =
        sharedCommands::makerLogo(client, true, QPoint(279, 2), [this] { brannockLogoBig_Click(); });
    brannockLogoBig->hide();
}

PictureBox *frmNewMessage::but(int i) const
{
    return imageToolbar->rest(ButtonFamily::but, i);
}
PictureBox *frmNewMessage::text(int i) const
{
    return imageToolbar->rest(ButtonFamily::text, i);
}
PictureBox *frmNewMessage::tp(int i) const
{
    return imageToolbar->rest(ButtonFamily::tp, i);
}
PictureBox *frmNewMessage::butOver(int i) const
{
    return imageToolbar->hover(ButtonFamily::but, i);
}
PictureBox *frmNewMessage::textOver(int i) const
{
    return imageToolbar->hover(ButtonFamily::text, i);
}
PictureBox *frmNewMessage::tpOver(int i) const
{
    return imageToolbar->hover(ButtonFamily::tp, i);
}

void frmNewMessage::buildControls()
{
    auto label = [this](const QString &caption, const QRect &rect, bool rightAligned) {
        auto *l = new QLabel(caption, client);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(rect);
        l->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        return l;
    };
    auto check = [this](const QString &caption, const QRect &rect) {
        auto *c = new QCheckBox(caption, client);
        c->setGeometry(rect);
        return c;
    };
    auto edit = [this](const QRect &rect) {
        auto *e = new QLineEdit(client);
        e->setGeometry(rect);
        return e;
    };

    chkUrgent = check(QStringLiteral("Urgent"), QRect(112, 30, 65, 17));
    QFont bold = chkUrgent->font();
    bold.setBold(true);
    chkUrgent->setFont(bold);
    chkMustReply = check(QStringLiteral("Must Acknowledge"), QRect(192, 30, 113, 17));
    subjectLabel = label(QStringLiteral("Subject:"), QRect(104, 49, 41, 17), true);
    txtSubject = edit(QRect(148, 49, 161, 19));
    nameLabel = label(QStringLiteral("Name:"), QRect(112, 70, 33, 17), true);
    txtName = edit(QRect(148, 70, 161, 19));
    companyLabel = label(QStringLiteral("Company:"), QRect(96, 91, 49, 17), true);
    txtCompany = edit(QRect(148, 91, 161, 19));
    accountNumLabel = label(QStringLiteral("Account #:"), QRect(88, 112, 57, 17), true);
    txtAccountNum = edit(QRect(148, 112, 85, 19));
    phoneNumLabel = label(QStringLiteral("Phone #:"), QRect(96, 133, 49, 17), true);
    txtPhoneNum = edit(QRect(148, 133, 85, 19));
    extLabel = label(QStringLiteral("Ext.:"), QRect(243, 133, 25, 17), false);
    txtExt = edit(QRect(269, 133, 40, 19));
    faxNumLabel = label(QStringLiteral("Fax #:"), QRect(112, 154, 33, 17), true);
    txtFaxNum = edit(QRect(148, 154, 85, 19));
    chkManualFax = check(QStringLiteral("Manual Fax"), QRect(236, 156, 75, 17));
    chkTelephoned = check(QStringLiteral("Telephoned"), QRect(96, 175, 81, 17));
    chkPleaseCall = check(QStringLiteral("Please call"), QRect(205, 175, 81, 17));
    chkCameToSeeYou = check(QStringLiteral("Came to see you"), QRect(96, 191, 105, 17));
    chkReturnedYourCall = check(QStringLiteral("Returned your call"), QRect(205, 191, 113, 17));
    chkWantsToSeeYou = check(QStringLiteral("Wants to see you"), QRect(96, 207, 105, 17));
    chkWillCallAgain = check(QStringLiteral("Will call again"), QRect(205, 207, 89, 17));
    messageLabel = label(QStringLiteral("Message:"), QRect(8, 216, 49, 17), false);
    txtMessage = new QTextEdit(client);
    txtMessage->setAcceptRichText(false);
    txtMessage->setTabChangesFocus(true); // Enter starts a new line; Tab moves on
    txtMessage->setGeometry(6, 232, 305, 89);

    tabs = new QTabWidget(client);
    tabs->setGeometry(4, 30, 82, 184);
    tabs->setUsesScrollButtons(false);
    auto *tabStyle = new NarrowTabStyle(QApplication::style()->name());
    tabStyle->setParent(tabs->tabBar());
    tabs->tabBar()->setStyle(tabStyle);
    auto listPage = [this](const QString &title) {
        auto *page = new QWidget();
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *list = new QListWidget(page);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        layout->addWidget(list);
        tabs->addTab(page, title);
        return list;
    };
    lstEmployees = listPage(QStringLiteral("To:"));
    lstGroups = listPage(QStringLiteral("Groups"));
    tabs->setCurrentIndex(0);
    connect(lstEmployees, &QListWidget::itemSelectionChanged, this, [this] { lstEmployees_Click(); });
    connect(lstGroups, &QListWidget::itemSelectionChanged, this, [this] { lstgroups_Click(); });

    // Tab order: the text first (the caret starts there), then the caller fields, the check
    // boxes and the recipient lists.
    const QList<QWidget *> order{txtMessage,       txtSubject,
                                 txtName,          txtCompany,
                                 txtAccountNum,    txtPhoneNum,
                                 txtExt,           txtFaxNum,
                                 chkManualFax,     chkUrgent,
                                 chkMustReply,     chkTelephoned,
                                 chkCameToSeeYou,  chkWantsToSeeYou,
                                 chkPleaseCall,    chkReturnedYourCall,
                                 chkWillCallAgain, tabs};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    txtMessage->setFocus();
}

QList<QWidget *> frmNewMessage::bodyControls() const
{
    return {
        txtMessage,       messageLabel,    tabs,          chkUrgent,     chkMustReply,    subjectLabel,
        txtSubject,       nameLabel,       txtName,       txtCompany,    companyLabel,    txtAccountNum,
        accountNumLabel,  txtPhoneNum,     phoneNumLabel, txtExt,        extLabel,        txtFaxNum,
        faxNumLabel,      chkManualFax,    chkTelephoned, chkPleaseCall, chkCameToSeeYou, chkReturnedYourCall,
        chkWantsToSeeYou, chkWillCallAgain};
}

// ---- Size ----

QSize frmNewMessage::clientSizeForHeight(int heightTwips) const
{
    const int menuHeight = menuBar->sizeHint().height();
    const int clientWidth = qRound((m_widthTwips - frameWidthTwips) / double(legacy::TwipsPerPixel));
    const int clientHeight = qRound((heightTwips - frameHeightTwips) / double(legacy::TwipsPerPixel));
    return QSize(clientWidth, menuHeight + clientHeight);
}

void frmNewMessage::setHeight(int twips)
{
    // A minimised window gets its height from the resize rule when it is restored.
    if (windowState() & Qt::WindowMinimized)
        return;
    m_heightTwips = twips;
    // A fixed size: the window manager offers neither a border to drag nor a maximise button.
    const QSize wanted = clientSizeForHeight(m_heightTwips);
    if (size() != wanted || minimumSize() != wanted || maximumSize() != wanted)
        setFixedSize(wanted);
}

void frmNewMessage::Form_Resize()
{
    if (windowState() & Qt::WindowMinimized)
        return;
    m_widthTwips = widthTwips;
    // An expanded layout keeps the expanded height whatever the style says, so the text box
    // at the bottom is never cut off.
    const bool expandedHeight = toolbarStyle == ToolbarStyle::PicturesAndText || m_expanded;
    setHeight(expandedHeight ? expandedHeightTwips : compactHeightTwips);
}

void frmNewMessage::resizeEvent(QResizeEvent *event)
{
    Form::resizeEvent(event);
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), menuHeight);
    client->setGeometry(0, menuHeight, width(), qMax(0, height() - menuHeight));
    Form_Resize();
}

void frmNewMessage::showEvent(QShowEvent *event)
{
    // Shown again after a hand-off, the window is the user's: the end of a delivery leaves it.
    m_shownSinceHandOff = true;
    Form::showEvent(event);
}

void frmNewMessage::changeEvent(QEvent *event)
{
    Form::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // The window keeps its size: a maximise asked for from outside is undone.
    const Qt::WindowStates grown = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (windowState() & grown) {
        setWindowState(windowState() & ~grown);
        return;
    }
    if (!(windowState() & Qt::WindowMinimized))
        Form_Resize();
}

// ---- Load and activation ----

void frmNewMessage::Form_Load()
{
    toolbarStyle = ToolbarStyle::Unset;
    std::fill(imageToolbar->hoverFlags.begin(), imageToolbar->hoverFlags.end(), false);
}

void frmNewMessage::Form_Activate()
{
    // 1. Settings.
    const Result<yourData> settings = loadYourData(program().mainDir());
    ownName = settings ? settings->ownName : QString();
    ownAddress = settings ? settings->ownAddress : QString();
    toolbarStyle = settings ? settings->toolbarStyle : ToolbarStyle::Unset;
    // A missing or short file keeps the design colours rather than black on black.
    windowColors[0] = settings && settings->linesRead >= 7 ? settings->windowColors[0]
                                                           : windowPaint::designBackgroundNumber;
    windowColors[1] = settings && settings->linesRead >= 8 ? settings->windowColors[1] : designTextNumber;

    // 2. Colours, 3. toolbar style and layout, 4. send commands.
    applyColors();
    applyToolbarStyle();
    noSelectionState();
    for (int k = 0; k < 3; ++k) {
        sendDisable[k]->setVisible(k == styleIndex);
        laterDisable[k]->setVisible(k == styleIndex);
    }

    // 5.-8. Recipient lists.
    for (auto &row : memberGroups)
        row.fill(-1);
    employeeNames.fill(QString());
    employeeAddresses.fill(QString());
    lstEmployees->clear();
    lstGroups->clear();
    loadAddressBook();
    loadGroups();
}

void frmNewMessage::applyColors()
{
    const QColor back = legacy::colorFromLegacy(windowColors[0]);
    const QColor fore = legacy::colorFromLegacy(windowColors[1]);
    windowPaint::applyWindowColors(client,
                                   {subjectLabel, nameLabel, companyLabel, accountNumLabel, phoneNumLabel,
                                    faxNumLabel, messageLabel, chkUrgent, chkMustReply, chkTelephoned,
                                    chkCameToSeeYou, chkWantsToSeeYou, chkPleaseCall, chkReturnedYourCall,
                                    chkWillCallAgain, chkManualFax, extLabel},
                                   back, fore, {tabs});
}

void frmNewMessage::applyToolbarStyle()
{
    if (toolbarStyle == ToolbarStyle::TextOnly) {
        styleIndex = 1;
        if (m_expanded)
            resizeForm();
        imageToolbar->applyToolbarStyle(ButtonFamily::text);
        brannockLogo->setVisible(true);
        brannockLogoBig->setVisible(false);
    } else if (toolbarStyle == ToolbarStyle::PicturesAndText && !m_expanded) {
        styleIndex = 2;
        imageToolbar->applyToolbarStyle(ButtonFamily::tp);
        setHeight(expandedHeightTwips);
        brannockLogoBig->setVisible(true);
        brannockLogo->setVisible(false);
        toolbarShift();
    } else if (toolbarStyle == ToolbarStyle::PicturesOnly) {
        styleIndex = 0;
        if (m_expanded)
            resizeForm();
        imageToolbar->applyToolbarStyle(ButtonFamily::but);
        brannockLogo->setVisible(true);
        brannockLogoBig->setVisible(false);
    }
    // The poll tests the family on show (a text that applies nothing leaves the one there), and
    // a hover of a family taken off show ends with it.
    const ButtonFamily shown = ButtonFamily(styleIndex);
    const ButtonFamily before = imageToolbar->polledFamily();
    if (before != shown) {
        for (int i = 1; i <= imageToolbar->buttonCount(); ++i)
            imageToolbar->endHover(before, i);
        imageToolbar->setPolledFamily(shown);
    }
}

void frmNewMessage::shiftBody(int dy)
{
    imageToolbar->growBand(dy);
    for (QWidget *w : bodyControls())
        w->move(w->x(), w->y() + dy);
}

void frmNewMessage::toolbarShift()
{
    if (m_expanded)
        return; // already shifted: a second shift would leave the controls off their places
    m_expanded = true;
    shiftBody(expandShift);
}

void frmNewMessage::resizeForm()
{
    if (!m_expanded)
        return;
    m_expanded = false;
    setHeight(compactHeightTwips);
    shiftBody(-expandShift);
}

void frmNewMessage::noSelectionState()
{
    sendDisable[styleIndex]->setVisible(true);
    laterDisable[styleIndex]->setVisible(true);
    mnuSendNow->setEnabled(false);
    mnuSendLater->setEnabled(false);
}

// ---- Address book and groups ----

void frmNewMessage::loadAddressBook()
{
    // A missing employee.dat is an empty book; the list holds the first 101 entries.
    const QList<employeeRecord> book = readEmployees(program().mainDir()).valueOr({});
    const int count = int(qMin<qsizetype>(book.size(), maxEntries));
    for (int i = 0; i < count; ++i) {
        const employeeRecord &record = book[i];
        employeeNames[i] = record.employeeName;
        employeeAddresses[i] = record.employeeAddress;
        int k = 1;
        for (int digit = 0; digit < groupCount; ++digit)
            if (record.groups[digit])
                memberGroups[i][k++] = digit;
        if (k == 1)
            memberGroups[i][1] = 10; // in no group: matches no list row
        lstEmployees->addItem(employeeNames[i]);
    }
}

void frmNewMessage::loadGroups()
{
    const GroupNames names = readGroups(program().mainDir());
    for (int k = 0; k < groupCount; ++k) {
        if (names[k].isEmpty())
            continue;
        auto *item = new QListWidgetItem(names[k]);
        item->setData(Qt::UserRole, k); // the group digit of line k + 1
        lstGroups->addItem(item);
    }
}

int frmNewMessage::groupDigitOfRow(int row) const
{
    const QListWidgetItem *item = lstGroups->item(row);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// ---- Recipients and sending ----

void frmNewMessage::lstEmployees_Click()
{
    if (!lstEmployees->selectedItems().isEmpty() || !lstGroups->selectedItems().isEmpty()) {
        sendDisable[styleIndex]->setVisible(false);
        laterDisable[styleIndex]->setVisible(false);
        mnuSendNow->setEnabled(true);
        mnuSendLater->setEnabled(true);
    } else {
        noSelectionState();
    }
}

void frmNewMessage::lstgroups_Click()
{
    lstEmployees_Click();
}

QString frmNewMessage::messageText() const
{
    return legacy::plainTextCrLf(txtMessage->document());
}

std::array<QCheckBox *, checkCount> frmNewMessage::checkBoxes() const
{
    return {chkTelephoned,       chkCameToSeeYou,  chkWantsToSeeYou, chkPleaseCall,
            chkReturnedYourCall, chkWillCallAgain, chkManualFax};
}

void frmNewMessage::fillMessage(const Message &message)
{
    chkUrgent->setChecked(message.chkUrgent.isSet());
    chkMustReply->setChecked(message.chkMustReply.isSet());
    txtSubject->setText(message.txtSubject);
    txtName->setText(message.txtName);
    txtCompany->setText(message.txtCompany);
    txtAccountNum->setText(message.txtAccountNum);
    txtPhoneNum->setText(message.txtPhoneNum);
    txtExt->setText(message.txtExt);
    txtFaxNum->setText(message.txtFaxNum);
    const auto boxes = checkBoxes();
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(message.checks[i].isSet());
    txtMessage->setWordWrapMode(longestRunWithoutBlank(message.txtMessage) > longestWordWrapped
                                    ? QTextOption::WrapAnywhere
                                    : QTextOption::WrapAtWordBoundaryOrAnywhere);
    txtMessage->setPlainText(message.txtMessage);
}

Message frmNewMessage::message() const
{
    Message m;
    m.fromName = ownName;
    m.fromAddress = ownAddress;
    m.chkUrgent = Flag(chkUrgent->isChecked());
    m.chkMustReply = Flag(chkMustReply->isChecked());
    m.txtSubject = txtSubject->text();
    m.txtName = txtName->text();
    m.txtCompany = txtCompany->text();
    m.txtAccountNum = txtAccountNum->text();
    m.txtPhoneNum = txtPhoneNum->text();
    m.txtExt = txtExt->text();
    m.txtFaxNum = txtFaxNum->text();
    const auto boxes = checkBoxes();
    for (size_t i = 0; i < boxes.size(); ++i)
        m.checks[i] = Flag(boxes[i]->isChecked());
    m.txtMessage = messageText();
    return m;
}

QString frmNewMessage::separatorReport() const
{
    const Message m = message();
    const std::optional<int> field = payload::fieldCutAtSeparator(m);
    if (!field)
        return QString();
    // Fields 5 to 11 are the one-line boxes, named by their labels; the own name and address
    // are named as the settings hold them, and the check boxes give only "1" or "0".
    const std::array<const QLabel *, 7> labels{subjectLabel,  nameLabel, companyLabel, accountNumLabel,
                                               phoneNumLabel, extLabel,  faxNumLabel};
    const int box = *field - 4;
    QString caption = box >= 0 && box < int(labels.size()) ? labels[size_t(box)]->text() : QString();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return payload::separatorNotice(m, *field, QStringLiteral("The \"%1\" box").arg(caption));
}

void frmNewMessage::mnuSendNow_Click()
{
    // A value that would scramble the message on the wire stays here, said so, with the text
    // as typed.
    if (const QString cut = separatorReport(); !cut.isEmpty()) {
        frmMessageBox::Mes(cut);
        return;
    }
    // The window stays in sight until its message is kept in the queue (handOverToSender): a
    // message the user saw go is never one that a stop of the program could still lose.
    addGroupMessagePrefix();
    // A message no recipient takes stays here, said so.
    if (const QString tooLong = Delivery::tooLongReport(message()); !tooLong.isEmpty()) {
        frmMessageBox::Mes(tooLong);
        return;
    }
    SendMessage();
}

void frmNewMessage::addGroupMessagePrefix()
{
    const int chosenColleagues = lstEmployees->selectedItems().size();
    const bool groupMessage = chosenColleagues > 1 || !lstGroups->selectedItems().isEmpty();
    if (groupMessage && !payload::startsWithGroupMessagePrefix(messageText())) {
        QTextCursor cursor(txtMessage->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(QStringLiteral("GROUP MESSAGE:\n\n"));
    }
}

QStringList frmNewMessage::recipientAddresses(QStringList *withoutAddress) const
{
    QStringList addresses;
    QList<int> noAddress; // rows of entries without an address, each once
    auto add = [&](int i) {
        if (employeeAddresses[i].isEmpty()) {
            if (!noAddress.contains(i))
                noAddress.append(i);
        } else if (!addresses.contains(employeeAddresses[i])) {
            addresses.append(employeeAddresses[i]);
        }
    };
    const int count = qMin(lstEmployees->count(), maxEntries);
    for (int i = 0; i < count; ++i)
        if (lstEmployees->item(i)->isSelected())
            add(i);
    for (int g = 0; g < lstGroups->count(); ++g) {
        if (!lstGroups->item(g)->isSelected())
            continue;
        const int digit = groupDigitOfRow(g);
        for (int i = 0; i < count; ++i) {
            for (int k = 1; k <= 10 && memberGroups[i][k] != -1; ++k) {
                if (memberGroups[i][k] == digit)
                    add(i);
            }
        }
    }
    if (withoutAddress) {
        withoutAddress->clear();
        for (int i : std::as_const(noAddress))
            withoutAddress->append(employeeNames[i]);
    }
    return addresses;
}

bool frmNewMessage::recipientsChosen()
{
    if (lstEmployees->count() == 0) {
        frmMessageBox::Mes(QStringLiteral("Goto settings to add employees to your list."));
        return false;
    }
    if (lstEmployees->selectedItems().isEmpty() && lstGroups->selectedItems().isEmpty()) {
        frmMessageBox::Mes(QStringLiteral("You must select a person to send to!"));
        return false;
    }
    return true;
}

void frmNewMessage::SendMessage()
{
    if (!recipientsChosen()) {
        show();
        return;
    }
    setCursor(Qt::WaitCursor);
    addressList.clear();
    QStringList withoutAddress;
    const QStringList addresses = recipientAddresses(&withoutAddress);
    if (addresses.isEmpty() && withoutAddress.isEmpty()) {
        frmMessageBox::Mes(QStringLiteral("There are no employees in that group!"));
        show();
        unsetCursor();
        return;
    }
    if (!addresses.isEmpty()) {
        firstAddress = addresses.first();
        addressList = addresses;
        SendData();
    }
    // A recipient whose address-book entry has no address cannot be reached: reported as the
    // sender reports a wrong address, and the window comes back so that the message is not lost.
    if (!withoutAddress.isEmpty()) {
        for (const QString &name : std::as_const(withoutAddress))
            frmMessageBox::Mes(Delivery::errorReport(
                Delivery::Refusal::Sender, SocketControl::errHostNotFound, QString(), name, QString()));
        show();
    }
    unsetCursor();
}

void frmNewMessage::SendData()
{
    Delivery::Order order;
    order.message = message();
    order.addresses = addressList;
    // A recipient that cannot be reached gives the message back here: this window shows again
    // as it was, holding the entry kept for that recipient.
    order.keepFailed = true;
    handOverToSender(std::move(order));
}

Delivery *frmNewMessage::handOverToSender(Delivery::Order order)
{
    const sending::Started started = sending::handOff(std::move(order));
    // Handed over (or taken by the sender factory): the window waits out of sight.
    hide();
    if (!started.delivery)
        return nullptr;
    // Sent again from a window that held its message for recipients it had not reached: the new
    // entry keeps it once it is queued. A message the queue refuses comes back here as it was,
    // with the entries it held.
    const QList<int> held = std::exchange(m_heldDeliveries, {});
    connect(started.delivery, &Delivery::queued, started.delivery, [held] {
        for (int delivery : held)
            sending::releaseHeld(delivery);
    });
    connect(started.delivery, &Delivery::refused, this, [this, held] {
        m_heldDeliveries = held + m_heldDeliveries;
        if (!isVisible())
            show();
    });
    ++m_deliveriesRunning;
    m_shownSinceHandOff = false;
    connect(started.delivery, &Delivery::recipientServed, this, [this](const Delivery::Outcome &outcome) {
        if (outcome.delivered)
            return;
        holdDelivery(outcome.held);
        if (!isVisible())
            show();
    });
    connect(started.delivery, &Delivery::finished, this, &frmNewMessage::deliveryFinished);
    return started.delivery;
}

void frmNewMessage::deliveryFinished()
{
    --m_deliveriesRunning;
    // The window goes once every delivery it handed over has ended, if it is still hidden as it
    // was handed over: never once a failure showed it again or the user opened it (it then holds
    // the user's message).
    if (m_deliveriesRunning == 0 && !m_shownSinceHandOff && !isVisible() && !isUnloading())
        unload(CloseReason::Code);
}

frmNewMessage *frmNewMessage::openWith(const Message &message)
{
    auto *window = new frmNewMessage();
    window->load();
    window->fillMessage(message);
    window->show();
    return window;
}

void frmNewMessage::holdDelivery(int delivery)
{
    if (delivery != 0)
        m_heldDeliveries.append(delivery);
}

void frmNewMessage::releaseHeldDeliveries()
{
    const QList<int> held = std::exchange(m_heldDeliveries, {});
    for (int delivery : held)
        sending::releaseHeld(delivery);
}

bool frmNewMessage::discardConfirmed()
{
    if (m_heldDeliveries.isEmpty())
        return true;
    if (!sending::confirmDiscard(this))
        return false;
    releaseHeldDeliveries();
    return true;
}

void frmNewMessage::Form_QueryUnload(bool &cancel, CloseReason reason)
{
    // The user closes the window: a message it holds for recipients it did not reach is given
    // up only once the user has confirmed it; No keeps the window open and the message queued.
    // A close by the program (its end, the session's end) asks nothing and keeps it queued for
    // the next start.
    if (!cancel && reason == CloseReason::User && !discardConfirmed())
        cancel = true;
}
