#include "compose/frmPrint.h"

#include "platform/DialogRunner.h"
#include "platform/frmMessageBox.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>
#include <QRectF>
#include <QTextBoundaryFinder>

#include <array>
#include <utility>

namespace
{

constexpr double cmPerInch = 2.54;
constexpr double textTop = 7.5;         // first line of the message text
constexpr double textLeft = 0.5;        // left edge of every text line
constexpr double continuationTop = 0.5; // first line of text on a further page
constexpr double tickWidth = 0.3175;
constexpr double tickHeight = 0.344;
constexpr double logoWidth = 55 * cmPerInch / 96; // the logo's own size at 96 pixels per inch
constexpr double logoHeight = 73 * cmPerInch / 96;

bool isSet(const QString &flag)
{
    return flag == QLatin1String("1");
}

// The product logo, 55 x 73 pixels: a sheet of message paper with a folded corner and a tick.
const QImage &logoPicture()
{
    static const QImage picture = [] {
        QImage image(55, 73, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(24, 52, 120);
        p.setPen(QPen(ink, 2));
        QPainterPath sheet;
        sheet.moveTo(4, 4);
        sheet.lineTo(38, 4);
        sheet.lineTo(51, 17);
        sheet.lineTo(51, 69);
        sheet.lineTo(4, 69);
        sheet.closeSubpath();
        p.fillPath(sheet, QColor(255, 236, 160));
        p.drawPath(sheet);
        p.drawPolyline(QPolygonF({QPointF(38, 4), QPointF(38, 17), QPointF(51, 17)}));
        p.setPen(QPen(ink, 1));
        for (int y = 26; y <= 44; y += 6)
            p.drawLine(QPointF(10, y), QPointF(45, y));
        p.setPen(QPen(QColor(200, 30, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(14, 55), QPointF(22, 62), QPointF(40, 48)}));
        return image;
    }();
    return picture;
}

} // namespace

frmPrint::frmPrint() : Form(QStringLiteral("Print")) {}

frmPrint::~frmPrint() = default;

frmPrint *frmPrint::instance()
{
    frmPrint *form = Form::single<frmPrint>();
    form->load();
    return form;
}

QPrinter *frmPrint::programPrinter()
{
    // Lives as long as the program; reachable through this pointer to the end.
    static QPrinter *printer = new QPrinter(QPrinter::HighResolution);
    return printer;
}

bool frmPrint::choosePrinter(QWidget *parent)
{
    QPrinter *printer = programPrinter();
    printer->setCopyCount(1);
    printer->setDocName(QStringLiteral("Dorvane message"));
    QPrintDialog dialog(printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    return runDialog(&dialog, QStringLiteral("print")) == QDialog::Accepted;
}

double frmPrint::cmX(double cm) const
{
    return cm * m_painter->device()->logicalDpiX() / cmPerInch;
}
double frmPrint::cmY(double cm) const
{
    return cm * m_painter->device()->logicalDpiY() / cmPerInch;
}

void frmPrint::useFont(double points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    m_painter->setFont(font);
}

double frmPrint::textWidth(const QString &text) const
{
    const QFontMetricsF metrics(m_painter->font(), m_painter->device());
    return metrics.horizontalAdvance(text) * cmPerInch / m_painter->device()->logicalDpiX();
}

double frmPrint::lineHeight() const
{
    const QFontMetricsF metrics(m_painter->font(), m_painter->device());
    return metrics.height() * cmPerInch / m_painter->device()->logicalDpiY();
}

double frmPrint::pageHeight() const
{
    return m_painter->device()->height() * cmPerInch / m_painter->device()->logicalDpiY();
}

double frmPrint::pageWidth() const
{
    return m_painter->device()->width() * cmPerInch / m_painter->device()->logicalDpiX();
}

void frmPrint::xy(const QString &position)
{
    const qsizetype comma = position.indexOf(u',');
    m_pos = QPointF(position.left(comma).toDouble(), position.mid(comma + 1).toDouble());
}

void frmPrint::print(const QString &text, bool newLine)
{
    const QFontMetricsF metrics(m_painter->font(), m_painter->device());
    m_painter->drawText(QPointF(cmX(m_pos.x()), cmY(m_pos.y()) + metrics.ascent()), text);
    if (newLine)
        m_pos = QPointF(0, m_pos.y() + lineHeight());
    else
        m_pos.rx() += textWidth(text);
}

void frmPrint::line(double x1, double y1, double x2, double y2)
{
    m_painter->drawLine(QPointF(cmX(x1), cmY(y1)), QPointF(cmX(x2), cmY(y2)));
}

void frmPrint::check(const QString &position)
{
    xy(position);
    const QRectF box(cmX(m_pos.x()), cmY(m_pos.y()), cmX(tickWidth), cmY(tickHeight));
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, box.width() * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    m_painter->setPen(pen);
    m_painter->drawPolyline(
        QPolygonF({QPointF(box.left() + box.width() * 0.12, box.top() + box.height() * 0.55),
                   QPointF(box.left() + box.width() * 0.40, box.top() + box.height() * 0.85),
                   QPointF(box.left() + box.width() * 0.90, box.top() + box.height() * 0.12)}));
    m_painter->restore();
}

namespace
{

using Measure = std::function<double(const QString &)>;

// The length of the longest prefix of text that is at most limit wide (0 when not even the first
// character fits). Widths only grow as characters are added: it measures at guess characters
// (the length of the line before, near the answer for text like it), then steps away from there
// by doubling steps until it passes the answer, then halves between the last prefix that fits and
// the first that does not. A guess near the answer takes a few measurements of about a line.
qsizetype longestFitting(QStringView text, double limit, const Measure &width, qsizetype guess)
{
    const auto fits = [&](qsizetype length) {
        return length == 0 || width(text.first(length).toString()) <= limit;
    };
    if (text.isEmpty())
        return 0;
    qsizetype fitting = 0, over = 0;
    const qsizetype start = qBound(qsizetype(1), guess, text.size());
    if (fits(start)) {
        fitting = start;
        for (qsizetype step = 1;; step *= 2) {
            if (fitting == text.size())
                return fitting;
            const qsizetype probe = qMin(fitting + step, text.size());
            if (!fits(probe)) {
                over = probe;
                break;
            }
            fitting = probe;
        }
    } else {
        over = start;
        for (qsizetype step = 1;; step *= 2) {
            const qsizetype probe = qMax(over - step, qsizetype(0));
            if (fits(probe)) {
                fitting = probe;
                break;
            }
            over = probe;
        }
    }
    while (over - fitting > 1) {
        const qsizetype middle = (fitting + over) / 2;
        if (fits(middle))
            fitting = middle;
        else
            over = middle;
    }
    return fitting;
}

// A word wider than the line would run past the edge of the paper and be lost there: it is
// broken into lines of the line's width instead, each the longest piece that fits, broken only
// between characters as they are read (never inside a pair of surrogates or between a letter and
// its accent), at least one of them per line. closing (the blank after the word) stays with the
// last piece, as it would with the whole word.
void breakWord(QStringView word, QStringView closing, double limit, const Measure &width, qsizetype guess,
               QStringList &lines)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
    qsizetype pos = 0;
    for (;;) {
        const QStringView rest = word.sliced(pos);
        qsizetype length = longestFitting(rest, limit, width, guess);
        if (length == rest.size()) {
            lines.append(rest.toString() + closing.toString());
            return;
        }
        characters.setPosition(pos + length);
        if (!characters.isAtBoundary())
            characters.toPreviousBoundary();
        if (characters.position() <= pos) {
            characters.setPosition(pos);
            characters.toNextBoundary();
        }
        length = characters.position() - pos;
        lines.append(rest.first(length).toString());
        pos += length;
        guess = length;
    }
}

// The lines of one paragraph (no LF in it). Widths only grow as characters are added, so a
// prefix wider than the limit stands for all longer ones: every step measures only prefixes of
// the text still to print, and no more of them than decides the step (the longest about twice
// a line), and finds the last blank prefix that fits by halving. The work is linear in the
// paragraph's length.
void wrapParagraph(QStringView paragraph, double limit, const Measure &width, QStringList &lines)
{
    qsizetype pos = 0;
    qsizetype end = paragraph.size();
    qsizetype lastLine = 0;
    const auto fits = [&](qsizetype length) {
        return width(paragraph.sliced(pos, length).toString()) <= limit;
    };
    // The length of a prefix of the rest that is wider than the limit, or -1 when the whole
    // rest fits.
    const auto widerPrefix = [&]() -> qsizetype {
        for (qsizetype probe = qBound(qsizetype(64), 2 * lastLine, qsizetype(4096));; probe *= 2) {
            const qsizetype length = qMin(probe, end - pos);
            if (!fits(length))
                return length;
            if (length == end - pos)
                return -1;
        }
    };
    QList<qsizetype> blanks;
    bool oneWideWord = false; // the rest is one word wider than the line
    for (qsizetype wider = widerPrefix(); wider >= 0; wider = widerPrefix()) {
        // The prefixes ending with a blank, shortest first: the last that fits, or the
        // shortest when none fits. Only those shorter than the wider prefix may fit.
        blanks.clear();
        for (qsizetype blank = paragraph.indexOf(u' ', pos); blank >= 0 && blank < pos + wider;
             blank = paragraph.indexOf(u' ', blank + 1))
            blanks.append(blank);
        qsizetype fitting = -1, over = blanks.size();
        while (over - fitting > 1) {
            const qsizetype middle = (fitting + over) / 2;
            if (fits(blanks[middle] + 1 - pos))
                fitting = middle;
            else
                over = middle;
        }
        qsizetype taken = -1;
        if (fitting >= 0) {
            taken = blanks[fitting] + 1;
            lines.append(paragraph.sliced(pos, taken - pos).toString());
        } else {
            // Not even the first word fits with its blank: it has a line of its own, or more
            // than one when the word alone is wider than the line.
            const qsizetype first = paragraph.indexOf(u' ', pos);
            if (first < 0 || first >= end) {
                oneWideWord = true; // no blank at all
                break;
            }
            taken = first + 1;
            breakWord(paragraph.sliced(pos, first - pos), paragraph.sliced(first, 1), limit, width,
                      qMax(lastLine, qsizetype(64)), lines);
        }
        lastLine = taken - pos;
        // The rest loses its leading and trailing blanks.
        pos = taken;
        while (pos < end && paragraph.at(pos) == u' ')
            ++pos;
        while (end > pos && paragraph.at(end - 1) == u' ')
            --end;
    }
    if (oneWideWord)
        breakWord(paragraph.sliced(pos, end - pos), {}, limit, width, qMax(lastLine, qsizetype(64)), lines);
    else
        lines.append(paragraph.sliced(pos, end - pos).toString());
}

// How much of a value prints on its line, room wide: all of it when its letters fit (its
// closing blanks may pass the edge, they print nothing); otherwise up to the last blank that
// fits after a word, or, when there is none, the longest run of whole characters that fits
// (possibly none).
qsizetype partOnItsLine(QStringView value, double room, const Measure &width)
{
    qsizetype letters = value.size();
    while (letters > 0 && value.at(letters - 1) == u' ')
        --letters;
    const qsizetype fitting = longestFitting(value.first(letters), room, width, 64);
    if (fitting == letters)
        return value.size();
    qsizetype firstLetter = 0;
    while (value.at(firstLetter) == u' ')
        ++firstLetter;
    if (fitting > 0) {
        const qsizetype blank = value.lastIndexOf(u' ', fitting - 1);
        if (blank > firstLetter)
            return blank + 1;
    }
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, value.first(letters));
    characters.setPosition(fitting);
    if (!characters.isAtBoundary())
        characters.toPreviousBoundary();
    return qMax(characters.position(), qsizetype(0));
}

} // namespace

QStringList frmPrint::textLines(const QString &message, double limit,
                                const std::function<double(const QString &)> &width)
{
    QString text = message;
    text.remove(u'\r');
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        wrapParagraph(QStringView(text).sliced(start, end - start), limit, width, lines);
        start = end + 1;
    }
    return lines;
}

void frmPrint::PrintText()
{
    message.remove(u'\r');
    useFont(8, false);
    m_pos.setY(textTop);
    const QFontMetricsF metrics(m_painter->font(), m_painter->device());
    const double cmPerUnit = cmPerInch / m_painter->device()->logicalDpiX();
    const auto width = [&](const QString &text) { return metrics.horizontalAdvance(text) * cmPerUnit; };
    QStringList lines = textLines(message, textWidthCm, width);
    for (const QString &rest : std::as_const(m_valuesGoingOn))
        lines += textLines(rest, textWidthCm, width);
    const double height = lineHeight();
    const double bottom = pageHeight();
    qsizetype i = 0;
    // What fits on the sheet's page; the rest continues on further pages after the frame.
    for (; i < lines.size() && m_pos.y() + height <= bottom; ++i) {
        m_pos.setX(textLeft);
        print(lines.at(i));
    }
    m_overflow = lines.mid(i);
}

void frmPrint::printValue(const QString &value, const char *label)
{
    // A value runs past its rule and the frame as far as it needs; only what the paper cannot
    // hold goes on after the message text, so none of it is lost past the printable area.
    const QFontMetricsF metrics(m_painter->font(), m_painter->device());
    const double cmPerUnit = cmPerInch / m_painter->device()->logicalDpiX();
    const qsizetype onLine = partOnItsLine(value, pageWidth() - m_pos.x(), [&](const QString &text) {
        return metrics.horizontalAdvance(text) * cmPerUnit;
    });
    if (onLine == value.size()) {
        print(value);
        return;
    }
    print(value.first(onLine));
    qsizetype rest = onLine;
    while (value.at(rest) == u' ')
        ++rest;
    m_valuesGoingOn.append(QString::fromLatin1(label) + u' ' + value.sliced(rest));
}

PrintJob::~PrintJob()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool PrintJob::finish()
{
    if (m_failed)
        return false;
    if (!m_painter.isActive())
        return true;
    if (m_painter.end())
        return true;
    m_failed = true;
    frmPrint::reportFailure();
    return false;
}

void frmPrint::reportFailure()
{
    const QPrinter *printer = programPrinter();
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat;
    frmMessageBox::Mes(QStringLiteral("Unable to print the message %1 %2!")
                           .arg(toFile ? QStringLiteral("to") : QStringLiteral("on"),
                                toFile ? printer->outputFileName() : printer->printerName()));
}

bool frmPrint::PrintMessage()
{
    PrintJob job;
    return PrintMessage(job) && job.finish();
}

bool frmPrint::PrintMessage(PrintJob &job)
{
    QPrinter *printer = programPrinter();
    QPainter &painter = job.m_painter;
    bool ok = !job.m_failed;
    const bool reported = !ok;
    if (ok) {
        // The first message begins the document; every further one starts on a new page.
        ok = painter.isActive() ? printer->newPage() : painter.begin(printer);
        if (ok) {
            m_painter = &painter;
            painter.save();
            ok = printSheet();
            painter.restore();
            m_painter = nullptr;
        }
        if (!ok) {
            job.m_failed = true;
            if (painter.isActive()) {
                printer->abort();
                painter.end();
            }
        }
    }
    m_overflow.clear();
    m_valuesGoingOn.clear();
    unload(CloseReason::Code);
    if (!ok && !reported)
        reportFailure();
    return ok;
}

namespace
{

// The sheet, in centimetres from the top-left corner of the printable area ("x,y" for the
// positions the form's own xy() reads).

// The fixed texts, in the order they print: size in points, bold, text (UTF-8), position
// (empty: right after the text before it).
struct SheetText {
    double points;
    bool bold;
    const char *text;
    const char *at;
};
constexpr SheetText sheetTexts[] = {
    {10, true, "Urgent", "8.05,0.67"}, {10, true, "From:", "1,0.3"},      {10, true, "To:", "1,0.8"},
    {10, true, "Date/Time:", "1,1.3"}, {10, true, "Subject:", "1,2.5"},   {10, true, "Name:", "1,3.0"},
    {10, true, "Company:", "1,3.5"},   {10, true, "Account #:", "1,4.0"}, {10, true, "Phone:", "1,4.5"},
    {10, true, "Fax:", "1,5.0"},       {6, true, "Ext.", "7.0,4.66"},     {16, false, "Dorvane", "3.25,1.9"},
    {10, false, "\u2122", ""},
};

// The listed checks (in the order of listedChecks): where the caption prints and where the tick
// of a set flag goes. Their captions print in 9 points.
struct CheckPlace {
    const char *caption;
    const char *tick;
};
constexpr std::array<CheckPlace, listedChecks.size()> checkPlaces{{{"2.2,5.75", "5.3,5.75"},
                                                                   {"2.2,6.15", "5.3,6.15"},
                                                                   {"2.2,6.55", "5.3,6.55"},
                                                                   {"6,5.75", "9.1,5.75"},
                                                                   {"6,6.15", "9.1,6.15"},
                                                                   {"6,6.55", "9.1,6.55"}}};
constexpr char urgentTick[] = "7.4,0.65";
constexpr double valuePoints = 9;
// "(manual fax)" beside the fax number when the manual-fax flag is set.
constexpr char manualFaxAt[] = "6,5.05";

// The rules under the values and between the checks.
constexpr double sheetRules[][4] = {{2.1, 0.7, 7.0, 0.7},   {2.1, 1.2, 7.0, 1.2}, {2.9, 1.7, 9.5, 1.7},
                                    {2.5, 2.9, 9.5, 2.9},   {2.2, 3.4, 9.5, 3.4}, {2.8, 3.9, 9.5, 3.9},
                                    {2.9, 4.4, 9.5, 4.4},   {2.3, 5.4, 9.5, 5.4}, {2.3, 4.9, 9.5, 4.9},
                                    {7.8, 0.5, 7.8, 1.2},   {5.1, 5.7, 5.1, 6.9}, {5.13, 5.7, 5.13, 6.9},
                                    {2.1, 6.1, 5.7, 6.1},   {2.1, 6.5, 5.7, 6.5}, {8.9, 5.7, 8.9, 6.9},
                                    {8.93, 5.7, 8.93, 6.9}, {5.9, 6.1, 9.5, 6.1}, {5.9, 6.5, 9.5, 6.5}};

} // namespace

bool frmPrint::printSheet()
{
    QPrinter *printer = programPrinter();
    QPainter &painter = *m_painter;
    painter.setPen(QPen(Qt::black, 0));

    for (const SheetText &text : sheetTexts) {
        useFont(text.points, text.bold);
        if (*text.at)
            xy(QString::fromLatin1(text.at));
        print(QString::fromUtf8(text.text), false);
    }
    useFont(valuePoints, false);
    for (size_t i = 0; i < checkPlaces.size(); ++i) {
        xy(QString::fromLatin1(checkPlaces[i].caption));
        print(QString::fromLatin1(listedChecks[i].caption));
    }

    if (isSet(urgent))
        check(QString::fromLatin1(urgentTick));
    for (size_t i = 0; i < chk.size(); ++i)
        if (isSet(chk[i]))
            check(QString::fromLatin1(checkPlaces[i].tick));

    painter.drawImage(QRectF(cmX(0.5), cmY(5.4), cmX(logoWidth), cmY(logoHeight)), logoPicture());

    useFont(valuePoints, false);
    struct Value {
        QString frmPrint::*field;
        const char *at;
        const char *label;
    };
    static constexpr Value values[] = {{&frmPrint::from, "2.2,0.35", "From:"},
                                       {&frmPrint::toName, "2.2,0.85", "To:"},
                                       {&frmPrint::dateTime, "3.0,1.35", "Date/Time:"},
                                       {&frmPrint::subject, "2.6,2.55", "Subject:"},
                                       {&frmPrint::person, "2.3,3.05", "Name:"},
                                       {&frmPrint::company, "2.9,3.55", "Company:"},
                                       {&frmPrint::accountNum, "3.0,4.05", "Account #:"},
                                       {&frmPrint::phoneNum, "2.4,4.55", "Phone:"},
                                       {&frmPrint::ext, "7.5,4.55", "Ext."},
                                       {&frmPrint::faxNum, "2.4,5.05", "Fax:"}};
    m_valuesGoingOn.clear();
    for (const Value &value : values) {
        xy(QString::fromLatin1(value.at));
        printValue(this->*value.field, value.label);
    }
    if (isSet(manual)) {
        xy(QString::fromLatin1(manualFaxAt));
        print(QStringLiteral("(manual fax)"));
    }

    for (const auto &r : sheetRules)
        line(r[0], r[1], r[2], r[3]);

    PrintText();

    // The frame grows with the text, down to the end of the page at most.
    const double y = m_pos.y();
    const double b = std::min(y > 13.2 ? y + 0.5 : 13.5, pageHeight());
    const double boxes[][4] = {
        {0, 0, 10.5, 0},      {0, 0, 0, b},         {10.5, 0, 10.5, b},   {0, b, 10.5, b},
        {7.2, 0.5, 9.5, 0.5}, {7.2, 0.5, 7.2, 1.2}, {9.5, 0.5, 9.5, 1.2}, {7.2, 1.2, 9.5, 1.2},
        {2.1, 5.7, 5.7, 5.7}, {2.1, 5.7, 2.1, 6.9}, {2.1, 6.9, 5.7, 6.9}, {5.7, 5.7, 5.7, 6.9},
        {5.9, 5.7, 9.5, 5.7}, {5.9, 5.7, 5.9, 6.9}, {5.9, 6.9, 9.5, 6.9}, {9.5, 5.7, 9.5, 6.9}};
    for (const auto &r : boxes)
        line(r[0], r[1], r[2], r[3]);

    // Text that did not fit on the sheet's page runs on over further pages.
    useFont(8, false);
    const double height = lineHeight();
    bool onSheetPage = true;
    for (const QString &text : std::as_const(m_overflow)) {
        if (onSheetPage || m_pos.y() + height > pageHeight()) {
            if (!printer->newPage())
                return false;
            onSheetPage = false;
            m_pos.setY(continuationTop);
        }
        m_pos.setX(textLeft);
        print(text);
    }
    return true;
}
