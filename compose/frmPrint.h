#pragma once
// The print form: never shown. A print command fills its fields with texts and calls
// PrintMessage, which lays the message out as a framed sheet on one page of the program's
// printer (in centimetres from the top-left corner of the printable area), ends the document
// and unloads the form, so the next print starts again from empty fields. A command that prints
// several messages prints them into one PrintJob: one document, each message from a new page.
// Nothing is lost past the edge of the paper: a word wider than the text's line is broken at the
// line's width, and what of a value the paper cannot hold on its line goes on after the text,
// behind the value's label; text below the page goes on over further pages.
#include "platform/Form.h"
#include "store/message.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include <QPainter>

class QPrinter;

// One document on the program's printer that several messages print into, one after the
// other, each from a new page (so a PDF file holds them all). It begins when its first message
// prints; finish() ends it. A job left unfinished keeps the pages printed so far.
class PrintJob
{
public:
    PrintJob() = default;
    ~PrintJob();
    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    // Ends the document (nothing to do when nothing printed). False when the printer failed,
    // reported through frmMessageBox::Mes; a job that failed earlier returns false unreported.
    bool finish();

private:
    friend class frmPrint;
    QPainter m_painter;
    bool m_failed = false;
};

class frmPrint : public Form
{
    Q_OBJECT
public:
    frmPrint();
    ~frmPrint() override;

    // The shared print form, created empty and loaded on first touch (and again after a print).
    static frmPrint *instance();

    // The program's printer: the one every print goes to, and the one a printer dialog sets up.
    static QPrinter *programPrinter();
    // The printer dialog of every print command (through the dialog runner, purpose "print"):
    // one copy, no selection range, and the PDF file output offered beside the printers, so
    // that a computer with no printer set up can still print. True when the user chose Print.
    static bool choosePrinter(QWidget *parent = nullptr);

    // Fields (plain texts, printed as they stand).
    QString from;
    QString toName;
    QString dateTime;
    QString subject;
    QString person;
    QString company;
    QString accountNum;
    QString phoneNum;
    QString ext;
    QString faxNum;
    QString message;
    // Flags: set only when exactly "1".
    QString urgent;
    QString manual;
    // The listed checks, in the order of listedChecks (store/message.h).
    std::array<QString, listedChecks.size()> chk;

    // The one conversion of a message into the boxes: the subject ("(no subject)" when it is
    // empty), the caller's details, "1" in the urgent, check and manual boxes of the set flags
    // and the text. The caller fills from, toName and
    // dateTime.
    void fillFrom(const Message &message);

    // Prints the page and unloads the form. Returns false when the printer failed (nothing
    // could be printed, or the document could not be finished); the failure is reported through
    // frmMessageBox::Mes, the unfinished document is discarded, and the form is unloaded all
    // the same.
    bool PrintMessage();
    // The same into a job: the message's pages follow the job's earlier ones, and the document
    // stays open for the next message. A failure is reported and discards the whole job.
    bool PrintMessage(PrintJob &job);

    // "Unable to print the message ...!" for the program's printer.
    static void reportFailure();

    // The lines the message text prints as: CRs removed, one paragraph per LF, a paragraph
    // wider than limit wrapped after spaces, a word wider than limit broken into pieces that fit.
    // width measures a text in the units of limit.
    static QStringList textLines(const QString &message, double limit,
                                 const std::function<double(const QString &)> &width);

    // Width of the printed text column, centimetres.
    static constexpr double textWidthCm = 9.5;

private:
    // Draws the sheet (and the pages its text runs on to) with the painter; false when the
    // printer refused a further page.
    bool printSheet();
    void PrintText();
    void xy(const QString &position);
    void check(const QString &position);
    // Prints a text at the current position; newLine moves down one line of the current font
    // to the left edge, otherwise the position moves to the end of the text.
    void print(const QString &text, bool newLine = true);
    // Prints a value of the sheet on its line at the current position, as far as the printable
    // area reaches; what would pass it goes on after the message text, behind label.
    void printValue(const QString &value, const char *label);
    void useFont(double points, bool bold);
    void line(double x1, double y1, double x2, double y2);
    double cmX(double cm) const;
    double cmY(double cm) const;
    double textWidth(const QString &text) const; // centimetres
    double lineHeight() const;                   // centimetres
    double pageHeight() const;                   // centimetres of the printable area
    double pageWidth() const;                    // centimetres of the printable area

    QPainter *m_painter = nullptr;
    QPointF m_pos;          // current position, centimetres
    QStringList m_overflow; // text lines below the end of the sheet's page
    // The values the paper could not hold on their lines: what went past the printable area,
    // behind the value's label, printed after the message text.
    QStringList m_valuesGoingOn;
};
