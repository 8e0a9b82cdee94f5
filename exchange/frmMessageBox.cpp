#include "exchange/frmMessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
    frmMessageBox *box = Form::single<frmMessageBox>();
    box->show();
    box->lblMessage->setText(text);
    box->cmdOk->setFocus();
}

QString frmMessageBox::shownText()
{
    frmMessageBox *box = Form::existingSingle<frmMessageBox>();
    if (!box || !box->isLoaded() || !box->isVisible())
        return QString();
    return box->lblMessage->text();
}
