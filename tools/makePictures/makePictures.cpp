// Draws the pictures of the message window's and the reply window's toolbars and the windows'
// other pictures, and writes them as PNG files below the given resources folder:
//   toolbar/serverWindow/{but,butOver,text,textOver,tp,tpOver}1..6.png,
//   toolbar/serverWindow/{ackButDis,ackTextDis,ackTpDis}.png,
//   toolbar/reply/{but,butOver,text,textOver,tp,tpOver}1.png,
//   pictures/{checkEmpty,checkTicked,dorvaneLogo,brannockLogo,brannockLogoBig,messageWindow}.png,
// the message manager's toolbar and its splitter grip:
//   toolbar/openFile/{but,butOver,text,textOver,tp,tpOver}1..7.png,
//   toolbar/openFile/{butDisable,textDisable,tpDisable}2..7.png,
//   pictures/dragGrip.png
// and the new-message window's toolbar with the greyed looks of its buttons 1 and 4:
//   toolbar/newMessage/{but,butOver,text,textOver,tp,tpOver}1..4.png,
//   toolbar/newMessage/{sendDisable,laterDisable}0..2.png
// Usage: QT_QPA_PLATFORM=offscreen makePictures <resources folder>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>

namespace
{

// The background of rest pictures, raised hover faces, greyed pictures, both small logos and the
// grip, so changing it changes all of them at once.
const QColor toolbarGrey(192, 192, 192);
const QColor darkLabel(0, 0, 0);
// Words in hover pictures use this colour; rest and greyed pictures use darkLabel.
const QColor hoverLabel(200, 0, 200);
const QColor outline(0, 0, 0);

// Buttons 1 to 6 are the message window's, 7 the reply window's.
const char *const words[8] = {"", "New Msg", "View Old", "Print", "Reply", "Forward", "Ack.", "Send"};

// The premultiplied ARGB format keeps an alpha channel, so the default transparent fill survives
// into the PNG and lets content images be composited later onto grey or onto a raised face.
QImage blank(int w, int h, const QColor &fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// Antialiasing is turned off so the 1-px outline lands on whole pixels. The outline colour fills
// the whole rect and the fill is drawn 1 px inside it, so w and h must be at least 2. For example,
// (1, 2, 11, 14) gives a black frame with a 9 x 12 white inside at (2, 3). The hint stays off
// afterwards.
void pixelRect(QPainter &p, int x, int y, int w, int h, const QColor &fill, const QColor &line = outline)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(x, y, w, h, line);
    p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

// The toolbar icons, drawn on a 16 x 16 grid with its top left at (0, 0).
void drawIcon(QPainter &p, int i)
{
    // save/restore keeps the pens, brushes and render hints that each case sets from leaking into
    // drawWord when content draws a word after the icon. A number with no case draws nothing.
    p.save();
    switch (i) {
    case 1: { // a writing pad with a pencil
        pixelRect(p, 1, 2, 11, 14, Qt::white);
        p.fillRect(1, 1, 11, 3, QColor(180, 30, 30));
        p.fillRect(1, 1, 11, 1, outline);
        for (int y = 6; y <= 13; y += 2)
            p.fillRect(3, y, 7, 1, QColor(120, 150, 210));
        p.setRenderHint(QPainter::Antialiasing, true);
        // The pencil is a wide dark stroke under a narrower yellow one on the same line: (4.2 -
        // 2.2) / 2 leaves a 1-px dark edge on each side.
        p.setPen(QPen(QColor(70, 50, 10), 4.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(15.2, 1.8), QPointF(9.0, 8.6));
        p.setPen(QPen(QColor(250, 200, 40), 2.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(15.0, 2.0), QPointF(9.2, 8.4));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(236, 196, 146));
        p.drawPolygon(QPolygonF({QPointF(7.6, 7.1), QPointF(10.5, 9.9), QPointF(5.6, 12.4)}));
        p.setBrush(QColor(40, 40, 40));
        p.drawPolygon(QPolygonF({QPointF(6.2, 10.6), QPointF(7.4, 11.7), QPointF(5.4, 12.6)}));
        break;
    }
    case 2: // a stack of pages
        // Each page sits 2 px left of and 2 px below the last: at (6, 1), then (4, 3), then (2,
        // 5). Later pages cover earlier ones, so the front page is the lowest-left one, and the
        // grey lines at x 4 to 8 lie on it.
        for (int k = 0; k < 3; ++k) {
            int x = 6 - 2 * k, y = 1 + 2 * k;
            pixelRect(p, x, y, 9, 11, Qt::white);
        }
        for (int y = 8; y <= 13; y += 2)
            p.fillRect(4, y, 5, 1, QColor(130, 130, 130));
        p.fillRect(9, 1, 5, 1, outline);
        break;
    case 3: // a printer
        pixelRect(p, 4, 1, 8, 7, Qt::white);
        for (int y = 3; y <= 5; y += 2)
            p.fillRect(6, y, 4, 1, QColor(130, 130, 130));
        pixelRect(p, 1, 6, 14, 7, QColor(214, 214, 214));
        p.fillRect(2, 7, 12, 1, Qt::white);
        p.fillRect(3, 9, 10, 1, QColor(80, 80, 80));
        p.fillRect(12, 7, 2, 1, QColor(0, 170, 0));
        // The paper coming out is drawn after the printer body, so it covers the body's bottom row
        // at y 12.
        pixelRect(p, 3, 12, 10, 4, Qt::white);
        p.fillRect(5, 13, 6, 1, QColor(130, 130, 130));
        break;
    case 4: { // a page with an arrow turning back
        pixelRect(p, 5, 1, 10, 14, Qt::white);
        for (int y = 4; y <= 12; y += 2)
            p.fillRect(7, y, 6, 1, QColor(150, 150, 150));
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.moveTo(11.5, 14.5);
        // The curve ends at (4.5, 6.5), where the arrowhead below has its base at x 5.2 and its
        // tip at x 0.2, so the head sits over the curve's end.
        path.cubicTo(11.5, 8.5, 9.0, 6.5, 4.5, 6.5);
        p.setPen(QPen(QColor(0, 60, 200), 2.4, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 60, 200));
        p.drawPolygon(QPolygonF({QPointF(0.2, 6.5), QPointF(5.2, 2.2), QPointF(5.2, 10.8)}));
        break;
    }
    case 5: { // a page with an arrow going on
        pixelRect(p, 1, 1, 10, 14, Qt::white);
        for (int y = 4; y <= 12; y += 2)
            p.fillRect(3, y, 6, 1, QColor(150, 150, 150));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(0, 130, 40), 2.6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(5.0, 9.5), QPointF(11.5, 9.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 130, 40));
        p.drawPolygon(QPolygonF({QPointF(16.0, 9.5), QPointF(11.0, 5.0), QPointF(11.0, 14.0)}));
        break;
    }
    case 6: { // an opened envelope
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(outline, 1.0));
        p.setBrush(QColor(236, 214, 160));
        // Drawing order gives the envelope its depth: the flap triangle first, then the letter
        // over it, then the front pocket over the letter's lower half, then the fold lines on top.
        p.drawPolygon(QPolygonF({QPointF(0.5, 7.5), QPointF(8.0, 1.0), QPointF(15.5, 7.5)}));
        p.setRenderHint(QPainter::Antialiasing, false);
        pixelRect(p, 3, 3, 10, 8, Qt::white);
        p.fillRect(5, 5, 6, 1, QColor(120, 120, 120));
        p.fillRect(5, 7, 5, 1, QColor(120, 120, 120));
        pixelRect(p, 0, 7, 16, 9, QColor(250, 234, 190));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(120, 90, 30), 1.0));
        p.drawLine(QPointF(0.5, 15.0), QPointF(6.5, 10.5));
        p.drawLine(QPointF(15.5, 15.0), QPointF(9.5, 10.5));
        p.setPen(QPen(QColor(120, 90, 30), 1.0));
        p.drawLine(QPointF(1.0, 8.0), QPointF(8.0, 12.5));
        p.drawLine(QPointF(15.0, 8.0), QPointF(8.0, 12.5));
        break;
    }
    // The curved arrow is drawn last with antialiasing, so it crosses over the monitor's screen
    // drawn just before.
    case 7: { // an arrow curving into a desktop computer
        pixelRect(p, 5, 1, 11, 9, QColor(214, 214, 214));
        p.fillRect(6, 2, 9, 7, QColor(0, 90, 160));
        p.fillRect(9, 10, 3, 2, QColor(128, 128, 128));
        pixelRect(p, 6, 12, 9, 3, QColor(214, 214, 214));
        p.fillRect(12, 13, 2, 1, QColor(0, 170, 0));
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.moveTo(1.5, 15.0);
        path.cubicTo(1.5, 8.0, 3.5, 5.5, 8.0, 5.5);
        p.setPen(QPen(QColor(250, 200, 40), 2.4, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 200, 40));
        p.drawPolygon(QPolygonF({QPointF(12.5, 5.5), QPointF(7.8, 1.8), QPointF(7.8, 9.2)}));
        break;
    }
    case 8: { // a folder with a page going in
        p.setRenderHint(QPainter::Antialiasing, false);
        // The folder's tab, then the page, then the folder's front over the page's lower part, so
        // the page looks half put in.
        pixelRect(p, 1, 4, 7, 3, QColor(230, 190, 60));
        pixelRect(p, 5, 0, 8, 9, Qt::white);
        p.fillRect(7, 2, 4, 1, QColor(130, 130, 130));
        p.fillRect(7, 4, 4, 1, QColor(130, 130, 130));
        pixelRect(p, 1, 6, 15, 10, QColor(250, 214, 90));
        p.fillRect(2, 7, 13, 1, QColor(255, 236, 160));
        break;
    }
    // Cases 10 and 9 stand out of numeric order, which the switch does not depend on. Icons 8, 9
    // and 10 are used only by the manager's and new-message window's tables.
    case 10: { // a stopwatch
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(6, 0, 4, 2, outline);
        p.fillRect(7, 2, 2, 2, outline);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(outline, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12.5, 3.5), QPointF(14.0, 2.0));
        p.setPen(QPen(outline, 1.0));
        p.setBrush(QColor(200, 200, 200));
        // Two ellipses on the same centre: the grey rim of radii 6.5 x 6.0 and the white face of
        // radii 4.8 x 4.4 inside it, with four tick points on the face at 3.6 px from the centre.
        p.drawEllipse(QPointF(8.0, 10.0), 6.5, 6.0);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8.0, 10.0), 4.8, 4.4);
        p.setPen(QPen(QColor(120, 120, 120), 1.0));
        for (const QPointF &tick :
             {QPointF(8.0, 6.4), QPointF(11.6, 10.0), QPointF(8.0, 13.6), QPointF(4.4, 10.0)})
            p.drawPoint(tick);
        p.setPen(QPen(QColor(210, 20, 20), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.0, 10.0), QPointF(10.2, 7.2));
        p.setPen(QPen(outline, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.0, 10.0), QPointF(8.0, 7.0));
        break;
    }
    case 9: { // a waste basket with a red cross
        p.setRenderHint(QPainter::Antialiasing, false);
        pixelRect(p, 2, 3, 12, 2, QColor(170, 170, 170));
        p.fillRect(6, 1, 4, 2, outline);
        pixelRect(p, 3, 5, 10, 11, QColor(214, 214, 214));
        // Three ribs at x 5, 8 and 11.
        for (int x = 5; x <= 11; x += 3)
            p.fillRect(x, 7, 1, 7, QColor(120, 120, 120));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(210, 20, 20), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 6.5), QPointF(11.5, 13.5));
        p.drawLine(QPointF(11.5, 6.5), QPointF(4.5, 13.5));
        break;
    }
    }
    p.restore();
}

QFont labelFont(int pixelSize, bool bold)
{
    // Pixel size rather than point size keeps text the same at any screen resolution, including
    // the offscreen platform's. If the family is not installed, QFont picks a substitute, so the
    // pictures depend on the fonts of the machine that runs the tool.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// A button's word (one line, or two split at a line feed) centred in rect, shrunk until it
// fits.
void drawWord(QPainter &p, const QString &word, const QRect &rect, int pixelSize, const QColor &colour)
{
    QFont f = labelFont(pixelSize, true);
    const QStringList lines = word.split(QLatin1Char('\n'));
    // A font fits when every line's advance is at most the rect width minus 4 (2 px margin each
    // side) and the stacked line spacing is at most the height plus 1. For example, two lines in
    // the 21-px Words rect need a line spacing of at most 11 px.
    auto fits = [&](const QFont &font) {
        const QFontMetrics metrics(font);
        for (const QString &line : lines)
            if (metrics.horizontalAdvance(line) > rect.width() - 4)
                return false;
        return metrics.lineSpacing() * lines.size() <= rect.height() + 1;
    };
    // Shrinking goes 1 px at a time and stops at 7 px, where the word is drawn even if it still
    // does not fit.
    while (!fits(f) && f.pixelSize() > 7)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(rect, Qt::AlignCenter, word);
}

// The three toolbar looks, saved under the file prefixes but, text and tp.
enum Look { Pictures, Words, PicturesAndWords };

// The content of a button (icon, word or both) for a rest picture of the look, transparent
// background; size is the rest size.
QImage content(Look look, int icon, const QString &word, const QColor &wordColour)
{
    // The sizes match the rest sizes in ToolbarPictures: 27 x 21, 46 x 21 and 46 x 32.
    QImage img = look == Pictures ? blank(27, 21) : look == Words ? blank(46, 21) : blank(46, 32);
    QPainter p(&img);
    if (look == Pictures) {
        // Centres the 16 x 16 icon: (27 - 16) / 2 gives 5 and (21 - 16) / 2 gives 2 after rounding
        // down.
        p.translate(5, 2);
        drawIcon(p, icon);
    } else if (look == Words) {
        drawWord(p, word, QRect(0, 0, 46, 21), 11, wordColour);
    } else {
        p.save();
        // (46 - 16) / 2 = 15 centres the icon across the width. The icon fills rows 1 to 16, and
        // the word rect starts at 17 and ends at 31, inside the 32-px height.
        p.translate(15, 1);
        drawIcon(p, icon);
        p.restore();
        drawWord(p, word, QRect(0, 17, 46, 14), 10, wordColour);
    }
    return img;
}

// The message window's button i.
QImage content(Look look, int i, const QColor &wordColour)
{
    // i serves both as the index into words and as the icon number, so message-window button i
    // shows icon i. Only 1 to 7 have words.
    return content(look, i, QString::fromLatin1(words[i]), wordColour);
}

QImage restOf(const QImage &c)
{
    // Composites the transparent content onto toolbar grey at the same size.
    QImage img = blank(c.width(), c.height(), toolbarGrey);
    QPainter p(&img);
    p.drawImage(0, 0, c);
    return img;
}

QImage rest(Look look, int i)
{
    return restOf(content(look, i, darkLabel));
}

// A raised button face (light top and left edge, dark bottom and right edge).
void raisedFace(QImage &img)
{
    QPainter p(&img);
    const int w = img.width(), h = img.height();
    p.fillRect(0, 0, w, h, toolbarGrey);
    // The white edges stop 1 px short, and the dark rows and columns are drawn after them, so the
    // bottom-left and top-right corners end up dark.
    p.fillRect(0, 0, w - 1, 1, Qt::white);
    p.fillRect(0, 0, 1, h - 1, Qt::white);
    p.fillRect(1, h - 2, w - 2, 1, QColor(128, 128, 128));
    p.fillRect(w - 2, 1, 1, h - 2, QColor(128, 128, 128));
    p.fillRect(0, h - 1, w, 1, QColor(64, 64, 64));
    p.fillRect(w - 1, 0, 1, h, QColor(64, 64, 64));
}

// Hover pictures are 4 px wider and taller than the rest ones and overhang them by 1 px on
// the left and top: the content stays where the rest picture shows it.
QImage hoverOf(const QImage &c)
{
    // Content drawn at (1, 1) inside a face 4 px larger: a 27 x 21 Pictures content gives a 31 x
    // 25 hover picture, the size ToolbarPictures gives butOver.
    QImage img = blank(c.width() + 4, c.height() + 4);
    raisedFace(img);
    QPainter p(&img);
    p.drawImage(1, 1, c);
    return img;
}

QImage hover(Look look, int i)
{
    return hoverOf(content(look, i, hoverLabel));
}

// A button greyed out and flat, at the hover size: every dark stroke becomes a grey one with
// a white shadow below and to the right.
QImage greyedOf(const QImage &c)
{
    QImage img = blank(c.width() + 4, c.height() + 4, toolbarGrey);
    // A pixel counts as ink when it is fairly opaque (alpha above 110) and dark (grey below 170).
    // White page fills and pale colours drop out, and positions outside the content count as no
    // ink, so the shadow pass can look past the edge.
    auto ink = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= c.width() || y >= c.height())
            return false;
        QColor px = QColor::fromRgba(c.pixel(x, y));
        return px.alpha() > 110 && qGray(px.rgb()) < 170;
    };
    // The white shadow at offset 2 is written first and the grey stroke at offset 1 over it, so
    // where they overlap the grey wins and only the lower-right fringe stays white. Offset 1 puts
    // the strokes where the hover picture puts its content.
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (ink(x, y))
                img.setPixel(x + 2, y + 2, qRgb(255, 255, 255));
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (ink(x, y))
                img.setPixel(x + 1, y + 1, qRgb(128, 128, 128));
    return img;
}

// The message window's acknowledge button, greyed.
QImage greyed(Look look)
{
    // Button 6 is the acknowledge button, with its envelope icon and its word.
    return greyedOf(content(look, 6, darkLabel));
}

QImage checkBox(bool ticked)
{
    QImage img = blank(13, 13, Qt::white);
    QPainter p(&img);
    // A sunken frame: grey, then black along the top and left; white, then light grey along the
    // bottom and right.
    p.fillRect(0, 0, 12, 1, QColor(128, 128, 128));
    p.fillRect(0, 0, 1, 12, QColor(128, 128, 128));
    p.fillRect(1, 1, 10, 1, Qt::black);
    p.fillRect(1, 1, 1, 10, Qt::black);
    p.fillRect(0, 12, 13, 1, Qt::white);
    p.fillRect(12, 0, 1, 13, Qt::white);
    p.fillRect(1, 11, 11, 1, QColor(192, 192, 192));
    p.fillRect(11, 1, 1, 11, QColor(192, 192, 192));
    if (ticked) {
        // The tick is seven 1-px columns, each 3 px tall, at x 3 to 9. Their tops fall to row 7
        // and rise to row 3, so column x 5 covers rows 7 to 9, making a check mark.
        const int top[7] = {5, 6, 7, 6, 5, 4, 3};
        for (int k = 0; k < 7; ++k)
            p.fillRect(3 + k, top[k], 1, 3, Qt::black);
    }
    return img;
}

// A closed envelope filling a w x h box.
void drawEnvelope(QPainter &p, const QRectF &r, const QColor &paper, const QColor &line)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(line, 1.2));
    p.setBrush(paper);
    p.drawRoundedRect(r, 1.5, 1.5);
    // The flap's V meets 58% down the envelope. The lighter lower folds run from the bottom
    // corners to points 38% in from each side at 45% of the height.
    QPointF mid(r.center().x(), r.top() + r.height() * 0.58);
    p.drawLine(r.topLeft() + QPointF(0.8, 0.8), mid);
    p.drawLine(r.topRight() + QPointF(-0.8, 0.8), mid);
    p.setPen(QPen(line.lighter(140), 1.0));
    p.drawLine(r.bottomLeft() + QPointF(1.0, -1.0),
               QPointF(r.left() + r.width() * 0.38, r.top() + r.height() * 0.45));
    p.drawLine(r.bottomRight() + QPointF(-1.0, -1.0),
               QPointF(r.right() - r.width() * 0.38, r.top() + r.height() * 0.45));
}

QImage dorvaneLogo()
{
    QImage img = blank(60, 81);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, 0, 81);
    g.setColorAt(0.0, QColor(70, 140, 220));
    g.setColorAt(1.0, QColor(16, 52, 128));
    p.setPen(QPen(QColor(10, 30, 80), 1.0));
    p.setBrush(g);
    // Offsets of 0.5 put the 1-px antialiased outline on pixel centres, so it stays sharp.
    p.drawRoundedRect(QRectF(0.5, 0.5, 59, 80), 7, 7);
    // motion lines behind the envelope
    p.setPen(QPen(QColor(180, 215, 255), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 20), QPointF(11, 20));
    p.drawLine(QPointF(2, 27), QPointF(11, 27));
    p.drawLine(QPointF(5, 34), QPointF(11, 34));
    drawEnvelope(p, QRectF(13.5, 12.5, 40, 28), QColor(255, 252, 240), QColor(40, 60, 110));
    // a red seal
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 40));
    p.drawEllipse(QPointF(33.5, 29.5), 4.2, 4.2);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The program's name, then a smaller subtitle below it, both centred across the 60-px width.
    p.drawText(QRect(0, 50, 60, 18), Qt::AlignCenter, QStringLiteral("Dorvane"));
    f.setPixelSize(8);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(200, 225, 255));
    p.drawText(QRect(0, 66, 60, 11), Qt::AlignCenter, QStringLiteral("messages"));
    return img;
}

QImage brannockLogo()
{
    // 31 x 25 on toolbar grey, the size ToolbarPictures gives the logo, which is also the hover
    // size of a pictures-only button.
    QImage img = blank(31, 25, toolbarGrey);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, 0, 25);
    g.setColorAt(0.0, QColor(30, 130, 90));
    g.setColorAt(1.0, QColor(0, 80, 55));
    p.setPen(QPen(QColor(0, 50, 35), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 1.5, 28, 22), 4, 4);
    QFont f(QStringLiteral("Liberation Serif"));
    f.setPixelSize(17);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 215, 90));
    p.drawText(QRect(1, 0, 29, 23), Qt::AlignCenter, QStringLiteral("B"));
    // A bar under the letter, in the letter's colour.
    p.fillRect(QRectF(9, 19, 13, 1.2), QColor(255, 215, 90));
    return img;
}

// The large logo of the taller "pictures and text" toolbars: the small one, scaled up.
QImage brannockLogoBig()
{
    QImage img = blank(40, 36, toolbarGrey);
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Copies the 29 x 23 inside of the small logo without its 1-px grey margin and stretches it
    // smoothly to 36 x 34. The scale is about 1.24 across and 1.48 down, so the shape does not
    // keep its proportions.
    p.drawImage(QRect(2, 1, 36, 34), brannockLogo().copy(1, 1, 29, 23));
    return img;
}

// The grip of the bar between the message list and the view: two rows of raised dots.
QImage dragGrip()
{
    QImage img = blank(18, 12, toolbarGrey);
    QPainter p(&img);
    // Dots at x 1, 5, 9, 13 and 17 in rows 3 and 7. Each dot is a white 2 x 2, a grey 2 x 2
    // shifted by 1 px, then its shared pixel set back to grey, which leaves a white top-left and a
    // grey bottom-right edge.
    for (int x = 1; x < 18; x += 4)
        for (int y : {3, 7}) {
            p.fillRect(x, y, 2, 2, Qt::white);
            p.fillRect(x + 1, y + 1, 2, 2, QColor(128, 128, 128));
            p.fillRect(x + 1, y + 1, 1, 1, toolbarGrey);
        }
    return img;
}

QImage envelopeIcon(int size)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    // The envelope is laid out on a 32-unit grid scaled by s. At size 32, s is 1, so the envelope
    // is 27 x 18 at (2.5, 7.5), with a red 5 x 5 stamp at (22, 10).
    const qreal s = size / 32.0;
    drawEnvelope(p, QRectF(2.5 * s, 7.5 * s, 27 * s, 18 * s), QColor(255, 250, 232), QColor(30, 60, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    p.drawRect(QRectF(22 * s, 10 * s, 5 * s, 5 * s));
    return img;
}

bool save(const QImage &img, const QString &path)
{
    // Creates the file's folder first, so missing resource subfolders appear as needed. The mkpath
    // result is not checked; a folder that cannot be made shows up as a failed save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed write is reported and returned as false. Callers AND it into their result and go on
    // with the other pictures.
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The message manager's seven buttons: icon and word of each.
struct ManagerButton {
    int icon;
    const char *word;
};
// Entry 0 is a placeholder, so the index is the button number. The icons reuse drawIcon's numbers,
// so Open shows icon 6, the envelope.
const ManagerButton managerButtons[8] = {{0, ""},        {1, "New"},   {6, "Open"}, {4, "Reply"},
                                         {5, "Forward"}, {3, "Print"}, {8, "File"}, {9, "Delete"}};

bool saveManagerToolbar(const QString &folder)
{
    // Each look is paired with its three file prefixes, so each button gets files such as
    // but3.png, butOver3.png and butDisable3.png.
    const struct {
        Look look;
        const char *rest, *over, *disable;
    } families[] = {{Pictures, "but", "butOver", "butDisable"},
                    {Words, "text", "textOver", "textDisable"},
                    {PicturesAndWords, "tp", "tpOver", "tpDisable"}};
    bool ok = true;
    for (const auto &f : families)
        for (int i = 1; i <= 7; ++i) {
            const QString word = QString::fromLatin1(managerButtons[i].word);
            const int icon = managerButtons[i].icon;
            const QString n = QString::number(i) + QStringLiteral(".png");
            ok &= save(restOf(content(f.look, icon, word, darkLabel)), folder + QLatin1String(f.rest) + n);
            ok &= save(hoverOf(content(f.look, icon, word, hoverLabel)), folder + QLatin1String(f.over) + n);
            // Button 1 gets no disabled picture; buttons 2 to 7 get one in each look.
            if (i >= 2)
                ok &= save(greyedOf(content(f.look, icon, word, darkLabel)),
                           folder + QLatin1String(f.disable) + n);
        }
    return ok;
}

// The new-message window's four buttons: icon, word of the text-only look and word of the
// pictures-and-text look.
struct NewMessageButton {
    int icon;
    const char *word;
    const char *shortWord;
};
const NewMessageButton newMessageButtons[5] = {{0, "", ""},
                                               {7, "Send", "Send"},
                                               {2, "View Old", "View Old"},
                                               {3, "Print", "Print"},
                                               {10, "Send\nLater", "S.Later"}};

bool saveNewMessageToolbar(const QString &folder)
{
    // Short words are used only in the pictures-and-words look, where the word rect is just 14 px
    // tall, so the two-line Send Later word is replaced by a one-line one.
    const struct {
        Look look;
        const char *rest, *over;
        bool shortWords;
    } families[] = {{Pictures, "but", "butOver", false},
                    {Words, "text", "textOver", false},
                    {PicturesAndWords, "tp", "tpOver", true}};
    bool ok = true;
    // k is also the file suffix of the disabled pictures: 0 for pictures, 1 for words, 2 for
    // pictures and words. For example, sendDisable2.png is the greyed Send button of the
    // pictures-and-text look.
    for (int k = 0; k < 3; ++k) {
        const auto &f = families[k];
        auto contentOf = [&](int i, const QColor &colour) {
            const NewMessageButton &b = newMessageButtons[i];
            return content(f.look, b.icon, QString::fromLatin1(f.shortWords ? b.shortWord : b.word), colour);
        };
        for (int i = 1; i <= 4; ++i) {
            const QString n = QString::number(i) + QStringLiteral(".png");
            ok &= save(restOf(contentOf(i, darkLabel)), folder + QLatin1String(f.rest) + n);
            ok &= save(hoverOf(contentOf(i, hoverLabel)), folder + QLatin1String(f.over) + n);
        }
        // The disabled looks of buttons 1 and 4 lie over the button's hover place, one per look.
        const QString n = QString::number(k) + QStringLiteral(".png");
        ok &= save(greyedOf(contentOf(1, darkLabel)), folder + QStringLiteral("sendDisable") + n);
        ok &= save(greyedOf(contentOf(4, darkLabel)), folder + QStringLiteral("laterDisable") + n);
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // The application is built before argc is checked because QGuiApplication removes the Qt
    // options it recognises from argc and argv. It also has to exist before any QPainter can draw
    // text.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makePictures <resources folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // filePath keeps the trailing slash, so file names can be appended directly.
    const QString tb = out.filePath(QStringLiteral("toolbar/serverWindow/"));
    const QString pics = out.filePath(QStringLiteral("pictures/"));
    // Every picture is attempted even after one fails; ok only records whether any write failed.
    bool ok = true;
    for (int i = 1; i <= 6; ++i) {
        ok &= save(rest(Pictures, i), tb + QStringLiteral("but%1.png").arg(i));
        ok &= save(hover(Pictures, i), tb + QStringLiteral("butOver%1.png").arg(i));
        ok &= save(rest(Words, i), tb + QStringLiteral("text%1.png").arg(i));
        ok &= save(hover(Words, i), tb + QStringLiteral("textOver%1.png").arg(i));
        ok &= save(rest(PicturesAndWords, i), tb + QStringLiteral("tp%1.png").arg(i));
        ok &= save(hover(PicturesAndWords, i), tb + QStringLiteral("tpOver%1.png").arg(i));
    }
    const QString reply = out.filePath(QStringLiteral("toolbar/reply/"));
    // The reply window's single button uses entry 7 of words and icon 7, saved as button 1 in the
    // reply folder.
    ok &= save(rest(Pictures, 7), reply + QStringLiteral("but1.png"));
    ok &= save(hover(Pictures, 7), reply + QStringLiteral("butOver1.png"));
    ok &= save(rest(Words, 7), reply + QStringLiteral("text1.png"));
    ok &= save(hover(Words, 7), reply + QStringLiteral("textOver1.png"));
    ok &= save(rest(PicturesAndWords, 7), reply + QStringLiteral("tp1.png"));
    ok &= save(hover(PicturesAndWords, 7), reply + QStringLiteral("tpOver1.png"));
    ok &= save(greyed(Pictures), tb + QStringLiteral("ackButDis.png"));
    ok &= save(greyed(Words), tb + QStringLiteral("ackTextDis.png"));
    ok &= save(greyed(PicturesAndWords), tb + QStringLiteral("ackTpDis.png"));
    ok &= save(checkBox(false), pics + QStringLiteral("checkEmpty.png"));
    ok &= save(checkBox(true), pics + QStringLiteral("checkTicked.png"));
    ok &= save(dorvaneLogo(), pics + QStringLiteral("dorvaneLogo.png"));
    ok &= save(brannockLogo(), pics + QStringLiteral("brannockLogo.png"));
    ok &= save(brannockLogoBig(), pics + QStringLiteral("brannockLogoBig.png"));
    // The window icon is the 32 x 32 envelope.
    ok &= save(envelopeIcon(32), pics + QStringLiteral("messageWindow.png"));
    ok &= saveManagerToolbar(out.filePath(QStringLiteral("toolbar/openFile/")));
    ok &= save(dragGrip(), pics + QStringLiteral("dragGrip.png"));
    ok &= saveNewMessageToolbar(out.filePath(QStringLiteral("toolbar/newMessage/")));
    // 0 when every picture was written, 1 when any write failed, 2 on wrong usage.
    return ok ? 0 : 1;
}
