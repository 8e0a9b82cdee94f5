/*
 * Runs poppler's command-line tools as child processes and parses their standard output: word
 * boxes from pdftotext -bbox converted to centimetres, the layout text, the page count from
 * pdfinfo, and one page rendered by pdftoppm. A tool that fails to start, exits non-zero or runs
 * past two minutes yields an empty result, so callers see no words, empty text, zero pages or a
 * null image.
 */
#include "common/pdfReader.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace testSupport
{

namespace
{
// Gives empty output on a timeout of 120 seconds, a crash or a non-zero exit code.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// "&amp;" is replaced last so that an escaped entity such as "&amp;lt;" becomes the text "&lt;"
// rather than "<".
QString unescape(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}
} // namespace

QList<PdfWord> pdfWords(const QString &pdf)
{
    const QString html = QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    // One pattern matches both page tags and word tags in document order, so each word takes the
    // number and size of the most recent page tag.
    static const QRegularExpression token(QStringLiteral(
        R"re(<page[^>]*?width="([\d.]+)"[^>]*?height="([\d.]+)"[^>]*>|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    // 72 points to the inch and 2.54 cm to the inch: an A4 width of 595.28 points gives 21.0 cm.
    constexpr double cmPerPoint = 2.54 / 72;
    QList<PdfWord> words;
    int page = 0;
    QSizeF pageSize;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            pageSize = QSizeF(m.captured(1).toDouble() * cmPerPoint, m.captured(2).toDouble() * cmPerPoint);
            continue;
        }
        PdfWord w;
        w.page = page;
        w.pageSize = pageSize;
        w.text = unescape(m.captured(7));
        w.box = QRectF(QPointF(m.captured(3).toDouble() * cmPerPoint, m.captured(4).toDouble() * cmPerPoint),
                       QPointF(m.captured(5).toDouble() * cmPerPoint, m.captured(6).toDouble() * cmPerPoint));
        words.append(w);
    }
    return words;
}

// Keeps the words whose text equals text exactly, in their original order.
QList<PdfWord> pdfWordsNamed(const QList<PdfWord> &words, const QString &text)
{
    QList<PdfWord> found;
    for (const PdfWord &w : words)
        if (w.text == text)
            found.append(w);
    return found;
}

QString pdfText(const QString &pdf)
{
    return QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

// Reads the number after "Pages:" at the start of a line of pdfinfo's output; 0 when the tool
// failed or printed no such line.
int pdfPageCount(const QString &pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    static const QRegularExpression pages(QStringLiteral(R"(^Pages:\s+(\d+))"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// -singlefile makes pdftoppm write stem plus ".pgm" with no page number in the name, and -gray
// makes it a grey map; the picture is loaded before the temporary folder is removed on return.
QImage pdfPageImage(const QString &pdf, int page, int dpi)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString stem = dir.filePath(QStringLiteral("page"));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                   QString::number(page), QStringLiteral("-l"), QString::number(page),
                   QStringLiteral("-singlefile"), pdf, stem});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return QImage(stem + QStringLiteral(".pgm"));
}

} // namespace testSupport
