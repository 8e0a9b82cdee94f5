/*
 * Builds every window of the program inside a test context and measures how each one looks.
 * WindowLookFixture gives each test a fresh temporary main folder, scripted dialogs and an
 * assembled ProgramContext. everyWindow and colouredWindows list named factories, and
 * addRowPerName turns their names into QTest rows whose index picks a case. captionsCutOff
 * compares each caption's text with the room its control lays it out in, captionsOverNeighbours
 * reports caption ink that touches another control, and colourFaults samples a grabbed picture of
 * a coloured window. The first two walk every page of each visible tab control, switch the page,
 * process events so it lays out, and restore the page they found.
 */
#include "common/everyWindow.h"

#include "app/ProgramAssembly.h"
#include "app/frmServer.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/settingsWindowSupport.h"
#include "compose/frmNewMessage.h"
#include "compose/frmReply.h"
#include "compose/frmSendTime.h"
#include "folders/frmFind.h"
#include "folders/frmOpenFile.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "platform/DrawnArea.h"
#include "platform/PlainTextView.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/frmAbout.h"
#include "settings/frmAgreement.h"
#include "settings/frmGroups.h"
#include "settings/frmPassword.h"
#include "settings/frmSearchNetwork.h"
#include "settings/frmSettings.h"
#include "toolbar/ImageToolbar.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace testSupport
{

namespace
{

// Shows the window and hands it back as a QWidget, so every factory in everyWindow has one return
// type.
template <class T> QWidget *shown(T *window)
{
    window->show();
    return window;
}

// Fills a new window from an arriving message whose mustReply is "1", and shows it through
// ShowMessage rather than show.
QWidget *messageWindow()
{
    auto *window = new frmServerWindow;
    ArrivingMessage message;
    message.mustReply = QStringLiteral("1");
    message.fill(window);
    window->ShowMessage();
    return window;
}

// Sets a title, reply address, name and subject before showing, so the reply window's captions and
// subject box hold text when measured.
QWidget *replyWindow()
{
    frmReply *reply = frmReply::instance();
    reply->setWindowTitle(QStringLiteral("Reply To: Ann"));
    reply->toAddress = QStringLiteral("10.0.0.1");
    reply->toName = QStringLiteral("Ann");
    reply->txtSubject->setText(QStringLiteral("Re: Budget"));
    return shown(reply);
}

QWidget *messageManager()
{
    frmOpenFile *manager = Form::single<frmOpenFile>();
    manager->load(); // shows itself: no password is set
    return manager;
}

QWidget *counterBox()
{
    frmCounterBox *box = frmCounterBox::instance();
    box->countMessage(false);
    return shown(box);
}

// Mes is called for its effect; the window it leaves is then fetched with Form::existingSingle
// instead of being built here.
QWidget *messageBox()
{
    frmMessageBox::Mes(QStringLiteral("Incorrect Password!"));
    return Form::existingSingle<frmMessageBox>();
}

QWidget *groupViewer()
{
    frmGroups *viewer = Form::single<frmGroups>();
    viewer->show();
    const char *const names[] = {"Sales",   "Accounting", "Front Desk", "Managers", "Shipping",
                                 "Service", "Warehouse",  "Marketing",  "Legal",    "Everyone"};
    // Group k, from 1 to 10, gets names[k - 1] as caption and Ann as a member, so each of the ten
    // caption slots holds text of a different length; for example, k = 3 is captioned Front Desk.
    for (int k = 1; k <= 10; ++k) {
        viewer->setGroupCaption(k, QString::fromLatin1(names[k - 1]));
        viewer->addMember(k, QStringLiteral("Ann"));
    }
    return viewer;
}

QWidget *networkSearch()
{
    // An own address without a range: the search asks nobody and stops at once.
    YourDataLines().set(2, QString()).writeTo(program().mainDir());
    return shown(Form::single<frmSearchNetwork>());
}

QWidget *settingsWindow()
{
    startupWindow()->startSettings = true; // a menu command, after start-up
    frmSettings *settings = frmSettings::instance();
    settings->load(); // shows itself: no password is set
    return settings;
}

// Settings of a coloured row: lines 7 to 10 as printed numbers.
void writeColours(const std::array<qint32, 4> &colours)
{
    YourDataLines lines;
    for (int i = 0; i < 4; ++i)
        lines.set(7 + i, QStringLiteral(" %1 ").arg(colours[size_t(i)]));
    // Each coloured case writes these before it builds its window, so the window finds the colours
    // in the main folder.
    lines.writeTo(program().mainDir());
}

// Thirty numbered lines joined by newlines, so a message box holds more text than one line.
QString longText()
{
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("Line %1 of a long message").arg(i);
    return lines.join(u'\n');
}

ColouredWindow colouredMessageWindow(bool urgent, const std::array<qint32, 4> &colours)
{
    writeColours(colours);
    auto *window = new frmServerWindow;
    ArrivingMessage message;
    // An empty urgent field is the regular case; "1" makes the message urgent and picks the second
    // colour pair below.
    message.urgent = urgent ? QStringLiteral("1") : QString();
    message.mustReply = QStringLiteral("1");
    message.text = longText();
    message.fill(window);
    window->ShowMessage();
    ColouredWindow c;
    c.window = window;
    c.client = window->client;
    c.menuBar = window->menuBar;
    // These are captions the client area draws itself, held as drawn controls; colourFaults checks
    // each by its drawn rectangle for background and text colour.
    c.drawnCaptions = {window->lblDateReceived,
                       window->subjectLabel,
                       window->nameLabel,
                       window->companyLabel,
                       window->accountNumLabel,
                       window->phoneNumLabel,
                       window->faxNumLabel,
                       window->messageLabel,
                       window->telephonedLabel,
                       window->cameToSeeYouLabel,
                       window->wantsToSeeYouLabel,
                       window->pleaseCallLabel,
                       window->returnedYourCallLabel,
                       window->willCallAgainLabel,
                       window->manualFaxLabel,
                       window->extLabel,
                       window->mustAcknowledgeLabel};
    // Drawn value boxes that keep their own colours: none of their pixels may come near the
    // background colour.
    c.drawnKept = {window->lblSubject, window->lblName, window->lblPhoneNum};
    c.kept = {window->txtMessage};
    // An urgent message takes colours[2] as background and colours[3] as text; a regular one takes
    // colours[0] and colours[1].
    c.background = legacy::colorFromLegacy(colours[urgent ? 2 : 0]);
    c.text = legacy::colorFromLegacy(colours[urgent ? 3 : 1]);
    return c;
}

// Ticks every check box among the captions so colourFaults can look for each tick, and fills the
// message box with thirty lines; T must have a txtMessage.
template <class T> void tickAll(T *window, const QList<QWidget *> &captions)
{
    for (QWidget *caption : captions)
        if (auto *check = qobject_cast<QCheckBox *>(caption))
            check->setChecked(true);
    window->txtMessage->setPlainText(longText());
}

ColouredWindow colouredNewMessage(const std::array<qint32, 4> &colours)
{
    writeColours(colours);
    frmNewMessage *window = Form::single<frmNewMessage>();
    ColouredWindow c;
    c.window = window;
    c.client = window->client;
    c.menuBar = window->menuBar;
    // Check boxes sit among the captions, so they are checked as captions and, once tickAll has
    // ticked them, for their tick.
    c.captions = {window->subjectLabel,     window->nameLabel,
                  window->companyLabel,     window->accountNumLabel,
                  window->phoneNumLabel,    window->faxNumLabel,
                  window->messageLabel,     window->chkUrgent,
                  window->chkMustReply,     window->chkTelephoned,
                  window->chkCameToSeeYou,  window->chkWantsToSeeYou,
                  window->chkPleaseCall,    window->chkReturnedYourCall,
                  window->chkWillCallAgain, window->chkManualFax,
                  window->extLabel};
    // Input boxes and the employee list keep their own colours, so the background colour must not
    // show in them.
    c.kept = {window->txtSubject, window->txtName, window->txtExt, window->lstEmployees, window->txtMessage};
    c.background = legacy::colorFromLegacy(colours[0]);
    c.text = legacy::colorFromLegacy(colours[1]);
    tickAll(window, c.captions);
    window->show();
    return c;
}

ColouredWindow colouredReply(const std::array<qint32, 4> &colours)
{
    writeColours(colours);
    frmReply *window = frmReply::instance();
    window->txtSubject->setText(QStringLiteral("Re: Budget"));
    ColouredWindow c;
    c.window = window;
    c.client = window->client;
    c.menuBar = window->menuBar;
    // The reply checks four captions, two of them check boxes that tickAll ticks.
    c.captions = {window->chkUrgent, window->chkMustReply, window->subjectLabel, window->messageLabel};
    c.kept = {window->txtSubject, window->txtMessage};
    c.background = legacy::colorFromLegacy(colours[0]);
    c.text = legacy::colorFromLegacy(colours[1]);
    tickAll(window, c.captions);
    window->show();
    return c;
}

// Colour distance is the largest difference in any one channel: (0,0,128) against (10,0,100) gives
// max(10, 0, 28) = 28. colourFaults compares it with limits of 60, 100 and 8.
int distance(const QColor &a, const QColor &b)
{
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

// Falls back to the class name when the object has no name, so every message names the control
// somehow.
QString nameOf(const QWidget *control)
{
    return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                           : control->objectName();
}

// Gives a label's or button's text, and the name from nameOf for any other control.
QString captionOf(const QWidget *control)
{
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    return nameOf(control);
}

// The room a control gives its caption, and the caption as shown (mnemonic marks removed).
struct Room {
    int width = 0;
    int height = 0;
    QString text;
    // When set, checkRoom measures word by word and checks the wrapped height instead of one line.
    bool wraps = false;
};

// Each & and the character after it become that character, so "&Save" gives "Save" and "&&" gives
// "&".
QString withoutMnemonics(QString text)
{
    static const QRegularExpression mark(QStringLiteral("&(.)"));
    return text.replace(mark, QStringLiteral("\\1"));
}

// The rectangle a label lays its text out in (the label's pixels).
QRect labelTextArea(const QLabel *label)
{
    // The contents rectangle less the margin on all four sides: a margin of 2 turns 100 x 20 into
    // 96 x 16.
    QRect r =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    // A negative indent on a framed label counts as half the width of an x, and an indent only
    // narrows the side the text is aligned to.
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(u'x') / 2;
    if (indent > 0 && (label->alignment() & Qt::AlignLeft))
        r.setLeft(r.left() + indent);
    else if (indent > 0 && (label->alignment() & Qt::AlignRight))
        r.setRight(r.right() - indent);
    return r;
}

Room labelRoom(const QLabel *label)
{
    Room room;
    room.text = label->text();
    room.wraps = label->wordWrap();
    const QRect r = labelTextArea(label);
    room.width = r.width();
    room.height = r.height();
    return room;
}

// Asks the style for the contents rectangle of this kind of button, given an option filled from
// the button. It then takes an icon's width and 4 px more off the room, so 80 px with a 16 px icon
// leaves 60.
Room buttonRoom(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    // Check boxes and radio buttons have their own contents element; any other button keeps the
    // push button one, with the auto-default feature added when the push button has it, so the
    // option matches the button's own features.
    if (qobject_cast<const QCheckBox *>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (auto *push = qobject_cast<const QPushButton *>(button); push && push->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect r = button->style()->subElementRect(contents, &option, button);
    Room room;
    room.text = withoutMnemonics(button->text());
    room.width = r.width() - (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
    room.height = r.height();
    return room;
}

// The last number is the room's width when what starts with w (width, word of width) and its
// height otherwise, as in okButton "OK": width 40 px, room 32 px.
QString describe(const QString &name, const Room &room, int needed, const char *what)
{
    return QStringLiteral("%1 \"%2\": %3 %4 px, room %5 px")
        .arg(name, room.text, QLatin1String(what))
        .arg(needed)
        .arg(what[0] == 'w' ? room.width : room.height);
}

// Adds a line for a caption wider or taller than its room.
void checkRoom(const QString &name, const Room &room, const QFont &font, QStringList &cutOff)
{
    const QFontMetrics metrics(font);
    if (room.wraps) {
        // Wrapped at word ends: no word may be wider than the room, and the lines must
        // fit its height.
        int widest = 0;
        // Splits on runs of white space; an empty text gives one empty word of width 0.
        for (const QString &word : room.text.split(QRegularExpression(QStringLiteral("\\s+"))))
            widest = qMax(widest, metrics.horizontalAdvance(word));
        // Lays the whole text out wrapped at the room's width, with a height of 100000 so nothing
        // limits it, then compares the height used.
        const int tall =
            metrics.boundingRect(QRect(0, 0, room.width, 100000), Qt::TextWordWrap, room.text).height();
        if (widest > room.width)
            cutOff << describe(name, room, widest, "word of width");
        if (tall > room.height)
            cutOff << describe(name, room, tall, "height");
        return;
    }
    // Without wrapping, the one-line size must fit both ways.
    const QSize needed = metrics.size(Qt::TextSingleLine, room.text);
    if (needed.width() > room.width)
        cutOff << describe(name, room, needed.width(), "width");
    if (needed.height() > room.height)
        cutOff << describe(name, room, needed.height(), "height");
}

// Looks at every descendant of the window, including those inside tab pages, but checks only
// labels and buttons with text, then the captions of drawn areas.
void collect(QWidget *window, QSet<QWidget *> &seen, QStringList &cutOff)
{
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Controls of child windows and hidden ones are passed over, and one already checked on an
        // earlier tab page pass is skipped. Drawn controls below have no such set, and
        // captionsCutOff drops their repeated lines.
        if (control->window() != window || !control->isVisibleTo(window) || seen.contains(control))
            continue;
        Room room;
        if (auto *label = qobject_cast<QLabel *>(control)) {
            if (label->text().isEmpty())
                continue;
            room = labelRoom(label);
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            if (button->text().isEmpty())
                continue;
            room = buttonRoom(button);
        } else {
            continue;
        }
        seen.insert(control);
        checkRoom(nameOf(control), room, control->font(), cutOff);
    }
    // Captions and value boxes that an area draws itself: the room is where it lays out the text.
    for (DrawnArea *area : window->findChildren<DrawnArea *>()) {
        if (area->window() != window)
            continue;
        for (const DrawnControl *drawn : area->controls()) {
            if (!drawn->isVisibleTo(window) || drawn->text().isEmpty())
                continue;
            Room room;
            room.text = drawn->text();
            room.width = drawn->textRect().width();
            room.height = drawn->textRect().height();
            checkRoom(drawn->objectName(), room, drawn->font(), cutOff);
        }
    }
}

// Where a caption's text lies, in the window's pixels.
struct Ink {
    QString name;
    QString text;
    QRect rect;
    const QWidget *widget = nullptr;       // the control that draws it
    const DrawnControl *drawnBy = nullptr; // or the drawn control
};

// Another control of the window, a caption's neighbour.
struct Neighbour {
    QString name;
    QRect rect;
    // gather sets exactly one of widget and drawn, as it does for Ink's widget and drawnBy.
    const QWidget *widget = nullptr;
    const DrawnControl *drawn = nullptr;
};

// Where a text laid out in the area shows: its glyphs' own extent on one line, its lines'
// extent when it has several.
QRect inkOf(const QRect &area, int flags, const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    const QRect laidOut = metrics.boundingRect(area, flags, text);
    if ((flags & Qt::TextWordWrap) || text.contains(u'\n'))
        return laidOut;
    const QRect glyphs = metrics.tightBoundingRect(text); // from the pen on the base line
    // The baseline lies ascent below the laid out top: a top of 10, ascent of 12 and glyph top of
    // -9 put the ink's top at 13.
    return QRect(laidOut.left() + glyphs.left(), laidOut.top() + metrics.ascent() + glyphs.top(),
                 glyphs.width(), glyphs.height());
}

// The extent of what differs between two pictures within the rectangle.
QRect differing(const QImage &a, const QImage &b, const QRect &within)
{
    // Compares every pixel in the rectangle, which must lie within both pictures; with no
    // difference the result is an empty QRect.
    QRect found;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                found |= QRect(x, y, 1, 1);
    return found;
}

// The width of a text's glyphs painted on their own: the least over the places between two
// pixels that the text may start at.
int paintedWidth(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    // A blank 20 px wider than the text's advance and 4 px taller than the line leaves room for
    // glyphs that overhang.
    QImage blank(metrics.horizontalAdvance(text) + 20, metrics.height() + 4, QImage::Format_RGB32);
    blank.fill(Qt::white);
    int least = blank.width();
    // The starts lie a quarter pixel apart. A fractional start can spread an edge over one more
    // pixel, so the least width is the narrowest the whole text can paint.
    for (const qreal start : {10.0, 10.25, 10.5, 10.75}) {
        QImage picture = blank;
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(start, 2 + metrics.ascent()), text);
        painter.end();
        least = qMin(least, differing(picture, blank, picture.rect()).width());
    }
    return least;
}

// The tabs of a bar whose caption, as the bar paints it, is cut off or lies within two pixels
// of its tab's frame (or of the bar's edge). The caption's pixels are those that change with
// its colour; in each of its rows the two pixels at either side must be the tab's own fill.
void checkTabCaptions(QTabBar *bar, QStringList &faults)
{
    // Paints every tab's text in the given colour and grabs the bar; the pixels that differ
    // between the red and blue pictures belong to the captions only.
    auto paintedIn = [bar](const QColor &colour) {
        for (int tab = 0; tab < bar->count(); ++tab)
            bar->setTabTextColor(tab, colour);
        return bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage red = paintedIn(Qt::red);
    const QImage blue = paintedIn(Qt::blue);
    paintedIn(QColor()); // the style's colour again
    const QRect shown = red.rect();
    for (int tab = 0; tab < bar->count(); ++tab) {
        const QString text = withoutMnemonics(bar->tabText(tab));
        const QString name = QStringLiteral("%1 tab \"%2\"").arg(nameOf(bar), text);
        // The tab's rectangle is clipped to the grabbed picture, so a tab that runs past the bar's
        // end is judged on what shows.
        const QRect room = bar->tabRect(tab) & shown;
        const QRect ink = differing(red, blue, room);
        if (ink.isEmpty()) {
            faults << name + QStringLiteral(": not shown");
            continue;
        }
        const int whole = paintedWidth(text, bar->font());
        // Fewer columns of ink than the text paints on its own means part of it is cut away.
        if (ink.width() < whole)
            faults << name + QStringLiteral(": %1 of its %2 px shown").arg(ink.width()).arg(whole);
        QStringList sides;
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            // The tab's fill in this row: its commonest colour off the caption.
            QHash<QRgb, int> counts;
            // If every pixel of the row is caption, counts stays empty and fill stays 0; among
            // equally common colours, the hash order picks one.
            for (int x = room.left(); x <= room.right(); ++x)
                if (x < ink.left() || x > ink.right())
                    ++counts[red.pixel(x, y)];
            QRgb fill = 0;
            int most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > most) {
                    most = it.value();
                    fill = it.key();
                }
            // Looks at two pixels on each side of the caption. A place outside the tab's rectangle
            // counts as touching, and each side is reported once.
            for (const int x : {ink.left() - 2, ink.left() - 1, ink.right() + 1, ink.right() + 2}) {
                const QString side = x < ink.left() ? QStringLiteral("left") : QStringLiteral("right");
                if ((!room.contains(x, y) || red.pixel(x, y) != fill) && !sides.contains(side))
                    sides << side;
            }
        }
        if (!sides.isEmpty())
            faults << name + QStringLiteral(
                                 ": touches the tab's edge on the %1 (caption at %2 to %3 in %4 to %5)")
                                 .arg(sides.join(QStringLiteral(" and ")))
                                 .arg(ink.left())
                                 .arg(ink.right())
                                 .arg(room.left())
                                 .arg(room.right());
    }
}

// Moves a rectangle from the control's pixels into the window's.
QRect inWindow(const QWidget *control, const QRect &r, const QWidget *window)
{
    return r.translated(control->mapTo(window, QPoint(0, 0)));
}

// The captions whose text shows in the window now (the tab in front's page among them), and
// the controls beside them.
void gather(QWidget *window, QList<Ink> &inks, QList<Neighbour> &neighbours)
{
    // A label with text adds its ink both as a caption and as a neighbour, so two captions that
    // touch are reported; an empty label counts only when it holds a picture.
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (control->window() != window || !control->isVisibleTo(window))
            continue;
        const QRect whole = inWindow(control, control->rect(), window);
        if (auto *label = qobject_cast<QLabel *>(control)) {
            if (!label->text().isEmpty()) {
                const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
                const QRect ink =
                    inWindow(label, inkOf(labelTextArea(label), flags, label->text(), label->font()), window);
                inks.append({nameOf(label), label->text(), ink, label});
                neighbours.append({nameOf(label), ink, label});
            } else if (!label->pixmap().isNull()) {
                neighbours.append({nameOf(label), whole, label});
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            // Check boxes and radio buttons add their text's ink, and every button, these
            // included, is a neighbour by its whole rectangle.
            const bool check = qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button);
            if (check && !button->text().isEmpty()) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                const QRect area = button->style()->subElementRect(qobject_cast<QCheckBox *>(button)
                                                                       ? QStyle::SE_CheckBoxContents
                                                                       : QStyle::SE_RadioButtonContents,
                                                                   &option, button);
                const QString text = withoutMnemonics(button->text());
                inks.append(
                    {nameOf(button), text,
                     inWindow(button, inkOf(area, Qt::AlignLeft | Qt::AlignVCenter, text, button->font()),
                              window),
                     button});
            }
            neighbours.append({nameOf(button), whole, button});
        } else if (auto *edit = qobject_cast<QLineEdit *>(control); edit && !edit->hasFrame()) {
            continue; // shows no edge of its own: a frame around it and its neighbours does
        } else if (qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractSpinBox *>(control) ||
                   qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractScrollArea *>(control) ||
                   qobject_cast<PictureBox *>(control)) {
            // Value boxes, lists, scroll areas and picture boxes count only as neighbours, by
            // their whole rectangle.
            neighbours.append({nameOf(control), whole, control});
        }
    }
    for (DrawnArea *area : window->findChildren<DrawnArea *>()) {
        if (area->window() != window || !area->isVisibleTo(window))
            continue;
        for (const DrawnControl *drawn : area->controls()) {
            // Fill controls are neither captions nor neighbours; other drawn controls that aren't
            // captions count by their geometry.
            if (!drawn->isVisibleTo(window) || drawn->kind() == DrawnControl::Kind::Fill)
                continue;
            if (drawn->kind() == DrawnControl::Kind::Caption) {
                if (drawn->text().isEmpty())
                    continue;
                const QRect ink =
                    inkOf(drawn->textRect(), int(drawn->alignment()), drawn->text(), drawn->font());
                inks.append(
                    {drawn->objectName(), drawn->text(), inWindow(area, ink, window), nullptr, drawn});
                neighbours.append({drawn->objectName(), inWindow(area, ink, window), nullptr, drawn});
            } else {
                neighbours.append(
                    {drawn->objectName(), inWindow(area, drawn->geometry(), window), nullptr, drawn});
            }
        }
    }
}

// True when one is the other or holds it.
bool related(const QWidget *a, const QWidget *b)
{
    // Returns false when either is null, so a drawn caption, which has no widget, is never
    // related; this is also how a check box's own ink and its whole rectangle are kept apart.
    return a && b && (a == b || a->isAncestorOf(b) || b->isAncestorOf(a));
}

} // namespace

QStringList captionsOverNeighbours(QWidget *window)
{
    QStringList faults;
    // Gathers afresh on each call, since switching tab pages changes what is visible.
    auto look = [&] {
        QList<Ink> inks;
        QList<Neighbour> neighbours;
        gather(window, inks, neighbours);
        for (const Ink &ink : std::as_const(inks)) {
            // Touching counts: a caption needs a clear pixel between it and the next control.
            const QRect near = ink.rect.adjusted(-1, -1, 1, 1);
            for (const Neighbour &other : std::as_const(neighbours)) {
                // A caption is not checked against itself: a drawn caption is skipped against its
                // own drawn control, and a widget against one it holds or is held by.
                if ((ink.drawnBy && ink.drawnBy == other.drawn) || related(ink.widget, other.widget) ||
                    !near.intersects(other.rect))
                    continue;
                faults << QStringLiteral("%1 \"%2\" (%3,%4 %5 x %6) touches %7 (%8,%9 %10 x %11)")
                              .arg(ink.name, ink.text)
                              .arg(ink.rect.x())
                              .arg(ink.rect.y())
                              .arg(ink.rect.width())
                              .arg(ink.rect.height())
                              .arg(other.name)
                              .arg(other.rect.x())
                              .arg(other.rect.y())
                              .arg(other.rect.width())
                              .arg(other.rect.height());
            }
        }
    };
    look();
    // Each page of a tab control shows its captions only while it is in front.
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (tabs->window() != window || !tabs->isVisibleTo(window))
            continue;
        const int current = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            // processEvents lets the page show and lay out before it is gathered; the page found
            // in front is put back after the loop.
            tabs->setCurrentIndex(page);
            QCoreApplication::processEvents();
            look();
        }
        tabs->setCurrentIndex(current);
    }
    // The first look and the pass over the page in front find the same faults, so one copy of each
    // is kept.
    faults.removeDuplicates();
    return faults;
}

// Members are destroyed in reverse order, so the context goes before the dialogs and the folder it
// was given.
struct WindowLookFixture::Parts {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<ProgramContext> context;
};

WindowLookFixture::WindowLookFixture()
{
    restart();
}

// Forms are unloaded in the body, before m_parts and its context are destroyed with the object.
WindowLookFixture::~WindowLookFixture()
{
    unloadEveryForm();
}

// True only when the temporary folder was made and yourdata.dat exists in it.
bool WindowLookFixture::ok() const
{
    return m_parts->dir.isValid() && QFileInfo::exists(m_parts->dir.filePath(QStringLiteral("yourdata.dat")));
}

void WindowLookFixture::restart()
{
    unloadEveryForm();
    m_parts.reset(); // the old context goes before the new one comes
    m_parts = std::make_unique<Parts>();
    ProgramOptions options;
    // The program reads and writes in the temporary folder, its dialogs are scripted, its local
    // address is fixed and its wave device is named null.
    options.mainDir = m_parts->dir.path();
    options.dialogs = &m_parts->dialogs;
    options.localIp = [] { return QStringLiteral("10.0.0.12"); };
    options.waveDevice = QStringLiteral("null");
    m_parts->context = std::make_unique<ProgramContext>(options);
    assembleProgram(*m_parts->context);
    // Writes the default data lines last; coloured cases later write their own lines through
    // writeColours.
    YourDataLines().writeTo(m_parts->dir.path());
}

// Tags each row with a name and gives its index in column row. Names from everyWindowName or
// colouredWindowNames follow the order of everyWindow or colouredWindows, so the index picks the
// same case.
void addRowPerName(const QStringList &names)
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names[i])) << i;
}

QStringList everyWindowName()
{
    QStringList names;
    for (const WindowCase &c : everyWindow())
        names << c.name;
    return names;
}

QStringList colouredWindowNames()
{
    QStringList names;
    for (const ColouredCase &c : colouredWindows())
        names << c.name;
    return names;
}

// Each case pairs a name with a factory that returns the window shown; order matters, since rows
// find a case by index.
QList<WindowCase> everyWindow()
{
    return {
        {QStringLiteral("agreement"), [] { return shown(Form::single<frmAgreement>()); }},
        {QStringLiteral("settings"), settingsWindow},
        {QStringLiteral("message window"), messageWindow},
        {QStringLiteral("counter box"), counterBox},
        {QStringLiteral("message box"), messageBox},
        {QStringLiteral("password prompt"), [] { return shown(frmPassword::instance()); }},
        {QStringLiteral("new message"), [] { return shown(Form::single<frmNewMessage>()); }},
        {QStringLiteral("send time"), [] { return shown(frmSendTime::instance()); }},
        {QStringLiteral("reply"), replyWindow},
        {QStringLiteral("message manager"), messageManager},
        {QStringLiteral("find"), [] { return shown(Form::single<frmFind>()); }},
        {QStringLiteral("About box"), [] { return shown(Form::single<frmAbout>()); }},
        {QStringLiteral("group viewer"), groupViewer},
        {QStringLiteral("network search"), networkSearch},
    };
}

QList<ColouredCase> colouredWindows()
{
    // Dark blue with white text for a regular message, dark green with yellow for an urgent one.
    const std::array<qint32, 4> colours{128 * 65536, 16777215, 100 * 256, 255 + 255 * 256};
    // Indexes 0 and 1 are the regular background and text, and 2 and 3 the urgent ones, as
    // colouredMessageWindow reads them; each lambda keeps its own copy of the array.
    return {
        {QStringLiteral("message window, regular"), colours,
         [colours] { return colouredMessageWindow(false, colours); }},
        {QStringLiteral("message window, urgent"), colours,
         [colours] { return colouredMessageWindow(true, colours); }},
        {QStringLiteral("new message"), colours, [colours] { return colouredNewMessage(colours); }},
        {QStringLiteral("reply"), colours, [colours] { return colouredReply(colours); }},
    };
}

// The picture must be the window grabbed in its own pixels, since every rectangle here is mapped
// into the window.
QStringList colourFaults(const QImage &picture, const ColouredWindow &c)
{
    QStringList faults;
    QWidget *window = c.window;
    auto pixel = [&](const QPoint &at) { return picture.pixelColor(at); };
    auto rectOf = [&](const QWidget *control) {
        return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
    };

    // The client area wherever no control covers it (nor one that the area draws itself).
    const QRect client = rectOf(c.client);
    const auto *area = qobject_cast<const DrawnArea *>(c.client);
    // True where a control that the client area draws itself lies, measured from the client's top
    // left.
    auto drawnAt = [&](const QPoint &at) { return area && area->controlAt(at - client.topLeft()); };
    auto drawnRect = [&](const DrawnControl *control) {
        return control->geometry().translated(client.topLeft());
    };
    int wrong = 0;
    QPoint firstWrong;
    // Samples every second pixel both ways where the window's topmost child is the client itself;
    // each miss is counted, and the first is kept for the message.
    for (int y = client.top(); y <= client.bottom(); y += 2)
        for (int x = client.left(); x <= client.right(); x += 2)
            if (window->childAt(x, y) == c.client && !drawnAt(QPoint(x, y)) &&
                pixel({x, y}) != c.background && wrong++ == 0)
                firstWrong = QPoint(x, y);
    if (wrong)
        faults << QStringLiteral("client area: %1 places not in the background, the first at %2,%3 (%4)")
                      .arg(wrong)
                      .arg(firstWrong.x())
                      .arg(firstWrong.y())
                      .arg(pixel(firstWrong).name());

    // The tick is looked for in the desktop palette's text colour, not in the window's own text
    // colour.
    const QColor deskText = QGuiApplication::palette().color(QPalette::Text);
    // A caption on the background colour, its text in the text colour.
    auto checkCaption = [&](const QString &name, const QString &text, const QRect &r) {
        // Only the caption's top row is checked for background; the first wrong pixel is reported
        // and the rest of the row is skipped.
        for (int x = r.left(); x <= r.right(); ++x)
            if (pixel({x, r.top()}) != c.background) {
                faults << QStringLiteral("%1 \"%2\": %3 behind the caption")
                              .arg(name, text, pixel({x, r.top()}).name());
                break;
            }
        bool textShown = false;
        // Any pixel within 60 of the text colour shows the text.
        for (int y = r.top(); y <= r.bottom() && !textShown; ++y)
            for (int x = r.left(); x <= r.right() && !textShown; ++x)
                textShown = distance(pixel({x, y}), c.text) < 60;
        if (!textShown)
            faults << QStringLiteral("%1 \"%2\": no text in %3").arg(name, text, c.text.name());
    };
    for (const DrawnControl *caption : c.drawnCaptions)
        if (caption->isVisibleTo(window))
            checkCaption(caption->objectName(), caption->text(), drawnRect(caption));
    for (const QWidget *caption : c.captions) {
        if (!caption->isVisibleTo(window))
            continue;
        const QRect r = rectOf(caption);
        checkCaption(nameOf(caption), captionOf(caption), r);
        if (auto *check = qobject_cast<const QCheckBox *>(caption); check && check->isChecked()) {
            QStyleOptionButton option;
            option.initFrom(check);
            // The indicator is shrunk by 3 px on each side so the box's frame is not taken for the
            // tick; a pixel within 100 of the desktop text colour shows it.
            const QRect box = check->style()
                                  ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check)
                                  .translated(r.topLeft())
                                  .adjusted(3, 3, -3, -3);
            bool tickShown = false;
            for (int y = box.top(); y <= box.bottom() && !tickShown; ++y)
                for (int x = box.left(); x <= box.right() && !tickShown; ++x)
                    tickShown = distance(pixel({x, y}), deskText) < 100;
            if (!tickShown)
                faults << QStringLiteral("%1 \"%2\": the tick does not show")
                              .arg(nameOf(caption), captionOf(caption));
        }
    }

    // A control that keeps its own colours shows no background colour.
    auto checkKept = [&](const QString &name, const QRect &r) {
        int taken = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                // The rounded corners of a frame show what lies behind it.
                const bool corner = (x == r.left() || x == r.right()) && (y == r.top() || y == r.bottom());
                // Pixels within 8 of the background count, except the four corner pixels.
                taken += !corner && distance(pixel({x, y}), c.background) < 8;
            }
        if (taken)
            faults << QStringLiteral("%1: %2 pixels in the background colour").arg(name).arg(taken);
    };
    for (const DrawnControl *kept : c.drawnKept)
        checkKept(kept->objectName(), drawnRect(kept));
    QList<const QWidget *> keepers(c.kept.cbegin(), c.kept.cend());
    // The menu bar also keeps its own colours.
    keepers << c.menuBar;
    for (const QWidget *kept : keepers)
        checkKept(nameOf(kept), rectOf(kept));
    // The point 3 px in from the bar's right end, halfway down, must match the desktop's window
    // colour exactly.
    const QPoint barEnd = rectOf(c.menuBar).topRight() + QPoint(-3, c.menuBar->height() / 2);
    if (pixel(barEnd) != QGuiApplication::palette().color(QPalette::Window))
        faults << QStringLiteral("menu bar: %1, not the desktop's %2")
                      .arg(pixel(barEnd).name(), QGuiApplication::palette().color(QPalette::Window).name());
    return faults;
}

QStringList captionsCutOff(QWidget *window)
{
    // seen carries across passes, so each widget caption is checked once however many tab pages
    // are visited.
    QSet<QWidget *> seen;
    QStringList cutOff;
    collect(window, seen, cutOff);
    // The pages of tab controls lay out when they are shown: look at each in turn, and at the
    // tabs' captions with each tab in front.
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (tabs->window() != window || !tabs->isVisibleTo(window))
            continue;
        const int current = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QCoreApplication::processEvents();
            collect(window, seen, cutOff);
            // The bar is checked once per page, so its faults repeat and removeDuplicates keeps
            // one of each.
            checkTabCaptions(tabs->tabBar(), cutOff);
        }
        tabs->setCurrentIndex(current);
    }
    cutOff.removeDuplicates();
    return cutOff;
}

} // namespace testSupport
