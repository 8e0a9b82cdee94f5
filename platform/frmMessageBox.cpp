#include "platform/frmMessageBox.h"

#include "platform/DialogKeys.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace
{
// The widest a line of the text runs before it wraps, and the narrowest it is made while the
// screen has room.
constexpr int widestLine = 420;
constexpr int narrowestLine = 260;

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

// The size of the frame the box will have: as large as that of window (when shown and framed),
// else as that of the window framed last.
QSize frameOf(const QWidget *window)
{
    const QMargins frame = Form::frameLike(window);
    return QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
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
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A text higher than the screen scrolls; any other shows whole.
    m_textArea = new QScrollArea(this);
    m_textArea->setFrameShape(QFrame::NoFrame);
    m_textArea->setWidgetResizable(true);
    m_textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textArea->setWidget(lblMessage);
    m_textArea->viewport()->setAutoFillBackground(false);
    lblMessage->setAutoFillBackground(false);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setDefault(true);
    cmdOk->setAutoDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &frmMessageBox::cmdOk_Click);

    auto *text = new QHBoxLayout;
    text->addWidget(icon);
    text->addWidget(m_textArea, 1);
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
    const QFontMetrics metrics = lblMessage->fontMetrics();
    // The text's lines, wrapped at width: their size.
    const auto linesAt = [&](int width) {
        return metrics
            .boundingRect(QRect(0, 0, width, 1000000), Qt::TextWordWrap, breakableText(text, metrics, width))
            .size();
    };
    const auto showAt = [&](int lineWidth, QSize area) {
        lblMessage->setText(breakableText(text, metrics, lineWidth));
        lblMessage->setFixedWidth(lineWidth);
        lblMessage->setMinimumHeight(0);
        m_textArea->setFixedSize(area);
        adjustSize();
    };
    // The room the rest of the box takes beside and above the text (the icon, the button, the
    // margins), and the window manager's frame.
    showAt(narrowestLine, QSize(narrowestLine, metrics.height()));
    QSize beside = size() - m_textArea->size();
    beside += frameOf(near);
    const QScreen *screen = screenOf(near);
    const QSize room = screen ? screen->availableGeometry().size() - beside : QSize(widestLine, 1000000);
    // Lines as wide as the text needs, at least the narrowest while the screen has room for it,
    // at most the widest and the screen's room.
    const int floor = metrics.averageCharWidth() * 8;
    const int widest = qMax(floor, qMin(widestLine, room.width()));
    const QSize lines = linesAt(widest);
    const int lineWidth = qMin(widest, qMax(lines.width(), qMin(narrowestLine, widest)));
    const int roomHeight = qMax(metrics.height(), room.height());
    if (lines.height() <= roomHeight) {
        showAt(lineWidth, QSize(lineWidth, lines.height()));
        return;
    }
    // Higher than the screen: the text scrolls, its lines as much narrower as the scroll bar.
    const int narrower = qMax(floor / 2, widest - m_textArea->verticalScrollBar()->sizeHint().width());
    showAt(narrower, QSize(widest, roomHeight));
    lblMessage->setMinimumHeight(linesAt(narrower).height());
}

void frmMessageBox::placeOver(QWidget *owner)
{
    // Centred over the owner's frame, or over the screen when there is none.
    QRect area;
    const QSize frame = size() + frameOf(owner);
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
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
