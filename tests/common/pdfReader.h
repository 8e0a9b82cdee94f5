#pragma once
// Reads back a printed PDF with poppler's tools: the words with their boxes, the plain text,
// the number of pages and a page as a grey picture.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace testSupport
{

struct PdfWord {
    QString text;
    QRectF box; // centimetres from the page's top-left corner
    int page = 1;
    QSizeF pageSize; // of the word's page, centimetres
};

// Every word of the document (pdftotext -bbox), in reading order.
QList<PdfWord> pdfWords(const QString &pdf);
// The words of one line that start with text, in order; empty when missing.
QList<PdfWord> pdfWordsNamed(const QList<PdfWord> &words, const QString &text);
// The plain text (pdftotext -layout).
QString pdfText(const QString &pdf);
int pdfPageCount(const QString &pdf);
// One page (1-based) rendered in grey at dpi dots per inch; a null image on failure.
QImage pdfPageImage(const QString &pdf, int page, int dpi);

} // namespace testSupport
