/*
 * Builds a fixed-size white box of plain-text labels, an icon, an OK button and eight one-pixel
 * grey frames, all placed by absolute coordinates in the constructor. Form_Load starts the
 * greeting sound through the program's shared wave player before the box is shown. The web-address
 * label and the logo act as links: the box filters their mouse events and turns a left-button
 * release into Label5_Click or brannockLogo_Click. OK and Esc both end in unload with
 * CloseReason::Code.
 */
#include "settings/frmAbout.h"

#include "platform/DialogKeys.h"
#include "platform/ProgramContext.h"
#include "platform/ProgramPages.h"
#include "platform/webPages.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

frmAbout::frmAbout() : Form(QStringLiteral("About"))
{
    setWindowTitle(QStringLiteral("About Dorvane"));
    // The fixed size fits the absolute geometries below: the outer frame reaches 8 + 404 = 412 of
    // the 420 pixels across and 8 + 284 = 292 of the 300 down.
    setFixedSize(420, 300);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Autofill makes the widget paint its Window colour, so the white palette set above is
    // actually drawn behind the labels.
    setAutoFillBackground(true);

    // Every label is plain text so that no string, such as the contact address, is read as markup;
    // each is placed by absolute geometry and owned by the box.
    auto label = [this](const QString &text, int x, int y, int width, int height) {
        auto *l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(x, y, width, height);
        return l;
    };
    picIcon = label(QString(), 24, 24, 32, 32);
    picIcon->setPixmap(QPixmap(QStringLiteral(":/resources/icons/dorvane.png")));
    lblTitle = label(QStringLiteral("Dorvane"), 72, 20, 300, 24);
    QFont big = lblTitle->font();
    // Doubles the pixel size that QFontInfo resolves for the font, so a 12-pixel font becomes 24,
    // the full height of the title label.
    big.setPixelSize(2 * QFontInfo(big).pixelSize());
    big.setBold(true);
    lblTitle->setFont(big);
    lblDescription = label(QStringLiteral("Revolutionary Network Messaging Software"), 72, 48, 320, 18);
    lblVersion = label(QStringLiteral("Version 1.0"), 72, 68, 300, 18);
    lblCopyright =
        label(QStringLiteral("Copyright (c) Brannock Software. All rights reserved."), 24, 100, 372, 18);
    lblCredits = label(QStringLiteral("Written by the Dorvane team at Brannock Software."), 24, 120, 372, 18);
    Label3 = label(QStringLiteral("We welcome your comments and suggestions. Email us at ") +
                       webPages::contactEmail,
                   24, 150, 372, 36);
    Label3->setWordWrap(true);
    Label4 = label(QStringLiteral("or visit or website at"), 24, 190, 140, 18);
    Label5 = label(webPages::programPage, 164, 190, 232, 18);
    // Label5 is an ordinary label made to look like a link by the blue text and hand cursor; its
    // clicks arrive only through the event filter installed next.
    QPalette blue = Label5->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label5->setPalette(blue);
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->installEventFilter(this);
    brannockLogo = label(QString(), 24, 236, 31, 25);
    brannockLogo->setPixmap(QPixmap(QStringLiteral(":/resources/icons/aboutLogo.png")));
    brannockLogo->setToolTip(QStringLiteral("Brannock Web Site"));
    brannockLogo->setCursor(Qt::PointingHandCursor);
    brannockLogo->installEventFilter(this);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setGeometry(316, 236, 80, 28);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &frmAbout::Command1_Click);
    // OK is the box's only button: Esc presses it too.
    DialogKeys::install(this, Command1);

    // Lines framing the contents: an outer and an inner rectangle.
    const QRect outer(8, 8, 404, 284), inner(12, 12, 396, 276);
    // Each line is a one-pixel strip; QRect::bottom() is top + height - 1, so the outer bottom
    // line lies at 8 + 284 - 1 = 291, still inside the outer rectangle.
    const std::array<QRect, 8> lines = {QRect(outer.left(), outer.top(), outer.width(), 1),
                                        QRect(outer.left(), outer.bottom(), outer.width(), 1),
                                        QRect(outer.left(), outer.top(), 1, outer.height()),
                                        QRect(outer.right(), outer.top(), 1, outer.height()),
                                        QRect(inner.left(), inner.top(), inner.width(), 1),
                                        QRect(inner.left(), inner.bottom(), inner.width(), 1),
                                        QRect(inner.left(), inner.top(), 1, inner.height()),
                                        QRect(inner.right(), inner.top(), 1, inner.height())};
    for (size_t i = 0; i < lines.size(); ++i) {
        Line[i] = new QFrame(this);
        Line[i]->setFrameShape(QFrame::Box);
        Line[i]->setGeometry(lines[i]);
        Line[i]->setStyleSheet(QStringLiteral("border: none; background: gray;"));
        // Lowered to the bottom of the stacking order so the frames, created last, never cover the
        // labels or the button.
        Line[i]->lower();
    }
}

void frmAbout::Form_Load()
{
    // The greeting: only with a wave output device and the file; it starts before the box comes
    // up and plays on while the box is shown.
    const QString greeting = QDir(program().mainDir()).filePath(QStringLiteral("Sounds/about.wav"));
    // Without an output device or with the file absent nothing plays and the box still comes up.
    if (program().wavePlayer().hasOutputDevice() && QFileInfo::exists(greeting))
        PlayWav(greeting);
}

void frmAbout::PlayWav(const QString &file)
{
    program().wavePlayer().PlayWav(file);
}

void frmAbout::Command1_Click()
{
    unload(CloseReason::Code);
}

void frmAbout::brannockLogo_Click()
{
    programPages::openMakerPage();
}

void frmAbout::Label5_Click()
{
    webPages::open(QUrl(webPages::programPage));
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release counts as a click, and it is consumed; other events, and events
    // of other watched widgets, go on to Form's filter.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == Label5) {
            Label5_Click();
            return true;
        }
        if (watched == brannockLogo) {
            brannockLogo_Click();
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}
