#include "platform/frmMessageBox.h"

#include "platform/DialogKeys.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace
{
// The widest a line of the text runs before it wraps.
constexpr int widestLine = 420;

// The text with a break opportunity (an invisible zero-width space) between the characters of
// every word wider than width, so that the word wrap can break it anywhere.
QString breakableText(const QString &text, const QFontMetrics &metrics, int width)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString out;
    qsizetype done = 0;
    for (auto words = word.globalMatch(text); words.hasNext();) {
        const QRegularExpressionMatch found = words.next();
        out += text.mid(done, found.capturedStart() - done);
        done = found.capturedEnd();
        const QString w = found.captured();
        if (metrics.horizontalAdvance(w) <= width) {
            out += w;
            continue;
        }
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, w);
        qsizetype from = 0;
        for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
            out += w.mid(from, to - from);
            if (to < w.size())
                out += QChar(0x200B);
            from = to;
        }
    }
    out += text.mid(done);
    return out;
}

// The screen a window lies on (the primary screen for nullptr).
QScreen *screenOf(const QWidget *window)
{
    if (window) {
        if (QScreen *screen = QGuiApplication::screenAt(window->frameGeometry().center()))
            return screen;
        if (window->screen())
            return window->screen();
    }
    return QGuiApplication::primaryScreen();
}
} // namespace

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

    DialogKeys::install(this, cmdOk);
}

void frmMessageBox::Form_Load()
{
    // Above every other window until it is closed; no owner, so it outlives its caller.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void frmMessageBox::cmdOk_Click()
{
    unload(CloseReason::Code);
}

void frmMessageBox::Mes(const QString &text)
{
    // The window the notice belongs to: the one the user is working in when it comes.
    QWidget *owner = QApplication::activeWindow();
    frmMessageBox *box = Form::single<frmMessageBox>();
    if (owner == box)
        owner = nullptr;
    const bool opening = !box->isVisible();
    box->load();
    box->setText(text, opening ? owner : box);
    if (opening)
        box->placeOver(owner);
    else
        box->keepOnScreen(); // a longer text may have made it larger
    box->show();
    box->cmdOk->setFocus();
}

void frmMessageBox::setText(const QString &text, QWidget *near)
{
    m_text = text;
    // The room beside the text: the icon, the margins and the window manager's frame (taken to
    // be as wide as near's).
    adjustSize();
    int beside = width() - lblMessage->width();
    if (near && near->isVisible())
        beside += near->frameGeometry().width() - near->width();
    const QScreen *screen = screenOf(near);
    const int screenWidth = screen ? screen->availableGeometry().width() : widestLine;
    const int lineWidth = qMax(lblMessage->minimumWidth(), qMin(widestLine, screenWidth - beside));
    lblMessage->setMaximumWidth(lineWidth);
    lblMessage->setText(breakableText(text, lblMessage->fontMetrics(), lineWidth));
    adjustSize();
}

void frmMessageBox::placeOver(QWidget *owner)
{
    // Centred over the owner's frame, or over the screen when there is none; the box's own
    // frame is taken to be as wide as the owner's.
    QRect area;
    QSize frame = size();
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
        frame += owner->frameGeometry().size() - owner->size();
    } else if (QScreen *screen = screenOf(nullptr)) {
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
    return box->m_text;
}
