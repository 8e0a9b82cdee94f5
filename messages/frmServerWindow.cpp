/*
 * Builds and runs the window that shows one received message: a six-button picture toolbar, drawn
 * captions and value boxes, check pictures and a text view. Setting up is put off: Form_Load only
 * takes the settings and fixes the size. ensureControls builds the controls on the first show or
 * first use, then applies what came before them: the toolbar style, a pending message, the time
 * and the colours. The toolbar is put off further, with drawn rest pictures standing in for its
 * picture boxes until the pointer first comes over one. fillMessage, message and setTimeReceived
 * work with or without the controls, keeping the message in pending until they exist.
 */
#include "messages/frmServerWindow.h"

#include "platform/IdleBackingStore.h"
#include "platform/PlainTextView.h"
#include "platform/ProgramContext.h"
#include "platform/WindowPaint.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "store/ProgramState.h"
#include "toolbar/ImageToolbar.h"
#include "toolbar/frmImages.h"

#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <new>

namespace
{
// Added to the y of the band's lower parts and of every control below the toolbar when
// applyToolbarStyle picks the tp family.
constexpr int toolbarShift = 11; // the taller pictures of "pictures and text"
// The toolbar buttons' lefts and tool tips (index 0 unused).
constexpr std::array<int, 7> restLefts = {0, 6, 40, 74, 108, 142, 176};
// Index i matches toolbar button i, restLefts[i] and toolbarCommands[i]; the lefts step by 34
// pixels from 6.
constexpr std::array<const char *, 7> toolbarTips = {"",
                                                     "Create a New Message",
                                                     "View Old Messages",
                                                     "Print Message",
                                                     "Reply To This Message",
                                                     "Forward Message To",
                                                     "Acknowledge Arrival of this Message"};

// The commands the toolbar buttons run (index 0 unused).
using W = frmServerWindow;
// clang-format off
const std::array<void (frmServerWindow::*)(), 7> toolbarCommands = {
    nullptr, &W::mnuNewMessage_Click, &W::mnuOpenOldMessage_Click, &W::mnuPrintMessage_Click,
    &W::mnuReplyTo_Click, &W::mnuForwardTo_Click, &W::mnuAcknowledge_Click};
// clang-format on

// The message window's drawn captions and value boxes, in the order they lie on each other (the
// lowest first).
using Kind = DrawnControl::Kind;
// Short aliases that keep each row of the tables on one line.
constexpr Kind Caption = Kind::Caption, ValueBox = Kind::ValueBox;
constexpr Qt::Alignment right = Qt::AlignRight, left = Qt::AlignLeft;
// One row per drawn control: the member it is stored in, its object name, its kind, its first
// text, its place in client pixels and its alignment.
struct DrawnText {
    // A pointer to a member: buildControls stores each control it makes through this->*control.
    Control<DrawnControl> frmServerWindow::*control;
    const char *name;
    Kind kind;
    const char *text;
    QRect geometry;
    Qt::Alignment align; // a caption's (its text is always centred vertically)
};
// clang-format off
const DrawnText drawnTexts[] = {
    {&W::subjectLabel, "subjectLabel",                   Caption,  "Subject:",           {38, 30, 41, 17},   right},
    {&W::nameLabel, "nameLabel",                         Caption,  "Name:",              {46, 49, 33, 17},   right},
    {&W::companyLabel, "companyLabel",                   Caption,  "Company:",           {30, 68, 49, 17},   right},
    {&W::accountNumLabel, "accountNumLabel",             Caption,  "Account #:",         {22, 87, 57, 17},   right},
    {&W::phoneNumLabel, "phoneNumLabel",                 Caption,  "Phone #:",           {30, 106, 49, 17},  right},
    // Ends four pixels before its value box, as the captions of the first column do.
    {&W::extLabel, "extLabel",                           Caption,  "Ext.:",              {166, 106, 25, 17}, right},
    {&W::faxNumLabel, "faxNumLabel",                     Caption,  "Fax #:",             {46, 125, 33, 17},  right},
    {&W::manualFaxLabel, "manualFaxLabel",               Caption,  "Manual Fax",         {184, 128, 57, 17}, left},
    {&W::telephonedLabel, "telephonedLabel",             Caption,  "Telephoned",         {24, 147, 57, 17},  left},
    {&W::cameToSeeYouLabel, "cameToSeeYouLabel",         Caption,  "Came to see you",    {113, 147, 80, 17}, left},
    {&W::returnedYourCallLabel, "returnedYourCallLabel", Caption,  "Returned your call", {216, 147, 89, 17}, left},
    {&W::pleaseCallLabel, "pleaseCallLabel",             Caption,  "Please Call",        {24, 164, 57, 17},  left},
    {&W::willCallAgainLabel, "willCallAgainLabel",       Caption,  "Will call again",    {113, 164, 65, 17}, left},
    {&W::wantsToSeeYouLabel, "wantsToSeeYouLabel",       Caption,  "Wants to see you",   {216, 164, 89, 17}, left},
    {&W::messageLabel, "messageLabel",                   Caption,  "Message:",           {8, 180, 49, 17},   left},
    {&W::mustAcknowledgeLabel, "mustAcknowledgeLabel",   Caption,  "Must acknowledge",   {216, 180, 97, 17}, left},
    {&W::lblSubject, "lblSubject",                       ValueBox, "",                   {83, 30, 161, 17},  {}},
    {&W::lblName, "lblName",                             ValueBox, "",                   {83, 49, 161, 17},  {}},
    {&W::lblCompany, "lblCompany",                       ValueBox, "",                   {83, 68, 161, 17},  {}},
    {&W::lblAccountNum, "lblAccountNum",                 ValueBox, "",                   {83, 87, 81, 17},   {}},
    {&W::lblPhoneNum, "lblPhoneNum",                     ValueBox, "",                   {83, 106, 81, 17},  {}},
    {&W::lblExt, "lblExt",                               ValueBox, "",                   {195, 106, 49, 17}, {}},
    {&W::lblFaxNum, "lblFaxNum",                         ValueBox, "",                   {83, 125, 81, 17},  {}},
    {&W::lblDateReceived, "lblDateReceived",             Caption,  "12/31/2000",         {256, 32, 57, 17},  left},
    {&W::lblTimeReceived, "lblTimeReceived",             Caption,  "12:00:00 AM",        {248, 56, 65, 17},  left},
};
// clang-format on

// The check-box pictures: an empty box, always shown, and the ticked one above it, hidden and
// disabled until the message sets its check.
struct CheckPicture {
    // The two members that receive the pictures; both pictures sit at the same place.
    Control<DrawnControl> frmServerWindow::*unchecked;
    Control<DrawnControl> frmServerWindow::*checked;
    const char *name;
    // The top-left corner; each picture is 13 by 13 pixels.
    QPoint at;
};
// The rows are in the order the pictures are made, not the order of Message::checks;
// checkedPictures and uncheckedPictures give that order.
const CheckPicture checkPictures[] = {
    {&W::telephonedUnchecked, &W::telephonedChecked, "telephoned", {8, 147}},
    {&W::cameToSeeYouUnchecked, &W::cameToSeeYouChecked, "cameToSeeYou", {96, 147}},
    {&W::returnedYourCallUnchecked, &W::returnedYourCallChecked, "returnedYourCall", {200, 147}},
    {&W::pleaseCallUnchecked, &W::pleaseCallChecked, "pleaseCall", {8, 164}},
    {&W::willCallAgainUnchecked, &W::willCallAgainChecked, "willCallAgain", {96, 164}},
    {&W::wantsToSeeYouUnchecked, &W::wantsToSeeYouChecked, "wantsToSeeYou", {200, 164}},
    {&W::manualFaxUnchecked, &W::manualFaxChecked, "manualFax", {168, 128}},
};
} // namespace

// Settings given with a message as it arrived spare Form_Load from reading the settings file;
// without them Form_Load reads it.
frmServerWindow::frmServerWindow(std::optional<yourData> given) : Form(QStringLiteral("ServerWindow"))
{
    // Stored before load(), whose Form_Load takes them out of m_givenSettings.
    m_givenSettings = std::move(given);
    setWindowTitle(QStringLiteral("Message from:"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(frmImages::stored(QStringLiteral(":/resources/pictures/messageWindow.png"))));
    IdleBackingStore::watch(this);
    // Runs Form_Load from the constructor; no control is built at this point.
    load();
}

frmServerWindow::~frmServerWindow()
{
    // Children that go with the window must not make controls any more.
    dying = true;
}

void frmServerWindow::ensureControls()
{
    // Builds once only, and never once the destructor has begun, so children destroyed with the
    // window cannot start a build.
    if (controlsBuilt || dying)
        return;
    controlsBuilt = true;
    buildControls();
    createMenus();
    // Every hover flag starts false.
    std::fill(imageToolbar->hoverFlags.begin(), imageToolbar->hoverFlags.end(), false);
    // Without a settings file the toolbar is left without style pictures.
    if (haveSettings)
        applyToolbarStyle();
    // A time set before the controls existed was only kept in timeReceived; it reaches the label
    // here.
    lblTimeReceived->setText(timeReceived);
    // A message filled before the controls existed is applied now, and pending is emptied.
    if (hasPending) {
        hasPending = false;
        applyContent(pending);
        pending = Message();
    }
    // If the window was activated before its controls existed, its colours are applied now.
    if (activatedOnce)
        applyColors();
}

// Every show, including the first, passes here, so the controls exist before the window appears.
void frmServerWindow::setVisible(bool visible)
{
    if (visible)
        ensureControls();
    Form::setVisible(visible);
}

void frmServerWindow::fillMessage(const Message &message)
{
    // The title starts again from the sender; setTimeReceived and Form_Activate append to it
    // later.
    setWindowTitle(QStringLiteral("From: ") + message.fromName);
    fromName = message.fromName;
    fromAddress = message.fromAddress;
    urgent = message.chkUrgent.isSet();
    mustReply = message.chkMustReply;
    // The window holds the message's text from now on, until it goes.
    textShare = programState().windowText.take(WindowTextBudget::cost(message));
    // Without controls the message is copied to pending, and ensureControls applies it.
    if (controlsBuilt) {
        applyContent(message);
    } else {
        pending = message;
        hasPending = true;
    }
    // Called after the title was reset to the sender, so the time is appended to that title; a
    // time equal to the one already held leaves the title unchanged.
    setTimeReceived(message.messageTime);
}

void frmServerWindow::applyContent(const Message &message)
{
    // Only shows the must-acknowledge picture and label; an unset flag leaves them as they were.
    if (message.chkMustReply.isSet()) {
        mustAcknowledgeChecked->setVisible(true);
        mustAcknowledgeLabel->setVisible(true);
    }
    lblSubject->setText(message.txtSubject);
    lblName->setText(message.txtName);
    lblCompany->setText(message.txtCompany);
    lblAccountNum->setText(message.txtAccountNum);
    lblPhoneNum->setText(message.txtPhoneNum);
    lblExt->setText(message.txtExt);
    lblFaxNum->setText(message.txtFaxNum);
    // checkedPictures is in the order of message.checks, so index i pairs each flag with its
    // ticked picture.
    const auto pictures = checkedPictures();
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Only ever sets; a picture ticked before stays ticked.
        if (message.checks[i].isSet()) {
            pictures[i]->setEnabled(true);
            pictures[i]->setVisible(true);
        }
    }
    txtMessage->setPlainText(message.txtMessage);
    lblDateReceived->setText(message.messageDate);
}

// Reads the message back from what the window shows once the controls exist; the fields kept in
// members come from those members.
Message frmServerWindow::message() const
{
    Message m;
    if (controlsBuilt) {
        m.txtSubject = lblSubject->text();
        m.txtName = lblName->text();
        m.txtCompany = lblCompany->text();
        m.txtAccountNum = lblAccountNum->text();
        m.txtPhoneNum = lblPhoneNum->text();
        m.txtExt = lblExt->text();
        m.txtFaxNum = lblFaxNum->text();
        m.messageDate = lblDateReceived->text();
        const auto pictures = checkedPictures();
        for (size_t i = 0; i < pictures.size(); ++i)
            m.checks[i] = Flag(!pictures[i]->isHidden());
        m.txtMessage = txtMessage->toPlainText();
    } else if (hasPending) {
        m = pending;
        for (Flag &check : m.checks)
            check = Flag(check.isSet());
    }
    // Filled from members in every case, even for a window with neither controls nor a pending
    // message.
    m.fromName = fromName;
    m.fromAddress = fromAddress;
    m.messageTime = timeReceived;
    m.chkUrgent = Flag(urgent);
    m.chkMustReply = mustReply;
    return m;
}

void frmServerWindow::buildControls()
{
    // With no margins or spacing, the menu bar sits above the client area, which takes all the
    // remaining space.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar = new QMenuBar(this);
    fileTitle = menuBar->addAction(QStringLiteral("&File"));
    helpTitle = menuBar->addAction(QStringLiteral("&Help"));
    layout->setMenuBar(menuBar);
    client = new DrawnArea(this);
    layout->addWidget(client, 1);
    windowPaint::paintBackground(client, windowPaint::designBackground);

    // The toolbar band, drawn beneath everything else.
    Control<DrawnControl> *bandParts[] = {&Line1, &Line2, &Frame1, &Line4};
    const auto parts = ImageToolbar::bandParts(489, 345, 449);
    // Each part goes to the member at the same index of bandParts, so the parts must come in that
    // order.
    for (size_t k = 0; k < parts.size(); ++k) {
        DrawnControl *part = client->add(Kind::Fill, QLatin1String(parts[k].name), parts[k].rect);
        part->setColors(parts[k].colour, QColor());
        *bandParts[k] = part;
    }

    // The picture boxes come with their first use (ensureToolbarBoxes); the hover pictures
    // only at the first hover.
    imageToolbar = new ImageToolbar(client, 6);
    imageToolbar->makeHoverOnFirstUse();
    // Each button calls its command from toolbarCommands through a member pointer; index 0 is
    // never used.
    for (int i = 1; i <= 6; ++i)
        imageToolbar->setAction(i, [this, command = toolbarCommands[size_t(i)]] { (this->*command)(); });
    imageToolbar->setPolledFamily(ButtonFamily::but);

    // Stays hidden unless applyToolbarStyle picks the but family, which also gives it its picture.
    brannockLogo = new PictureBox(client);
    brannockLogo->setGeometry(285, 2, 31, 25);
    brannockLogo->setCursor(Qt::PointingHandCursor);
    brannockLogo->setToolTip(QStringLiteral("Brannock Web Site"));
    brannockLogo->hide();

    // The drawn captions and value boxes, in the order they lie on each other (the lowest
    // first).
    for (const DrawnText &t : drawnTexts) {
        // Added in table order, so later rows lie over earlier ones.
        DrawnControl *c = client->add(t.kind, QLatin1String(t.name), t.geometry, QString::fromLatin1(t.text));
        // Value boxes keep the client's default alignment.
        if (t.kind == Caption)
            c->setAlignment(t.align | Qt::AlignVCenter);
        this->*t.control = c;
    }
    // Shown only by applyContent, for a message that must be acknowledged.
    mustAcknowledgeLabel->hide();
    lblTimeReceived->hide(); // it only holds the time for the title

    // Made after the captions, so it lies above them.
    dorvaneImage = client->add(Kind::Picture, QStringLiteral("dorvaneImage"), QRect(253, 56, 60, 81));
    dorvaneImage->setPixmap(frmImages::stored(QStringLiteral(":/resources/pictures/dorvaneLogo.png")));

    const QPixmap empty = frmImages::stored(QStringLiteral(":/resources/pictures/checkEmpty.png"));
    const QPixmap ticked = frmImages::stored(QStringLiteral(":/resources/pictures/checkTicked.png"));
    auto box = [this](const char *name, const QPixmap &picture, const QPoint &at) {
        DrawnControl *c = client->add(Kind::Picture, QLatin1String(name), QRect(at, QSize(13, 13)));
        c->setPixmap(picture);
        return c;
    };
    for (const CheckPicture &p : checkPictures) {
        const QByteArray name(p.name);
        // The names are made from the table name: "telephoned" gives "telephonedUnchecked" and
        // "telephonedChecked".
        this->*p.unchecked = box((name + "Unchecked").constData(), empty, p.at);
        // Made after the empty box at the same place, so once shown it covers that box.
        this->*p.checked = box((name + "Checked").constData(), ticked, p.at);
        (this->*p.checked)->hide();
        (this->*p.checked)->setEnabled(false);
    }
    // Has no empty box beneath it: the place stays blank until applyContent shows it.
    mustAcknowledgeChecked = box("mustAcknowledgeChecked", ticked, {200, 180});
    mustAcknowledgeChecked->hide();
    mustAcknowledgeChecked->setEnabled(false);

    // The toolbar's rest pictures, above everything drawn, until their boxes are made.
    for (int i = 1; i <= 6; ++i)
        restPictures[size_t(i)] =
            client->add(Kind::Picture, QStringLiteral("restPicture%1").arg(i),
                        QRect(QPoint(restLefts[size_t(i)], 3), restSize(ButtonFamily::but)));
    // The pointer's moves over them tell when the boxes are wanted (restPictureEvent).
    client->setMouseTracking(true);

    // A real widget on the client, not a drawn one, so it lies above every drawn control.
    txtMessage = new PlainTextView(client);
    txtMessage->setGeometry(6, 194, 305, 89);
    txtMessage->setColours(Qt::white, Qt::black);

    // These captions lie above the value boxes beside them.
    for (DrawnControl *c : std::initializer_list<DrawnControl *>{
             subjectLabel, nameLabel, companyLabel, accountNumLabel, phoneNumLabel, extLabel, faxNumLabel})
        c->raise();
    brannockLogo->raise();
}

// Returns null before the controls exist or once the window is dying, so callers must check.
PictureBox *frmServerWindow::makeAckDisable()
{
    if (!controlsBuilt || dying)
        return nullptr;
    PictureBox *box =
        imageToolbar->addOverlay(QRect(ackDisableLeft, 2, 31, 25), QStringLiteral("ackDisable"));
    // ackDisablePicture is set only by applyToolbarStyle; without a style the box gets no picture.
    if (!ackDisablePicture.isNull())
        box->setPicture(ackDisablePicture);
    return box;
}

void frmServerWindow::ensureToolbarBoxes()
{
    // The boxes belong to the toolbar that buildControls makes, so the controls come first; if
    // their build was refused, no box is made.
    ensureControls();
    if (toolbarBoxesMade || !controlsBuilt)
        return;
    toolbarBoxesMade = true;
    // One box per button at the default lefts 6, 40, ... 176; putRestLook then moves each to its
    // style's left.
    imageToolbar->addFamily(ButtonFamily::but, {restLefts.begin() + 1, restLefts.end()});
    // The hover pictures are made at the first hover; the toolbar runs their press and release.
    for (int i = 1; i <= 6; ++i) {
        imageToolbar->setHoverToolTip(ButtonFamily::but, i, QString::fromLatin1(toolbarTips[size_t(i)]));
        imageToolbar->rest(ButtonFamily::but, i)->onMove = [this, i](Qt::MouseButtons held) {
            but_MouseMove(i, held);
        };
        if (restLooks[size_t(i)].set)
            putRestLook(i);
        restPictures[size_t(i)]->hide();
    }
    client->setMouseTracking(false);
}

// The button's look for the toolbar style on its picture boxes.
void frmServerWindow::putRestLook(int i)
{
    const RestLook &look = restLooks[size_t(i)];
    imageToolbar->rest(ButtonFamily::but, i)->setPicture(look.picture);
    imageToolbar->setHoverPicture(ButtonFamily::but, i, look.hover);
    // This left replaces the default one given by addFamily.
    imageToolbar->setRestLeft(ButtonFamily::but, i, look.left);
}

void frmServerWindow::setRestLook(int i, const QPixmap &picture, const QPixmap &hover, int left)
{
    restLooks[size_t(i)] = RestLook{picture, hover, left, true};
    if (toolbarBoxesMade) {
        putRestLook(i);
        return;
    }
    DrawnControl *drawn = restPictures[size_t(i)];
    drawn->setPixmap(picture);
    drawn->setGeometry(
        QRect(QPoint(left, 3), picture.isNull() ? restSize(ButtonFamily::but) : picture.size()));
}

int frmServerWindow::restPictureAt(const QPoint &at) const
{
    for (int i = 1; i <= 6; ++i) {
        if (restPictures[size_t(i)]->geometry().contains(at))
            return i;
    }
    return 0;
}

// The client area's events where a drawn rest picture stands in for its box: the pointer
// coming over it makes the boxes and starts its hover; a press on it, which the box would keep,
// holds the pointer's moves for it until the release.
bool frmServerWindow::restPictureEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    // Any other event goes on to normal handling.
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Another button pressed while one is held on a picture goes to that picture too.
        if (restHeld != 0 && (mouse->buttons() & ~mouse->button()) != Qt::NoButton)
            return true;
        restHeld = toolbarBoxesMade ? 0 : restPictureAt(at);
        return restHeld != 0;
    case QEvent::MouseButtonRelease:
        if (restHeld == 0)
            return false;
        // The hold ends only when the last button is up: letting go of one of two held buttons
        // keeps it.
        if (mouse->buttons() == Qt::NoButton)
            restHeld = 0;
        return true;
    default: {
        // A move with a button held belongs to where the press began.
        const int i =
            mouse->buttons() != Qt::NoButton ? restHeld : (toolbarBoxesMade ? 0 : restPictureAt(at));
        if (i == 0)
            return false;
        ensureToolbarBoxes();
        but_MouseMove(i, mouse->buttons());
        return true;
    }
    }
}

PictureBox *frmServerWindow::but(int i) const
{
    // Asking for a button makes the toolbar boxes if they do not exist yet, even through this
    // const method.
    const_cast<frmServerWindow *>(this)->ensureToolbarBoxes();
    return imageToolbar->rest(ButtonFamily::but, i);
}
PictureBox *frmServerWindow::butOver(int i) const
{
    const_cast<frmServerWindow *>(this)->ensureToolbarBoxes();
    return imageToolbar->hover(ButtonFamily::but, i);
}

// Ordered like Message::checks, which applyContent and message index by; this differs from the
// checkPictures table.
std::array<DrawnControl *, 7> frmServerWindow::checkedPictures() const
{
    return {telephonedChecked,       cameToSeeYouChecked,  wantsToSeeYouChecked, pleaseCallChecked,
            returnedYourCallChecked, willCallAgainChecked, manualFaxChecked};
}

// The same order as checkedPictures.
std::array<DrawnControl *, 7> frmServerWindow::uncheckedPictures() const
{
    return {telephonedUnchecked,       cameToSeeYouUnchecked,  wantsToSeeYouUnchecked, pleaseCallUnchecked,
            returnedYourCallUnchecked, willCallAgainUnchecked, manualFaxUnchecked};
}

void frmServerWindow::setTimeReceived(const QString &text)
{
    // An unchanged time returns here, so the title does not get the same time appended twice.
    if (timeReceived == text)
        return;
    timeReceived = text;
    if (controlsBuilt)
        lblTimeReceived->setText(text);
    // Called whether or not the controls exist, since it only changes the title.
    lblTimeReceived_Change();
}

void frmServerWindow::lblTimeReceived_Change()
{
    // Appends to the title as it stands: "From: X" with the time "9:00" becomes "From: X - 9:00".
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + timeReceived);
}

void frmServerWindow::Form_Load()
{
    // Cleared again by Form_Activate.
    loadingWindow = true;
    try {
        // The open windows' text has spent its budget: this one is not set up, as when the
        // system itself has nothing left.
        if (program().takeWindowSetUpFailure() || programState().windowText.spent())
            throw std::bad_alloc();
        if (m_givenSettings) {
            // A message as it arrived: no file read per window.
            settings = *std::exchange(m_givenSettings, std::nullopt);
            haveSettings = true;
        } else {
            const QString mainDir = program().mainDir();
            if (auto data = loadYourData(mainDir))
                settings = *data;
            // Only a missing file (before the first set-up) leaves the toolbar without pictures;
            // one that is there but cannot be read gives the look of a file without a style, and
            // the first set-up colours (yourData's own).
            haveSettings = legacy::entryExists(yourDataPath(mainDir));
        }
        // The controls, the toolbar pictures for the style and the message come when the
        // window is first shown or a control is first used.
        applyFixedSize();
    } catch (const std::bad_alloc &) {
        // Too many windows for what the system has left: the caller stores the message
        // without a window.
        tellNoRoomForWindow();
        // Marks the window as not set up; the user has been told above.
        lowMemory = true;
    }
}

void frmServerWindow::tellNoRoomForWindow()
{
    frmMessageBox::Mes(QStringLiteral("You have too many messages open at once!") + u'\n' +
                       QStringLiteral("Sending message to received folder."));
}

void frmServerWindow::applyToolbarStyle()
{
    // Guarded, so the images form is unloaded at the end only if it still exists.
    QPointer<frmImages> images = Form::single<frmImages>();
    images->load();
    // Lefts per family: but steps by 34 from 6 (6, 40, ..., 176); text and tp step by 53 from 3
    // (3, 56, ..., 268).
    const ButtonFamily family = familyForStyle(settings.toolbarStyle);
    for (int i = 1; i <= 6; ++i) {
        const size_t k = size_t(i);
        switch (family) {
        case ButtonFamily::but:
            setRestLook(i, images->but[k], images->butOver[k], 6 + 34 * (i - 1));
            break;
        case ButtonFamily::text:
            setRestLook(i, images->text[k], images->textOver[k], 3 + 53 * (i - 1));
            break;
        case ButtonFamily::tp:
            setRestLook(i, images->tp[k], images->tpOver[k], 3 + 53 * (i - 1));
            break;
        }
    }
    // Only the but family shows the logo and keeps the default ackDisableLeft; text and tp put the
    // disabled acknowledge picture at 267.
    switch (family) {
    case ButtonFamily::but:
        ackDisablePicture = images->ackButDis;
        brannockLogo->setPicture(images->brannockLogo);
        brannockLogo->show();
        break;
    case ButtonFamily::text:
        ackDisablePicture = images->ackTextDis;
        ackDisableLeft = 267;
        break;
    case ButtonFamily::tp:
        ackDisablePicture = images->ackTpDis;
        ackDisableLeft = 267;
        // The band grows with the taller pictures, so it stays behind all of them.
        Frame1->setGeometry(Frame1->geometry().adjusted(0, 0, 0, toolbarShift));
        Line4->move(Line4->x(), Line4->y() + toolbarShift);
        // Every control under the band moves down by toolbarShift; the toolbar pictures and the
        // logo stay where they are.
        for (DrawnControl *c : std::initializer_list<DrawnControl *>{lblSubject,
                                                                     subjectLabel,
                                                                     lblName,
                                                                     nameLabel,
                                                                     lblCompany,
                                                                     companyLabel,
                                                                     lblAccountNum,
                                                                     accountNumLabel,
                                                                     lblPhoneNum,
                                                                     phoneNumLabel,
                                                                     lblFaxNum,
                                                                     faxNumLabel,
                                                                     lblExt,
                                                                     extLabel,
                                                                     lblDateReceived,
                                                                     telephonedLabel,
                                                                     cameToSeeYouLabel,
                                                                     wantsToSeeYouLabel,
                                                                     pleaseCallLabel,
                                                                     returnedYourCallLabel,
                                                                     willCallAgainLabel,
                                                                     manualFaxLabel,
                                                                     messageLabel,
                                                                     dorvaneImage,
                                                                     mustAcknowledgeLabel,
                                                                     mustAcknowledgeChecked})
            c->move(c->x(), c->y() + toolbarShift);
        for (DrawnControl *c : checkedPictures())
            c->move(c->x(), c->y() + toolbarShift);
        for (DrawnControl *c : uncheckedPictures())
            c->move(c->x(), c->y() + toolbarShift);
        txtMessage->move(txtMessage->x(), txtMessage->y() + toolbarShift);
        break;
    }
    if (images)
        images->unload();
}

void frmServerWindow::Form_Activate()
{
    // The colours, adding the sender and the subject in the title happen on the first activation
    // only; every activation clears loadingWindow.
    if (!activatedOnce) {
        activatedOnce = true;
        applyColors();
        autoAddSender();
        // The subject comes after the time: "From: X - 9:00" becomes "From: X - 9:00 Hello".
        setWindowTitle(windowTitle() + u' ' + lblSubject->text());
    }
    loadingWindow = false;
}

void frmServerWindow::applyColors()
{
    // windowColors holds legacy colours: 0 and 1 are the background and text of a normal message,
    // 2 and 3 those of an urgent one.
    const QColor background = legacy::colorFromLegacy(settings.windowColors[urgent ? 2 : 0]);
    const QColor text = legacy::colorFromLegacy(settings.windowColors[urgent ? 3 : 1]);
    windowPaint::applyWindowColors(client, {}, background, text);
    // The listed captions get the same colours; the value boxes are not listed and keep their own.
    client->setColors({lblDateReceived, subjectLabel, nameLabel, companyLabel, accountNumLabel, phoneNumLabel,
                       faxNumLabel, messageLabel, telephonedLabel, cameToSeeYouLabel, wantsToSeeYouLabel,
                       pleaseCallLabel, returnedYourCallLabel, willCallAgainLabel, manualFaxLabel, extLabel,
                       mustAcknowledgeLabel},
                      background, text);
}

// ---- toolbar handlers ----

void frmServerWindow::but_MouseMove(int Index, Qt::MouseButtons Button)
{
    // Starts the hover of button Index and passes on the buttons held during the move.
    imageToolbar->hoverStart(ButtonFamily::but, Index, Button);
}

void frmServerWindow::timer_Timer()
{
    // Passes the form's timer tick on to the toolbar.
    imageToolbar->timer_Timer();
}
