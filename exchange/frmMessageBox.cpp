#include "exchange/frmMessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

frmMessageBox::frmMessageBox()
{
    setWindowTitle(QStringLiteral("Error"));

    auto *icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    lblMessage = new QLabel(QStringLiteral("Message"), this);
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(true);
    lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblMessage->setMinimumWidth(260);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setDefault(true);
    cmdOk->setAutoDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &frmMessageBox::cmdOk_Click);

    auto *text = new QHBoxLayout;
    text->addWidget(icon);
    text->addWidget(lblMessage, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(text);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmMessageBox::Form_Load()
{
    // Above every other window until it is closed; no owner, so it outlives its caller.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void frmMessageBox::cmdOk_Click() { unload(CloseReason::Code); }

void frmMessageBox::Mes(const QString &text)
{
    // The window the notice belongs to: the one the user is working in when it comes.
    QWidget *owner = QApplication::activeWindow();
    frmMessageBox *box = Form::single<frmMessageBox>();
    if (owner == box)
        owner = nullptr;
    const bool opening = !box->isVisible();
    box->load();
    box->lblMessage->setText(text);
    if (opening)
        box->placeOver(owner);
    box->show();
    box->cmdOk->setFocus();
}

void frmMessageBox::placeOver(QWidget *owner)
{
    adjustSize();
    // Centred over the owner's frame, or over the screen when there is none; the box's own
    // frame is taken to be as wide as the owner's.
    QRect area;
    QSize frame = size();
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
        frame += owner->frameGeometry().size() - owner->size();
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid())
        move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

QString frmMessageBox::shownText()
{
    frmMessageBox *box = Form::existingSingle<frmMessageBox>();
    if (!box || !box->isLoaded() || !box->isVisible())
        return QString();
    return box->lblMessage->text();
}
