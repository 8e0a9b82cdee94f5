#include "folders/frmOpenFile.h"

#include "platform/ProgramContext.h"
#include "platform/dates.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/frmPassword.h"
#include "settings/positionFile.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "toolbar/frmImages.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int toolbarShift = 11; // the taller pictures of "pictures and text"
constexpr int labelTopTwips = 85;
const QString captionTail = QStringLiteral(" - Messages - Dorvane(tm)");

const std::vector<int> butLefts{11, 45, 79, 113, 147, 181, 215};
const std::vector<int> textLefts{3, 56, 109, 162, 215, 268, 321};

// The frame margins the window system gave the manager last; the outer sizes of a new window
// count with them until its own frame is known.
QMargins &knownFrame()
{
    static QMargins frame;
    return frame;
}

// A frame lies around the window: no side of it is negative. While the window manager puts its
// frame around a new window, the frame it reports for a moment may still be smaller than the
// window (e.g. 1 x 1 before it grows), which gives negative margins.
bool surroundsTheWindow(const QMargins &frame)
{
    return !frame.isNull() && frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 &&
           frame.bottom() >= 0;
}

int pixelsOfTwips(double twips)
{
    const double px = std::round(twips / legacy::TwipsPerPixel);
    return int(std::clamp(px, -1.0e6, 1.0e6));
}

// The list's rows: texts separated by TAB continue at the next tab stop to their right, as a
// list box with tab stops shows them. Everything is drawn as plain text.
class TabStopDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    std::array<int, 3> stops{}; // pixels

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        QStyle *style = opt.widget ? opt.widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        painter->save();
        painter->setClipRect(opt.rect);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                             : QPalette::Text));
        const QFontMetrics fm(opt.font);
        const int baseline = opt.rect.top() + (opt.rect.height() - fm.height()) / 2 + fm.ascent();
        int x = 2;
        const QList<QStringView> parts = QStringView(text).split(u'\t');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                const auto next = std::find_if(stops.begin(), stops.end(), [x](int s) { return s > x; });
                x = next != stops.end() ? *next : x + fm.horizontalAdvance(u' ');
            }
            const QString part = parts[i].toString();
            painter->drawText(QPoint(opt.rect.left() + x, baseline), part);
            x += fm.horizontalAdvance(part);
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(1, QFontMetrics(option.font).height() + 2);
    }
};

} // namespace

// ---- The program's state ----

QString frmOpenFile::programDir()
{
    return program().mainDir();
}

Result<yourData> frmOpenFile::settingsNow()
{
    return loadYourData(programDir());
}

QueueStore &frmOpenFile::unsentQueue()
{
    return programState().sendQueue.store();
}

// ---- Design ----

frmOpenFile::frmOpenFile() : Form(QStringLiteral("OpenFile"))
{
    setWindowTitle(QStringLiteral("Messages - Dorvane(tm)"));
    setWindowIcon(QIcon(frmImages::stored(QStringLiteral(":/resources/pictures/messageWindow.png"))));
    buildControls();
    buildMenus();
    wireFindPrintAndToolbar();
    connectViewCommands();
    connectFilingCommands();
    resize(590, 424);
    m_frameWait = new QTimer(this);
    m_frameWait->setInterval(25);
    connect(m_frameWait, &QTimer::timeout, this, [this] {
        takeFrame();
        if (m_pending && ++m_frameWaits >= 80) {
            m_pending.reset();
            m_frameWait->stop();
        }
    });
}

frmOpenFile::~frmOpenFile()
{
    // The list is destroyed with the window's children, after this object's own part: the last
    // signals of the list, its rows and its selection (the rows reset as they go) must not reach
    // a window that is half gone.
    if (lstMessages) {
        lstMessages->disconnect(this);
        lstMessages->model()->disconnect(this);
        lstMessages->selectionModel()->disconnect(this);
    }
}

void frmOpenFile::buildControls()
{
    menuBar = new QMenuBar(this);
    client = new QWidget(this);

    buildToolbar();
    const ImageToolbar::Band &band = imageToolbar->band();
    toolLine[1] = band.darkRule;
    toolLine[2] = band.lightRule;
    toolBar = band.strip;
    toolLine[0] = band.bottomRule;

    lblTotalMessages = new QLabel(QStringLiteral("Total Messages: 999"), toolBar);
    lblTotalMessages->setTextFormat(Qt::PlainText);
    lblTotalMessages->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTotalMessages->setGeometry(pixelsOfTwips(5450), pixelsOfTwips(labelTopTwips), 105, 17);

    cboType = new QComboBox(client);
    cboType->setGeometry(250, 4, 137, 21);
    connect(cboType, &QComboBox::activated, this, [this] { cboType_Click(); });

    brannockLogo = new PictureBox(client);
    brannockLogo->setPicture(frmImages::stored(QStringLiteral(":/resources/pictures/brannockLogo.png")));
    brannockLogo->move(477, 2);
    brannockLogoBig = new PictureBox(client);
    brannockLogoBig->setPicture(
        frmImages::stored(QStringLiteral(":/resources/pictures/brannockLogoBig.png")));
    brannockLogoBig->move(468, 2);
    brannockLogoBig->hide();

    auto header = [this](const char *caption, const char *tip, int left) {
        auto *b = new QPushButton(QString::fromLatin1(caption), client);
        b->setToolTip(QString::fromLatin1(tip));
        b->setGeometry(left, 28, 127, 17);
        return b;
    };
    cmdSubject = header("Subject / Message", "Sort by Subject", 0);
    cmdSenderName = header("Name", "Sort by Name", 128);
    cmdSenderAddress = header("Address", "Sort by Address", 256);
    cmdDateTime = header("Date / Time", "Sort by Date", 384);

    lstMessages = new QListWidget(client);
    lstMessages->setGeometry(0, 44, 591, 69);
    lstMessages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstMessages->setUniformItemSizes(true);
    lstMessages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstMessages->setTextElideMode(Qt::ElideNone);
    lstMessages->setItemDelegate(new TabStopDelegate(lstMessages));

    dragBar = new QLabel(client);
    dragBar->setPixmap(frmImages::stored(QStringLiteral(":/resources/pictures/dragGrip.png")));
    dragBar->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dragBar->setGeometry(0, 114, 590, 12);
    dragBar->setToolTip(QStringLiteral("Click and Drag"));

    txtMessage = new QTextEdit(client);
    txtMessage->setGeometry(0, 126, 590, 255);
    txtMessage->setReadOnly(true);
    txtMessage->setAcceptRichText(false);
}

void frmOpenFile::buildToolbar()
{
    imageToolbar = new ImageToolbar(client, 7);
    imageToolbar->addBand(513, 513, 513);
    imageToolbar->addFamily(ButtonFamily::but, butLefts, true);
    imageToolbar->addFamily(ButtonFamily::text, textLefts, true);
    imageToolbar->addFamily(ButtonFamily::tp, textLefts, true);
    static const char *const butTips[8] = {"",
                                           "New Message",
                                           "Open Message",
                                           "Reply To Message",
                                           "Forward Message",
                                           "Print Message",
                                           "Place in Folder",
                                           "Delete Message"};
    static const char *const wordTips[8] = {"",
                                            "New Message",
                                            "Open Message",
                                            "Reply to Message",
                                            "Forward Message",
                                            "Print Message",
                                            "File Message Into",
                                            "Delete Message"};
    const struct {
        ButtonFamily family;
        const char *rest, *over, *disable;
        const char *const *tips;
    } families[] = {{ButtonFamily::but, "but", "butOver", "butDisable", butTips},
                    {ButtonFamily::text, "text", "textOver", "textDisable", wordTips},
                    {ButtonFamily::tp, "tp", "tpOver", "tpDisable", wordTips}};
    const QString window = QStringLiteral("openFile");
    for (const auto &f : families)
        for (int i = 1; i <= 7; ++i) {
            const QString n = QString::number(i);
            imageToolbar->rest(f.family, i)
                ->setPicture(frmImages::toolbarPicture(window, QLatin1String(f.rest) + n));
            PictureBox *over = imageToolbar->hover(f.family, i);
            over->setPicture(frmImages::toolbarPicture(window, QLatin1String(f.over) + n));
            over->setToolTip(QString::fromLatin1(f.tips[i]));
            if (i >= 2) {
                PictureBox *disabled = imageToolbar->disabled(f.family, i);
                disabled->setPicture(frmImages::toolbarPicture(window, QLatin1String(f.disable) + n));
                // Only the "pictures only" family keeps its tip over a disabled button.
                if (f.family == ButtonFamily::but)
                    disabled->setToolTip(QString::fromLatin1(f.tips[i]));
            }
        }
    // Every release puts button 7 back at its rest place.
    imageToolbar->setStepAfterRestore([this](ButtonFamily f, int) {
        PictureBox *seven = imageToolbar->rest(f, 7);
        seven->move(f == ButtonFamily::but ? butLefts[6] : textLefts[6], seven->y());
    });
}

void frmOpenFile::buildMenus()
{
    auto item = [this](QMenu *menu, const char *caption, const QKeySequence &keys = QKeySequence()) {
        QAction *a = menu->addAction(QString::fromLatin1(caption));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    mnuFile = menuBar->addMenu(QStringLiteral("&File"));
    mnuNewMessage = item(mnuFile, "Create a New Message...", QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuOpenMessage = item(mnuFile, "Open Message...", QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuNewFolder = item(mnuFile, "Make a New Folder...");
    mnuRemoveFolder = item(mnuFile, "Remove Current Folder");
    mnuFile->addSeparator();
    mnuEmptyTrashFolder = item(mnuFile, "Empty Trash Folder");
    mnuPrint = item(mnuFile, "Print Message...", QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFile->addSeparator();
    mnuClose = item(mnuFile, "Close", QKeySequence(Qt::CTRL | Qt::Key_Q));

    mnuEdit = menuBar->addMenu(QStringLiteral("&Edit"));
    mnuCut = item(mnuEdit, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuCopy = item(mnuEdit, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuPaste = item(mnuEdit, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    for (QAction *a : {mnuCut, mnuCopy, mnuPaste})
        a->setVisible(false);
    mnuDeleteMessage = item(mnuEdit, "Delete Message", QKeySequence(Qt::Key_Delete));
    mnuSelectAll = item(mnuEdit, "Select All", QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuEdit->addSeparator();
    mnuSendDateTime = item(mnuEdit, "Send Date and Time");
    mnuSendDateTime->setEnabled(false);
    mnuFind = item(mnuEdit, "Find...", QKeySequence(Qt::CTRL | Qt::Key_F));

    mnuSort = menuBar->addMenu(QStringLiteral("&Sort"));
    mnuSortSubject = item(mnuSort, "by Subject");
    mnuSortName = item(mnuSort, "by Name");
    mnuSortAddress = item(mnuSort, "by Address");
    mnuSortDate = item(mnuSort, "by Date");
    mnuSort->addSeparator();
    mnuSortAscending = item(mnuSort, "Ascending");
    mnuSortDescending = item(mnuSort, "Descending");
    for (QAction *a :
         {mnuSortSubject, mnuSortName, mnuSortAddress, mnuSortDate, mnuSortAscending, mnuSortDescending})
        a->setCheckable(true);
    showSortTicks();

    mnuMessage = menuBar->addMenu(QStringLiteral("&Message"));
    mnuReplyTo = item(mnuMessage, "Reply To Message...");
    mnuForwardTo = item(mnuMessage, "Forward Message To...");
    mnuMessage->addSeparator();
    mnuFileMessage = mnuMessage->addMenu(QStringLiteral("File Message into"));
    mnuCopyMessage = mnuMessage->addMenu(QStringLiteral("Copy Message into"));
    static const char *const fixedSlots[4] = {"Received", "Sent", "Trash", "Unsent Messages"};
    for (int k = 0; k < 20; ++k) {
        const QString caption = k < 4 ? QString::fromLatin1(fixedSlots[k]) : QString::number(k);
        mnuFileMes[size_t(k)] = mnuFileMessage->addAction(caption);
        mnuCopyMes[size_t(k)] = mnuCopyMessage->addAction(caption);
        mnuFileMes[size_t(k)]->setVisible(k < 3);
        mnuCopyMes[size_t(k)]->setVisible(k < 3);
    }

    mnuHelp = menuBar->addMenu(QStringLiteral("&Help"));
    mnuDorvaneHelp = item(mnuHelp, "Dorvane Help...", QKeySequence(Qt::Key_F1));
    mnuAboutDorvane = item(mnuHelp, "About Dorvane...");
}

PictureBox *frmOpenFile::restPicture(ButtonFamily family, int i) const
{
    return imageToolbar->rest(family, i);
}
PictureBox *frmOpenFile::hoverPicture(ButtonFamily family, int i) const
{
    return imageToolbar->hover(family, i);
}
PictureBox *frmOpenFile::disabledPicture(ButtonFamily family, int i) const
{
    return i >= 2 ? imageToolbar->disabled(family, i) : nullptr;
}

// ---- Load and unload ----

void frmOpenFile::Form_Load()
{
    // 1. The settings the window keeps.
    const Result<yourData> settings = settingsNow();
    // Without a settings file there is no password to ask for.
    const std::optional<QString> passwordCode = settings ? settings->passwordCode : std::nullopt;
    deleteMode = settings ? settings->deleteMode : DeleteMode::KillMessage;
    toolbarStyle = settings ? settings->toolbarStyle : ToolbarStyle::Unset;
    // 2. Toolbar style, 3. old messages out of Trash, 4. the saved size and place.
    applyToolbarStyle();
    cleanTrash(settings ? settings->trashDays : 0);
    applySavedPlace();
    // 5. The password gate shows the window; 6. no button starts hovered.
    QPointer<frmOpenFile> self(this);
    askPassword(passwordCode);
    if (!self)
        return;
    std::fill(imageToolbar->hoverFlags.begin(), imageToolbar->hoverFlags.end(), false);
}

void frmOpenFile::applyToolbarStyle()
{
    const ButtonFamily f = family();
    imageToolbar->applyToolbarStyle(f);
    imageToolbar->setPolledFamily(f);
    if (f == ButtonFamily::but)
        return;
    cboType->move(373, cboType->y());
    if (f != ButtonFamily::tp)
        return;
    brannockLogo->hide();
    brannockLogoBig->show();
    imageToolbar->growBand(toolbarShift);
    cboType->move(cboType->x(), 10); // 5.5 pixels lower
    lblTotalMessages->move(lblTotalMessages->x(), pixelsOfTwips(labelTopTwips + 80));
    for (QWidget *w : std::initializer_list<QWidget *>{cmdSubject, cmdSenderName, cmdSenderAddress,
                                                       cmdDateTime, lstMessages, dragBar, txtMessage})
        w->move(w->x(), w->y() + toolbarShift);
    txtMessage->resize(txtMessage->width(), txtMessage->height() - toolbarShift);
}

void frmOpenFile::cleanTrash(int trashDays)
{
    if (trashDays <= 0)
        return;
    // Files last written before today 00:00 less the days go; one stamped at the limit stays.
    const QDateTime limit = QDateTime(dates::now().date(), QTime(0, 0)).addDays(-qint64(trashDays));
    QStringList old;
    QDirIterator it(messageList::folderPath(programDir(), messageList::trashEntry), {QStringLiteral("*.mes")},
                    QDir::Files | QDir::NoSymLinks | QDir::CaseSensitive);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().lastModified() < limit)
            old.append(it.filePath());
    }
    // A file that cannot be removed stays for the next clean-up.
    for (const QString &path : std::as_const(old))
        QFile::remove(path);
}

void frmOpenFile::applySavedPlace()
{
    // A place still being saved (this window closed a moment ago) is read once it is written.
    const PositionData p = positionFile::readPositionOn(
        programState().placeWork, programDir(), legacy::screenWidthTwips(), legacy::screenHeightTwips(),
        [](const QString &error) { frmMessageBox::Mes(error); });
    m_frame = knownFrame();
    // The place saved may lie off this screen (near its edge, or saved on a larger one): the
    // window opens wholly on the screen all the same, moved and, when it is larger, made smaller.
    const QRect saved(
        QPoint(pixelsOfTwips(p.managerLeft), pixelsOfTwips(p.managerTop)),
        QSize(std::max(0, pixelsOfTwips(p.managerWidth)), std::max(0, pixelsOfTwips(p.managerHeight))));
    const QRect outer = onItsScreen(saved);
    if (m_frame.isNull())
        m_pending = OuterPlace{outer.size(), outer.topLeft()};
    resize(outer.size() - QSize(m_frame.left() + m_frame.right(), m_frame.top() + m_frame.bottom()));
    move(outer.topLeft());
    // A hidden window gets no resize event yet: lay it out for the new size now.
    if (!isVisible())
        placeMenuAndClient();
}

void frmOpenFile::askPassword(const std::optional<QString> &passwordCode)
{
    switch (passwordGate(passwordCode, PasswordMode::ignoreCase)) {
    case GateResult::NoGate:
    case GateResult::Passed:
        show(); // the prompt stays loaded and hidden
        return;
    case GateResult::Refused:
        frmMessageBox::Mes(QStringLiteral("Incorrect Password!"));
        [[fallthrough]];
    case GateResult::Cancelled:
        if (frmPassword *prompt = Form::existingSingle<frmPassword>())
            prompt->unload(CloseReason::Code);
        return; // stays loaded and hidden
    }
}

void frmOpenFile::Form_Unload()
{
    if (isMinimized())
        return;
    // Saved on a thread of its own: the close does not wait for a slow disk.
    positionFile::saveOn(
        programState().placeWork,
        [mainDir = programDir(), height = outerHeight(), width = outerWidth(), top = outerTop(),
         left = outerLeft(), screenWidth = legacy::screenWidthTwips(),
         screenHeight = legacy::screenHeightTwips()] {
            return positionFile::saveManagerPlace(mainDir, height, width, top, left, screenWidth,
                                                  screenHeight);
        },
        [](const QString &error) { frmMessageBox::Mes(error); });
}

void frmOpenFile::reopen()
{
    if (frmOpenFile *manager = Form::existingSingle<frmOpenFile>(); manager && manager->isLoaded())
        manager->unload(CloseReason::Code);
    Form::single<frmOpenFile>()->load();
}

// ---- Outer size and frame ----

QRect frmOpenFile::onItsScreen(const QRect &outer) const
{
    // The screen that holds the place's centre, or the window's own when none does.
    QScreen *screen = QGuiApplication::screenAt(outer.center());
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return outer;
    const QRect area = screen->availableGeometry();
    QRect placed(outer.topLeft(), outer.size().boundedTo(area.size()));
    placed.moveTopLeft(Form::onScreen(placed, area));
    return placed;
}

QMargins frmOpenFile::realFrame() const
{
    const QRect outer = frameGeometry(), inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QMargins frmOpenFile::frameMargins() const
{
    const QMargins real = realFrame();
    return isVisible() && surroundsTheWindow(real) ? real : m_frame;
}

bool frmOpenFile::takeFrame()
{
    if (!isVisible())
        return false;
    const QMargins frame = realFrame();
    // No frame yet, or one the window manager is still building: ask again later.
    if (!surroundsTheWindow(frame))
        return false;
    knownFrame() = frame;
    m_frame = frame;
    if (m_pending) {
        const OuterPlace place = *m_pending;
        m_pending.reset();
        m_frameWait->stop();
        // Size and place together: a resize alone may put the window back where the window
        // system had not yet placed it.
        // The place was kept on the screen before; checked once more now that the frame is known.
        const QRect outer = onItsScreen(QRect(place.topLeft, place.size));
        setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()),
                          outer.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom())));
    }
    // The outer size sets the minimum size and places the total: a frame that differs from the
    // one the layout counted with, and that came without a resize of the window, lays it out.
    if (m_inResize || isMinimized() || frame == m_laidOutFrame)
        return false;
    placeMenuAndClient();
    Form_Resize();
    return true;
}

void frmOpenFile::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    takeFrame();
    // The window system tells its frame a little after the window appears (or never, without
    // a window manager): ask again for a while.
    if (m_pending && !m_frameWait->isActive()) {
        m_frameWaits = 0;
        m_frameWait->start();
    }
}

double frmOpenFile::outerHeight() const
{
    const QMargins m = frameMargins();
    return double(height() + m.top() + m.bottom()) * legacy::TwipsPerPixel;
}
double frmOpenFile::outerWidth() const
{
    const QMargins m = frameMargins();
    return double(width() + m.left() + m.right()) * legacy::TwipsPerPixel;
}
double frmOpenFile::outerTop() const
{
    return double(pos().y()) * legacy::TwipsPerPixel;
}
double frmOpenFile::outerLeft() const
{
    return double(pos().x()) * legacy::TwipsPerPixel;
}

int frmOpenFile::ScaleWidth() const
{
    return client->width();
}
int frmOpenFile::ScaleHeight() const
{
    return client->height();
}

void frmOpenFile::placeMenuAndClient()
{
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), menuHeight);
    client->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}

void frmOpenFile::resizeEvent(QResizeEvent *event)
{
    Form::resizeEvent(event);
    if (takeFrame())
        return; // laid out for the new size and frame
    placeMenuAndClient();
    Form_Resize();
}

void frmOpenFile::moveEvent(QMoveEvent *event)
{
    Form::moveEvent(event);
    takeFrame();
}

void frmOpenFile::changeEvent(QEvent *event)
{
    Form::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Minimising lays nothing out; coming back from it lists again. Other changes of state
    // change the size, which lays the window out by itself.
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    if (isMinimized() || (change->oldState() & Qt::WindowMinimized))
        Form_Resize();
}

// ---- Layout ----

void frmOpenFile::Form_Resize()
{
    if (m_inResize)
        return;
    m_inResize = true;
    QPointer<frmOpenFile> self(this);
    // 1. The list's focus row, selected again at the end.
    const int remembered = m_listed.focus();
    if (!isMinimized()) {
        // 3. Minimum size (a frame of the window system counts with the outer size).
        const QMargins m = frameMargins();
        m_laidOutFrame = m;
        const QSize frame(m.left() + m.right(), m.top() + m.bottom());
        int minWidthTwips = 8025, minHeightTwips = 4000;
        if (family() != ButtonFamily::but) {
            minHeightTwips = 4676;
            const bool wide = legacy::screenWidthTwips() > 9900;
            minWidthTwips = wide ? 9900 : 0;
            lblTotalMessages->setVisible(wide);
        }
        auto pixels = [](int twips) { return int(std::ceil(twips / double(legacy::TwipsPerPixel))); };
        setMinimumSize(std::max(0, pixels(minWidthTwips) - frame.width()),
                       std::max(0, pixels(minHeightTwips) - frame.height()));
        if (!isVisible())
            placeMenuAndClient();
        const int sw = ScaleWidth(), sh = ScaleHeight();

        // 4. The list at most 0.65 of the height; the bar and the view follow it.
        const float cap = 0.65f * float(sh);
        if (float(lstMessages->height()) > cap) {
            lstMessages->resize(lstMessages->width(), int(cap));
            dragBar->move(dragBar->x(), lstMessages->y() + lstMessages->height() + 1);
            txtMessage->move(txtMessage->x(), dragBar->y() + dragBar->height());
        }
        // 5. Widths and the view's height.
        txtMessage->resize(sw, std::max(0, sh - (dragBar->y() + dragBar->height())));
        dragBar->resize(sw, dragBar->height());
        lstMessages->resize(sw, lstMessages->height());
        toolBar->resize(sw, toolBar->height());
        for (QFrame *l : toolLine)
            l->resize(sw, l->height());
        // 6. The strip's right end; the total right of the folder selector.
        brannockLogo->move(sw - brannockLogo->width() - 2, brannockLogo->y());
        brannockLogoBig->move(sw - brannockLogoBig->width() - 2, brannockLogoBig->y());
        if (sw > 0) {
            const double twipsPerClientPixel = outerWidth() / sw;
            const double labelLeft = (cboType->x() + cboType->width()) * twipsPerClientPixel - 150;
            lblTotalMessages->move(pixelsOfTwips(labelLeft), lblTotalMessages->y());
        }
        // 7. A quarter of the width for each column header.
        const std::array<QPushButton *, 4> headers{cmdSubject, cmdSenderName, cmdSenderAddress, cmdDateTime};
        for (int k = 0; k < 4; ++k)
            headers[size_t(k)]->setGeometry(k * sw / 4, headers[size_t(k)]->y(), sw / 4,
                                            headers[size_t(k)]->height());
        // 8. The view wraps 25 pixels inside its width.
        txtMessage->setLineWrapMode(QTextEdit::FixedPixelWidth);
        txtMessage->setLineWrapColumnOrWidth(std::max(1, sw - 25));
        // 9. Tab stops at a sixth, a third and a half of the width in tab units, which are a
        // quarter of the list font's average character of 6 pixels: under the headers.
        const double fractions[3] = {0.1667, 0.3333, 0.5};
        auto *delegate = static_cast<TabStopDelegate *>(lstMessages->itemDelegate());
        for (size_t k = 0; k < 3; ++k) {
            tabStops[k] = int(std::nearbyint(sw * fractions[k]));
            delegate->stops[k] = int(std::lround(tabStops[k] * 1.5));
        }
        lstMessages->viewport()->update();
        // 10. The folder listed again for the new width (nothing while the selector is empty,
        // as during the loading).
        lstMessages->clear();
        if (cboType->currentIndex() >= 0) {
            if (cboType->currentText() == messageList::unsentEntry)
                MakeUnsentList();
            else
                MakeList();
        }
        if (!self)
            return;
    }
    // 11. The remembered row selected again (the nearest one when the list got shorter).
    if (m_listed.count() > 0)
        selectRow(std::clamp(remembered, 0, m_listed.count() - 1));
    if (self)
        m_inResize = false;
}

// ---- Activation: own name, address book, folders ----

void frmOpenFile::Form_Activate()
{
    // 1. A search result stands: keep it, once.
    if (txtFind == QLatin1String("find") && lstMessages->selectionModel()->hasSelection()) {
        txtFind.clear();
        return;
    }
    // 2. The folder shown, by position.
    const int remembered = std::max(0, cboType->currentIndex());
    // 3. Own name, 4. the address book.
    const Result<yourData> settings = settingsNow();
    ownName = settings ? settings->ownName : QString();
    ownAddress = settings ? settings->ownAddress : QString();
    employees = messageList::readAddressBook(programDir());
    // 5. The user-folder slots of both menus free again.
    for (size_t k = 4; k < 20; ++k)
        for (QAction *slot : {mnuFileMes[k], mnuCopyMes[k]}) {
            slot->setEnabled(true);
            slot->setVisible(false);
            slot->setText(QString::number(k));
        }
    // 6. The built-in folders, 7. up to sixteen user folders by name.
    const QSignalBlocker quiet(cboType);
    cboType->clear();
    cboType->addItems({messageList::receivedEntry, messageList::sentEntry, messageList::unsentEntry,
                       messageList::trashEntry});
    QStringList folders =
        QDir(messageList::folderPath(programDir(), messageList::receivedEntry))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    size_t slot = 4;
    for (const QString &name : std::as_const(folders)) {
        if (name == messageList::sentEntry || name == messageList::trashEntry)
            continue;
        if (slot > 19)
            break;
        cboType->addItem(name);
        for (QAction *a : {mnuFileMes[slot], mnuCopyMes[slot]}) {
            a->setText(name);
            a->setVisible(true);
        }
        ++slot;
    }
    // 8. The remembered folder again ("Received" when it is gone), shown anew.
    cboType->setCurrentIndex(remembered < cboType->count() ? remembered : 0);
    cboType_Click();
}

// ---- Folder switch ----

void frmOpenFile::cboType_Click()
{
    mnuSendDateTime->setEnabled(false);
    setListCommands(relistFolder());
    if (cboType->currentText() == messageList::unsentEntry)
        queueCommandsOff();
}

bool frmOpenFile::relistFolder()
{
    const QString entry = cboType->currentText();
    txtMessage->clear();
    setWindowTitle(entry + captionTail);
    lstMessages->clear();
    if (entry == messageList::unsentEntry)
        MakeUnsentList();
    else
        MakeList();
    const bool rows = m_listed.count() > 0;
    if (rows)
        selectRow(0);
    for (int k = 2; k <= 7; ++k) {
        if (rows)
            enableButton(k);
        else
            disableButton(k);
    }
    return rows;
}

void frmOpenFile::queueCommandsOff()
{
    // Nothing of the queue is filed, copied, forwarded, answered or opened.
    for (QAction *a : {mnuFileMessage->menuAction(), mnuCopyMessage->menuAction(), mnuForwardTo, mnuReplyTo,
                       mnuCut, mnuCopy, mnuPaste})
        a->setEnabled(false);
    for (int k : {3, 4, 6, 2})
        disableButton(k);
}

void frmOpenFile::setListCommands(bool available)
{
    for (QAction *a : {mnuReplyTo, mnuForwardTo, mnuFileMessage->menuAction(), mnuCopyMessage->menuAction(),
                       mnuPrint, mnuDeleteMessage, mnuSelectAll, mnuFind})
        a->setEnabled(available);
}

void frmOpenFile::selectRow(int row)
{
    m_listed.selectOnly(row);
    showSelection();
    lstMessages_Click();
}

void frmOpenFile::showSelection()
{
    const QAbstractItemModel *rows = lstMessages->model();
    QItemSelection selection;
    for (const MessageSelection::Range &r : m_listed.ranges())
        selection.select(rows->index(r.first, 0), rows->index(r.last, 0));
    const int focus = m_listed.focus();
    // The widget's own signals stay quiet: the caller runs the click handling when it wants it.
    const QSignalBlocker quiet(lstMessages);
    QItemSelectionModel *shown = lstMessages->selectionModel();
    if (focus >= 0)
        shown->setCurrentIndex(rows->index(focus, 0), QItemSelectionModel::NoUpdate);
    shown->select(selection, QItemSelectionModel::ClearAndSelect);
}

void frmOpenFile::takeListSelection()
{
    std::vector<MessageSelection::Range> ranges;
    for (const QItemSelectionRange &r : lstMessages->selectionModel()->selection())
        ranges.push_back({r.top(), r.bottom()});
    m_listed.select(ranges, lstMessages->currentRow());
}

// ---- Listing ----

void frmOpenFile::MakeList()
{
    showRows(messageList::readFolderRows(messageList::folderPath(programDir(), cboType->currentText()),
                                         employees));
}

void frmOpenFile::MakeUnsentList()
{
    // A queue that cannot be read lists no rows, and the view says why; the file stays as it is.
    const Result<queueFile::QueueContent> queue = unsentQueue().read();
    showRows(messageList::queueRows(queue ? queue->entries : QList<queueFile::queueEntry>(), employees));
    if (!queue)
        txtMessage->setPlainText(messageList::unsentUnlisted(queue.error()));
}

void frmOpenFile::showRows(std::vector<messageList::Row> rows)
{
    // Texts wider than their column are cut, by the window's font.
    const QFontMetrics metrics(font());
    const int widest = metrics.maxWidth();
    const messageList::HeaderWidths headers{cmdSubject->width(), cmdSenderName->width(),
                                            cmdSenderAddress->width()};
    const int narrowest = std::min({headers.subject, headers.names, headers.addresses}) - 5;
    messageList::truncateRows(
        rows,
        [&metrics, widest, narrowest](const QString &text) {
            // A text that fits even in the widest characters needs no measuring.
            return text.size() * widest <= narrowest ? 0 : metrics.horizontalAdvance(text);
        },
        headers, ScaleWidth());
    lblTotalMessages->setText(QStringLiteral("Total Messages: ") + QString::number(rows.size()));

    // In the list's order, nothing selected yet.
    m_listed.setRows(std::move(rows));
    QStringList lines;
    lines.reserve(qsizetype(m_listed.count()));
    for (const messageList::Row &r : m_listed.rows())
        lines.append(messageList::listLine(r));
    lstMessages->addItems(lines);
    if (m_listed.count() == 0)
        emptyListState();
}

void frmOpenFile::emptyListState()
{
    for (int k = 2; k <= 7; ++k)
        disableButton(k);
    for (QAction *a : {mnuOpenMessage, mnuReplyTo, mnuForwardTo, mnuFileMessage->menuAction(),
                       mnuCopyMessage->menuAction(), mnuPrint, mnuCut, mnuCopy, mnuPaste, mnuDeleteMessage,
                       mnuSelectAll, mnuFind})
        a->setEnabled(false);
}

// ---- Toolbar ----

void frmOpenFile::enableButton(int k)
{
    if (k >= 2 && k <= 7)
        imageToolbar->enableButton(family(), k);
}

void frmOpenFile::disableButton(int k)
{
    if (k >= 2 && k <= 7)
        imageToolbar->disableButton(family(), k);
}
