// The settings window: its controls, their design state and the wiring of their rules.
#include "settings/frmSettings.h"

#include "platform/DialogKeys.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

const QString frmSettings::passwordPlaceholder =
    QStringLiteral("\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u000e");

namespace
{
// A swatch's inside, drawn in its colour.
void paintSwatch(QLabel *swatch, qint32 value)
{
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, legacy::colorFromLegacy(value));
    swatch->setPalette(pal);
}

QString groupCaption(int k)
{
    static const char *const names[] = {"One", "Two",   "Three", "Four", "Five",
                                        "Six", "Seven", "Eight", "Nine", "Ten"};
    return QString::fromLatin1(names[k - 1]);
}
quint64 settingsWindowsMade = 0;
} // namespace

frmSettings::frmSettings() : Form(QStringLiteral("Settings"))
{
    ++settingsWindowsMade;
    winsock = new SocketControl(9001, this);
    buildWindow();
    connectRules();
}

frmSettings::~frmSettings() = default;

quint64 frmSettings::windowsMade()
{
    return settingsWindowsMade;
}

void frmSettings::buildWindow()
{
    setWindowTitle(QStringLiteral("Dorvane Settings"));

    tabs = new QTabWidget(this);
    tabs->addTab(buildAddressPage(), QStringLiteral("Address"));
    tabs->addTab(buildSoundsPage(), QStringLiteral("Sounds"));
    tabs->addTab(buildColorsPage(), QStringLiteral("Colors"));
    tabs->addTab(buildDisplayPage(), QStringLiteral("Display"));
    tabs->addTab(buildGroupsPage(), QStringLiteral("Groups"));
    tabs->addTab(buildUsersPage(), QStringLiteral("Users"));
    tabs->addTab(buildGeneralPage(), QStringLiteral("General"));
    tabs->setUsesScrollButtons(false);
    tabs->setCurrentIndex(PageAddress);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOk->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    cmdOk->setMinimumWidth(80);
    cmdCancel->setMinimumWidth(80);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);
    resize(560, 440);
    DialogKeys::install(this, cmdCancel);
    // The window shows on "Address" with the caret in the name.
    txtYourName->setFocus();
}

// Four borderless, centred octet boxes on a white field with three dots, so that together
// they look like one address box.
QFrame *frmSettings::buildAddressField(std::array<QLineEdit *, 5> &boxes)
{
    auto *field = new QFrame;
    field->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    field->setAutoFillBackground(true);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Window, Qt::white);
    field->setPalette(pal);
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(0);
    for (int k = 1; k <= 4; ++k) {
        if (k > 1) {
            auto *dot = new QLabel(QStringLiteral("."));
            dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            row->addWidget(dot);
        }
        auto *box = new QLineEdit;
        box->setFrame(false);
        box->setAlignment(Qt::AlignCenter);
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        QPalette boxPal = box->palette();
        boxPal.setColor(QPalette::Active, QPalette::Base, Qt::white);
        boxPal.setColor(QPalette::Inactive, QPalette::Base, Qt::white);
        box->setPalette(boxPal);
        boxes[k] = box;
        row->addWidget(box);
    }
    field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return field;
}

QWidget *frmSettings::buildAddressPage()
{
    auto *page = new QWidget;
    auto *frame = new QGroupBox(QStringLiteral("Your Computer"));
    auto *grid = new QGridLayout(frame);
    txtYourName = new QLineEdit;
    txtYourName->setFixedWidth(240); // the name may fill the box, no more
    grid->addWidget(new QLabel(QStringLiteral("Your Name:")), 0, 0);
    grid->addWidget(txtYourName, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("IP Address:")), 1, 0);
    grid->addWidget(buildAddressField(yourIP), 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    layout->addStretch();
    setTabOrder(txtYourName, yourIP[1]);
    for (int k = 1; k < 4; ++k)
        setTabOrder(yourIP[k], yourIP[k + 1]);
    return page;
}

QWidget *frmSettings::buildSoundsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto soundFrame = [&](QCheckBox *&check, const QString &caption, QPushButton *&test, QPushButton *&browse,
                          QLineEdit *&path) {
        auto *frame = new QGroupBox;
        auto *grid = new QGridLayout(frame);
        check = new QCheckBox(caption);
        test = new QPushButton(QStringLiteral("Test Sound"));
        browse = new QPushButton(QStringLiteral("Browse"));
        path = new QLineEdit;
        test->setAutoDefault(false);
        browse->setAutoDefault(false);
        grid->addWidget(check, 0, 0, 1, 3);
        grid->addWidget(path, 1, 0);
        grid->addWidget(test, 1, 1);
        grid->addWidget(browse, 1, 2);
        grid->setColumnStretch(0, 1);
        path->setEnabled(false);
        layout->addWidget(frame);
    };
    soundFrame(chkPlaySound, QStringLiteral("play sound when you receive a \"Regular\" message"),
               cmdTestSound, cmdBrowse, txtSoundFile);
    soundFrame(chkPlayUrgent, QStringLiteral("play sound when you receive an \"Urgent\" message"),
               cmdTestUrgentSound, cmdBrowseUrgent, txtUrgentSound);
    layout->addStretch();
    return page;
}

QWidget *frmSettings::buildColorsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Click on a color to change it")));
    auto *frame = new QGroupBox(QStringLiteral("Message Colors"));
    auto *grid = new QGridLayout(frame);
    const QString captions[4] = {
        QStringLiteral("\"Regular\" message color:"), QStringLiteral("\"Regular\" message text color:"),
        QStringLiteral("\"Urgent\" message color:"), QStringLiteral("\"Urgent\" message text color:")};
    for (int i = 0; i < 4; ++i) {
        auto *swatch = new QLabel;
        swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
        swatch->setLineWidth(1);
        swatch->setAutoFillBackground(true);
        swatch->setFixedSize(40, 20);
        swatch->setCursor(Qt::PointingHandCursor);
        color[i] = swatch;
        grid->addWidget(new QLabel(captions[i]), i, 0);
        grid->addWidget(swatch, i, 1);
    }
    grid->setColumnStretch(2, 1);
    layout->addWidget(frame);
    cmdSetDefaults = new QPushButton(QStringLiteral("Reset Default Colors"));
    cmdSetDefaults->setAutoDefault(false);
    layout->addWidget(cmdSetDefaults, 0, Qt::AlignLeft);
    layout->addWidget(new QLabel(QStringLiteral("* Colors are best viewed in 32-bit True Color.")));
    layout->addStretch();
    setColorValue(0, 14201087);
    setColorValue(1, legacy::systemColorNumber(legacy::WindowText));
    setColorValue(2, 255);
    setColorValue(3, 16777215);
    return page;
}

QWidget *frmSettings::buildDisplayPage()
{
    auto *page = new QWidget;
    auto *frame = new QGroupBox(QStringLiteral("Message Display on Arrival"));
    auto *box = new QVBoxLayout(frame);
    optPopUp = new QRadioButton(QStringLiteral("messages pop up on screen as soon as received"));
    optMin = new QRadioButton(QStringLiteral("messages are minimized on taskbar when received"));
    optBox = new QRadioButton(QStringLiteral("counter box appears when message is received"));
    optFolder = new QRadioButton(QStringLiteral("messages go directly into 'Received' folder and counter"));
    auto *group = new QButtonGroup(page);
    for (QRadioButton *opt : {optPopUp, optMin, optBox, optFolder}) {
        group->addButton(opt);
        box->addWidget(opt);
    }
    auto *folderMore = new QLabel(QStringLiteral("box appears. Ideal for long periods away from desk."));
    const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                       style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
    folderMore->setContentsMargins(indent, 0, 0, 0);
    box->addWidget(folderMore);
    box->addSpacing(8);
    chkPassword = new QCheckBox(QStringLiteral("messages and settings are password protected"));
    box->addWidget(chkPassword);
    auto *grid = new QGridLayout;
    const QString captions[2] = {QStringLiteral("password:"), QStringLiteral("confirm password:")};
    for (int i = 0; i < 2; ++i) {
        lblPassword[i] = new QLabel(captions[i]);
        txtPassword[i] = new QLineEdit;
        txtPassword[i]->setEchoMode(QLineEdit::Password);
        txtPassword[i]->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
        txtPassword[i]->setMaximumWidth(200);
        grid->addWidget(lblPassword[i], i, 0);
        grid->addWidget(txtPassword[i], i, 1);
    }
    grid->setColumnMinimumWidth(0, indent);
    grid->setColumnStretch(2, 1);
    grid->setContentsMargins(indent, 0, 0, 0);
    box->addLayout(grid);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    layout->addStretch();

    optPopUp->setChecked(true);
    chkPassword->setEnabled(false);
    for (int i = 0; i < 2; ++i) {
        txtPassword[i]->setEnabled(false);
        greyBox(txtPassword[i], true);
        lblPassword[i]->setEnabled(false);
        greyLabel(lblPassword[i], true);
    }
    return page;
}

QWidget *frmSettings::buildGroupsPage()
{
    auto *page = new QWidget;
    auto *frame = new QGroupBox(QStringLiteral("User Groups"));
    auto *grid = new QGridLayout(frame);
    for (int k = 1; k <= 10; ++k) {
        const int row = (k - 1) % 5;
        const int column = k <= 5 ? 0 : 2;
        auto *label = new QLabel(QStringLiteral("%1:").arg(k));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        txtGroup[k] = new QLineEdit;
        grid->addWidget(label, row, column);
        grid->addWidget(txtGroup[k], row, column + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (int k = 1; k < 10; ++k)
        setTabOrder(txtGroup[k], txtGroup[k + 1]);
    cmdViewGroups = new QPushButton(QStringLiteral("View All Groups"));
    cmdViewGroups->setAutoDefault(false);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    layout->addWidget(cmdViewGroups, 0, Qt::AlignLeft);
    layout->addWidget(
        new QLabel(QStringLiteral("* Group users together to easily send out multiple messages.")));
    layout->addStretch();

    setGroupBoxOpen(1, true);
    for (int k = 2; k <= 10; ++k)
        setGroupBoxOpen(k, false);
    return page;
}

QWidget *frmSettings::buildUsersPage()
{
    auto *page = new QWidget;
    lstEmployees = new QListWidget;
    lstEmployees->setSelectionMode(QAbstractItemView::SingleSelection);
    lstEmployees->setSortingEnabled(false);
    lstEmployees->setMinimumWidth(150);

    auto *entry = new QGroupBox(QStringLiteral("Users"));
    auto *entryGrid = new QGridLayout(entry);
    txtName = new QLineEdit;
    entryGrid->addWidget(new QLabel(QStringLiteral("Name:")), 0, 0);
    entryGrid->addWidget(txtName, 0, 1);
    entryGrid->addWidget(new QLabel(QStringLiteral("IP:")), 1, 0);
    entryGrid->addWidget(buildAddressField(ip), 1, 1, Qt::AlignLeft);
    entryGrid->setColumnStretch(1, 1);

    auto *groups = new QGroupBox(QStringLiteral("User Groups"));
    auto *groupGrid = new QGridLayout(groups);
    for (int k = 1; k <= 10; ++k) {
        chkGroup[k] = new QCheckBox(groupCaption(k));
        QSizePolicy policy = chkGroup[k]->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        chkGroup[k]->setSizePolicy(policy);
        chkGroup[k]->setEnabled(false);
        chkGroup[k]->setVisible(false);
        groupGrid->addWidget(chkGroup[k], (k - 1) % 5, k <= 5 ? 0 : 1);
    }

    cmdNew = new QPushButton(QStringLiteral("New"));
    cmdAdd = new QPushButton(QStringLiteral("Add"));
    cmdCancelNew = new QPushButton(QStringLiteral("Cancel"));
    cmdDelete = new QPushButton(QStringLiteral("Delete"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdNew, cmdAdd, cmdCancelNew, cmdDelete}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto *right = new QVBoxLayout;
    right->addWidget(entry);
    right->addWidget(groups);
    right->addLayout(buttons);
    right->addStretch();
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(lstEmployees, 2);
    layout->addLayout(right, 3);

    setTabOrder(txtName, ip[1]);
    for (int k = 1; k < 4; ++k)
        setTabOrder(ip[k], ip[k + 1]);

    txtName->setEnabled(false);
    for (int k = 1; k <= 4; ++k)
        ip[k]->setEnabled(false);
    cmdAdd->setEnabled(false);
    cmdCancelNew->setEnabled(false);
    cmdDelete->setEnabled(false);
    return page;
}

QWidget *frmSettings::buildGeneralPage()
{
    auto *page = new QWidget;
    auto *preferences = new QGroupBox(QStringLiteral("Preferences"));
    auto *pref = new QVBoxLayout(preferences);
    chkDelete = new QCheckBox(QStringLiteral("deleted messages go into trash folder for future retrieval"));
    chkAutoAdd =
        new QCheckBox(QStringLiteral("automatically add sender to your list of users if not in it already"));
    optUpdateNames = new QRadioButton(QStringLiteral("update user names"));
    optLockNames = new QRadioButton(QStringLiteral("lock user names"));
    auto *nameGroup = new QButtonGroup(page);
    nameGroup->addButton(optUpdateNames);
    nameGroup->addButton(optLockNames);
    auto *names = new QHBoxLayout;
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    names->setContentsMargins(indent, 0, 0, 0);
    names->addWidget(optUpdateNames);
    names->addWidget(optLockNames);
    names->addStretch();
    chkSaveSent = new QCheckBox(QStringLiteral("save copy of sent messages in the 'Sent' folder"));
    chkRemoveMes = new QCheckBox(QStringLiteral("remove messages in trash folder older than"));
    txtDays = new QLineEdit(QStringLiteral("3"));
    txtDays->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtDays->setFixedWidth(txtDays->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 10);

    upDown = new QWidget;
    auto *arrows = new QVBoxLayout(upDown);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    upDownUp = new QToolButton;
    upDownDown = new QToolButton;
    upDownUp->setArrowType(Qt::UpArrow);
    upDownDown->setArrowType(Qt::DownArrow);
    const int arrowHeight = qMax(8, txtDays->sizeHint().height() / 2);
    for (QToolButton *b : {upDownUp, upDownDown}) {
        b->setFixedSize(16, arrowHeight);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        arrows->addWidget(b);
    }
    auto *days = new QHBoxLayout;
    days->setSpacing(2);
    days->addWidget(chkRemoveMes);
    days->addWidget(txtDays);
    days->addWidget(upDown);
    days->addWidget(new QLabel(QStringLiteral("days")));
    days->addStretch();
    pref->addWidget(chkDelete);
    pref->addWidget(chkAutoAdd);
    pref->addLayout(names);
    pref->addWidget(chkSaveSent);
    pref->addLayout(days);

    auto *toolbar = new QGroupBox(QStringLiteral("Show toolbar as"));
    auto *tool = new QVBoxLayout(toolbar);
    auto *toolGroup = new QButtonGroup(page);
    const QString styles[3] = {QStringLiteral("pictures and text"), QStringLiteral("pictures only"),
                               QStringLiteral("text only")};
    for (int i = 0; i < 3; ++i) {
        optToolbar[i] = new QRadioButton(styles[i]);
        toolGroup->addButton(optToolbar[i]);
        tool->addWidget(optToolbar[i]);
    }
    auto *network = new QGroupBox(QStringLiteral("Network"));
    auto *net = new QVBoxLayout(network);
    cmdSearchNetwork = new QPushButton(QStringLiteral("Search Network For Users"));
    cmdSearchNetwork->setAutoDefault(false);
    net->addWidget(cmdSearchNetwork, 0, Qt::AlignLeft);

    auto *lower = new QHBoxLayout;
    lower->addWidget(toolbar, 1);
    lower->addWidget(network, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(preferences);
    layout->addLayout(lower);
    layout->addStretch();

    chkDelete->setChecked(true);
    chkAutoAdd->setChecked(true);
    optUpdateNames->setChecked(true);
    chkSaveSent->setChecked(true);
    chkRemoveMes->setChecked(true);
    optToolbar[0]->setChecked(true);
    return page;
}

QString frmSettings::checkCaption(const QString &name)
{
    return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void frmSettings::setColorValue(int index, qint32 value)
{
    m_colors[index] = value;
    paintSwatch(color[index], value);
}

void frmSettings::greyBox(QLineEdit *box, bool greyed)
{
    QPalette pal = box->palette();
    const QColor background = legacy::systemColor(greyed ? legacy::ScrollBars : legacy::WindowBackground);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, background);
    box->setPalette(pal);
}

void frmSettings::greyLabel(QLabel *label, bool greyed)
{
    QPalette pal = label->palette();
    const QColor text = legacy::systemColor(greyed ? legacy::GrayText : legacy::ButtonText);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, text);
    label->setPalette(pal);
}

// Box k of the "Groups" page: open (enabled, window background) or shut (disabled, the
// background of inactive window borders).
void frmSettings::setGroupBoxOpen(int k, bool open)
{
    QLineEdit *box = txtGroup[k];
    box->setEnabled(open);
    QPalette pal = box->palette();
    const QColor background = open ? legacy::systemColor(legacy::WindowBackground)
                                   : QApplication::palette().color(QPalette::Window);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, background);
    box->setPalette(pal);
}

void frmSettings::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

void frmSettings::connectRules()
{
    connect(cmdOk, &QPushButton::clicked, this, &frmSettings::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSettings::cmdCancel_Click);
    connect(cmdSearchNetwork, &QPushButton::clicked, this, &frmSettings::cmdSearchNetwork_Click);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int) {
        const int previous = m_currentTab;
        m_currentTab = tabs->currentIndex();
        tabs_Click(previous);
    });

    // Address
    watch(txtYourName);
    connect(txtYourName, &QLineEdit::textChanged, this, [this] {
        // Pasted text reaches the box without the key filter: a comma never stays in the name.
        const QString text = txtYourName->text();
        if (text.contains(QLatin1Char(',')))
            txtYourName->setText(QString(text).remove(QLatin1Char(',')));
    });
    for (int k = 1; k <= 4; ++k) {
        watch(yourIP[k]);
        connect(yourIP[k], &QLineEdit::textChanged, this, [this, k] { yourIP_Change(k); });
    }

    // Sounds
    connect(chkPlaySound, &QCheckBox::toggled, this, &frmSettings::chkPlaySound_Click);
    connect(chkPlayUrgent, &QCheckBox::toggled, this, &frmSettings::chkPlayUrgent_Click);
    connect(txtSoundFile, &QLineEdit::textChanged, this, &frmSettings::txtSoundFile_Change);
    connect(txtUrgentSound, &QLineEdit::textChanged, this, &frmSettings::txtUrgentSound_Change);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmSettings::cmdBrowse_Click);
    connect(cmdBrowseUrgent, &QPushButton::clicked, this, &frmSettings::cmdBrowseUrgent_Click);
    connect(cmdTestSound, &QPushButton::clicked, this, &frmSettings::cmdTestSound_Click);
    connect(cmdTestUrgentSound, &QPushButton::clicked, this, &frmSettings::cmdTestUrgentSound_Click);

    // Colors
    for (QLabel *swatch : color)
        watch(swatch);
    connect(cmdSetDefaults, &QPushButton::clicked, this, &frmSettings::cmdSetDefaults_Click);

    // Display
    connect(chkPassword, &QCheckBox::toggled, this, &frmSettings::chkPassword_Click);
    for (int i = 0; i < 2; ++i) {
        watch(txtPassword[i]);
        connect(txtPassword[i], &QLineEdit::textChanged, this, [this, i] { txtPassword_Change(i); });
    }
    connect(optPopUp, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optPopUp_Click();
    });
    connect(optMin, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optMin_Click();
    });
    connect(optBox, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optBox_Click();
    });
    connect(optFolder, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optFolder_Click();
    });

    // Groups
    for (int k = 1; k <= 10; ++k) {
        watch(txtGroup[k]);
        connect(txtGroup[k], &QLineEdit::textChanged, this, [this, k] { txtGroup_Change(k); });
    }
    connect(cmdViewGroups, &QPushButton::clicked, this, &frmSettings::cmdViewGroups_Click);

    // Users
    connect(lstEmployees, &QListWidget::itemSelectionChanged, this, &frmSettings::lstEmployees_Click);
    connect(lstEmployees, &QListWidget::itemClicked, this, &frmSettings::lstEmployees_Click);
    watch(txtName);
    connect(txtName, &QLineEdit::textChanged, this, &frmSettings::txtName_Change);
    for (int k = 1; k <= 4; ++k) {
        watch(ip[k]);
        connect(ip[k], &QLineEdit::textChanged, this, [this, k] { ip_Change(k); });
    }
    for (int k = 1; k <= 10; ++k)
        connect(chkGroup[k], &QCheckBox::toggled, this, [this, k] { chkGroup_Click(k); });
    connect(cmdNew, &QPushButton::clicked, this, &frmSettings::cmdNew_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmSettings::cmdAdd_Click);
    connect(cmdCancelNew, &QPushButton::clicked, this, &frmSettings::cmdCancelNew_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSettings::cmdDelete_Click);

    // General
    connect(chkAutoAdd, &QCheckBox::toggled, this, &frmSettings::chkAutoAdd_Click);
    connect(chkRemoveMes, &QCheckBox::toggled, this, &frmSettings::chkRemoveMes_Click);
    watch(txtDays);
    connect(txtDays, &QLineEdit::textChanged, this, [this] {
        // Pasted text reaches the box without the key filter: only digits stay.
        const QString text = txtDays->text();
        QString digits;
        for (QChar c : text)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits.append(c);
        if (digits != text)
            txtDays->setText(digits);
    });
    connect(upDownUp, &QToolButton::clicked, this, &frmSettings::upDown_UpClick);
    connect(upDownDown, &QToolButton::clicked, this, &frmSettings::upDown_DownClick);
}

// Key filters, focus arrival and departure, and clicks on the colour swatches.
bool frmSettings::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Tab, Shift+Tab, Enter and Esc move the focus or press a button: no key filter sees them.
        if (DialogKeys::isNavigationKey(keyEvent->key()))
            break;
        // "." in an address box goes on to the next box, as in one address field.
        if (keyEvent->text() == QLatin1String(".")) {
            for (auto *boxes : {&yourIP, &ip})
                for (int k = 1; k <= 4; ++k)
                    if (watched == (*boxes)[k]) {
                        addressBoxDot(*boxes, k);
                        return true;
                    }
        }
        int key = 0;
        if (keyEvent->key() == Qt::Key_Backspace)
            key = 8;
        else if (keyEvent->text().size() == 1)
            key = keyEvent->text().at(0).unicode();
        else
            break; // no character: keys such as the arrows never reach a key filter
        const int typed = key;
        if (watched == txtDays)
            txtDays_KeyPress(key);
        else if (watched == txtYourName)
            txtYourName_KeyPress(key);
        else if (watched == txtName)
            txtName_KeyPress(key);
        for (int k = 1; k <= 4; ++k)
            if (watched == ip[k])
                ip_KeyPress(k, key);
        for (int k = 1; k <= 10; ++k)
            if (watched == txtGroup[k])
                txtGroup_KeyPress(k, key);
        if (key == 0 && typed != 0)
            return true; // refused: nothing is typed
        break;
    }
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        for (int k = 1; k <= 4; ++k) {
            auto select = [this, reason](QLineEdit *box, auto handler) {
                handler();
                // A click that brought the focus would set the cursor afterwards.
                if (reason == Qt::MouseFocusReason)
                    QTimer::singleShot(0, box, handler);
            };
            if (watched == yourIP[k])
                select(yourIP[k], [this, k] { yourIP_GotFocus(k); });
            if (watched == ip[k])
                select(ip[k], [this, k] { ip_GotFocus(k); });
        }
        break;
    }
    case QEvent::FocusOut: {
        // Leaving the box for another control of this window; switching to another window or
        // closing this one is no loss of focus.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || isUnloading() ||
            !isVisible())
            break;
        if (watched == txtDays)
            txtDays_LostFocus();
        else if (watched == txtPassword[1])
            txtPassword_LostFocus(1);
        else if (watched == txtPassword[0])
            txtPassword_LostFocus(0);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            for (int i = 0; i < 4; ++i)
                if (watched == color[i]) {
                    color_Click(i);
                    return true;
                }
        }
        break;
    default:
        break;
    }
    return Form::eventFilter(watched, event);
}
