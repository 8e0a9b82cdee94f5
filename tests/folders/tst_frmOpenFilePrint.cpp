// The message manager's Print command: one printer dialog and one print job for the selected
// lines, one page each in list order, read back from the one PDF with pdftotext; From and To by
// folder; queued messages found again in a changed queue; lines whose message is gone, damaged
// files, Cancel and a failing printer; words and values too long for the paper.
#include "common/managerFixture.h"
#include "common/pdfReader.h"
#include "common/printAnswers.h"
#include "common/queueSamples.h"
#include "common/testSupport.h"
#include "compose/frmPrint.h"
#include "folders/frmOpenFile.h"
#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "store/ProgramState.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using testSupport::PdfWord;
using testSupport::StoredMessage;

namespace
{

// Answers the printer dialog (the printer writes a PDF file, or the dialog is cancelled) and
// counts the print forms that came and went: each message is printed by a print form of its
// own, which unloads once its page is out.
class PrintJobs : public DialogRunner
{
public:
    explicit PrintJobs(const QString &folder) : m_folder(folder)
    {
        m_previous = program().setDialogs(this);
        watchNextForm();
    }
    ~PrintJobs() override
    {
        program().setDialogs(m_previous);
        if (m_watched && !m_watched->isLoaded())
            delete m_watched.data();
    }

    bool accept = true;
    QString output; // where the printer writes (printed.pdf when empty)
    int asked = 0;
    int forms = 0;      // print forms that came and went
    QStringList others; // other dialogs asked for

    QString pdf() const { return output.isEmpty() ? m_folder + QStringLiteral("/printed.pdf") : output; }

    int run(QDialog *dialog, const QString &purpose) override
    {
        auto *print = qobject_cast<QPrintDialog *>(dialog);
        if (purpose != QLatin1String("print") || !print) {
            others.append(purpose);
            return QDialog::Rejected;
        }
        ++asked;
        if (!accept)
            return QDialog::Rejected;
        testSupport::printToPdf(print->printer(), pdf());
        return QDialog::Accepted;
    }
    void runForm(Form *form, const QString &purpose) override
    {
        others.append(purpose);
        form->hide();
    }

private:
    void watchNextForm()
    {
        m_watched = Form::single<frmPrint>();
        QObject::connect(m_watched, &Form::unloaded, m_watched, [this] {
            ++forms;
            watchNextForm();
        });
    }
    QString m_folder;
    DialogRunner *m_previous = nullptr;
    QPointer<frmPrint> m_watched;
};

// The words printed on the line of a label, right of it (and left of maxLeft, centimetres
// from the page's edge), joined by blanks.
QString valueOf(const QList<PdfWord> &words, const QString &label, double maxLeft = 8.0)
{
    const QList<PdfWord> found = testSupport::pdfWordsNamed(words, label);
    if (found.isEmpty())
        return QStringLiteral("<no label %1>").arg(label);
    const QRectF at = found.first().box;
    QStringList value;
    for (const PdfWord &w : words)
        if (qAbs(w.box.top() - at.top()) < 0.15 && w.box.left() > at.right() && w.box.left() < maxLeft)
            value.append(w.text);
    return value.join(u' ');
}

struct Sheet {
    QString from, to, dateTime, subject, company, text;
};
// The sheet of every page of the document, in page order.
QList<Sheet> sheetsOf(const QString &pdf)
{
    const QList<PdfWord> all = testSupport::pdfWords(pdf);
    const QStringList texts = testSupport::pdfText(pdf).split(u'\f');
    QList<Sheet> sheets;
    for (int page = 1; page <= testSupport::pdfPageCount(pdf); ++page) {
        QList<PdfWord> words;
        for (const PdfWord &w : all)
            if (w.page == page)
                words.append(w);
        sheets.append({valueOf(words, "From:"), valueOf(words, "To:"), valueOf(words, "Date/Time:", 11),
                       valueOf(words, "Subject:", 11), valueOf(words, "Company:", 11),
                       page <= texts.size() ? texts[page - 1] : QString()});
    }
    return sheets;
}
QStringList subjectsOf(const QList<Sheet> &sheets)
{
    QStringList out;
    for (const Sheet &sheet : sheets)
        out.append(sheet.subject);
    return out;
}

} // namespace

class tst_frmOpenFilePrint : public QObject, private testSupport::ManagerFixture
{
    Q_OBJECT

    // Received, newest first: Alpha (Acme), Beta, Gamma, Delta.
    void writeFour()
    {
        const char *subjects[4] = {"Alpha", "Beta", "Gamma", "Delta"};
        for (int k = 0; k < 4; ++k) {
            StoredMessage m;
            m.subject = subjects[k];
            m.names = QStringLiteral("Sender %1").arg(k + 1);
            m.company = k == 0 ? "Acme" : "";
            m.text = QStringList{QStringLiteral("%1 text").arg(subjects[k])};
            QVERIFY(write(QStringLiteral("OldMessages/9_%1_2026-10_00_00_AM-10.0.0.5.mes").arg(9 - k),
                          m.bytes()));
        }
    }

private slots:
    void init() { setUpDirectory(); }
    void cleanup() { tearDownDirectory(); }

    void oneDocumentOnePagePerSelectedLine_data()
    {
        QTest::addColumn<QList<int>>("lines"); // selected by clicks; empty: Select All
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("three lines picked out of order")
            << QList<int>{3, 0, 2} << QStringList{"Alpha", "Gamma", "Delta"};
        QTest::newRow("Select All") << QList<int>{} << QStringList{"Alpha", "Beta", "Gamma", "Delta"};
        QTest::newRow("one line") << QList<int>{1} << QStringList{"Beta"};
    }
    void oneDocumentOnePagePerSelectedLine()
    {
        QFETCH(QList<int>, lines);
        QFETCH(QStringList, printed);
        writeFour();
        frmOpenFile *m = open();
        QCOMPARE(subjects(m), (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
        if (lines.isEmpty())
            m->mnuSelectAll->trigger();
        else
            selectLines(m, lines);
        PrintJobs jobs(dir->path());
        m->mnuPrint->trigger();
        QCOMPARE(jobs.asked, 1);
        QCOMPARE(jobs.others, QStringList());
        QCOMPARE(jobs.forms, printed.size());
        // Every selected message in the one file, a page each, top line first.
        QCOMPARE(testSupport::pdfPageCount(jobs.pdf()), printed.size());
        const QList<Sheet> sheets = sheetsOf(jobs.pdf());
        QCOMPARE(subjectsOf(sheets), printed);
        const QStringList four{"Alpha", "Beta", "Gamma", "Delta"};
        for (qsizetype page = 0; page < sheets.size(); ++page) {
            const Sheet &sheet = sheets[page];
            const QString &subject = printed[page];
            // A received message: from its sender, to the own name; its own text and nothing
            // of the others' (every page starts from empty fields).
            QCOMPARE(sheet.from, QStringLiteral("Sender %1").arg(four.indexOf(subject) + 1));
            QCOMPARE(sheet.to, "Me");
            QCOMPARE(sheet.dateTime, "9/4/2026 10:30:15 AM");
            QCOMPARE(sheet.company, subject == "Alpha" ? "Acme" : "");
            for (const QString &other : four)
                QCOMPARE(sheet.text.contains(other + " text"), other == subject);
        }
        QCOMPARE(frmMessageBox::shownText(), QString());
        QVERIFY(!Form::existingSingle<frmPrint>() || !Form::existingSingle<frmPrint>()->isLoaded());
    }

    void fromAndToByFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("Sent") << "Sent"
                              << "Me"
                              << "Front Desk, Cid";
        QTest::newRow("a user folder") << "Clients"
                                       << "Front Desk, Cid"
                                       << "Me";
        QTest::newRow("Trash") << "Trash"
                               << "Front Desk, Cid"
                               << "Me";
    }
    void fromAndToByFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // One Sent copy, filed as it stands.
        StoredMessage sent;
        sent.names = "Front Desk, Cid";
        sent.addresses = "10.0.0.5,10.0.0.9";
        sent.subject = "Quarterly figures";
        const QString dirName = folder == "Sent" ? "OldMessages/Sent/" : "OldMessages/" + folder + "/";
        QVERIFY(write(dirName + "9_4_2026-10_30_15_AM-10.0.0.5_10.0.0.9.mes", sent.bytes()));
        frmOpenFile *m = open();
        m->activateWindow(); // the folder list holds the user folder after an activation
        showFolder(m, folder);
        QCOMPARE(subjects(m), QStringList{"Quarterly figures"});
        PrintJobs printed(dir->path());
        m->mnuPrint_Click();
        const QList<Sheet> sheets = sheetsOf(printed.pdf());
        QCOMPARE(sheets.size(), 1);
        const Sheet &sheet = sheets.first();
        QCOMPARE(sheet.from, from);
        QCOMPARE(sheet.to, to);
        QCOMPARE(sheet.subject, "Quarterly figures");
    }

    void unsentLinesPrintTheirQueuedMessage()
    {
        using testSupport::queueEntryLines;
        QVERIFY(write("employee.dat", testSupport::crlfLines({"Front Desk,10.0.0.5,X", "Cid,10.0.0.9,0",
                                                              "Harriet Whitfield-Smythe,10.0.0.7,0"})));
        // Queue order Alpha, Beta, Gamma, Delta; newest first Delta, Alpha, Gamma, Beta.
        QVERIFY(write("fMessage.dat",
                      testSupport::crlfLines(
                          queueEntryLines("9/5/2026,9:00:00 AM", ",10.0.0.5", "Alpha", {"alpha words"}) +
                          queueEntryLines("9/1/2026,9:00:00 AM", ",10.0.0.9", "Beta", {"beta words"}) +
                          queueEntryLines("9/3/2026,9:00:00 AM", ",10.0.0.9", "Gamma", {"gamma words"}) +
                          queueEntryLines("9/7/26,1:05:00 PM", ",10.0.0.5,10.0.0.7",
                                          "Delta with a subject long enough to be cut in the list",
                                          {"delta words", "and more"}))));
        frmOpenFile *m = open();
        showFolder(m, "Unsent Messages");
        QCOMPARE(subjects(m).size(), 4);
        QVERIFY(m->listed().rows()[0].names.endsWith("..."));
        QCOMPARE(m->listed().rows()[1].subject, "Alpha");
        selectLines(m, {0, 1}); // the fourth and the first entry
        QList<Sheet> sheets;
        {
            PrintJobs printed(dir->path());
            m->mnuPrint_Click();
            sheets = sheetsOf(printed.pdf());
            QCOMPARE(sheets.size(), 2);
            QVERIFY(QFile::remove(printed.pdf()));
        }
        const Sheet delta = sheets[0], alpha = sheets[1];
        QCOMPARE(delta.dateTime, "9/7/26,1:05:00 PM"); // as stored
        QCOMPARE(delta.from, "Me");
        QCOMPARE(delta.to, "Front Desk, Harriet Whitfield-Smythe"); // in full, not as the list cut it
        QVERIFY(delta.text.contains("delta words"));
        QVERIFY(delta.text.contains("and more"));
        QVERIFY(!delta.text.contains("alpha words"));
        QCOMPARE(alpha.dateTime, "9/5/2026,9:00:00 AM");
        QCOMPARE(alpha.to, "Front Desk");
        QCOMPARE(alpha.company, "Acme");
        QVERIFY(alpha.text.contains("alpha words"));
        QVERIFY(!alpha.text.contains("delta words"));

        // The scheduled sender takes Alpha out: its line prints nothing, Gamma's line (now the
        // second entry of the queue) prints Gamma.
        QVERIFY(programState().sendQueue.store().takeOut(queueFile::EntryLocator::at(0)).ok());
        selectLines(m, {1, 2});
        PrintJobs printed(dir->path());
        m->mnuPrint_Click();
        QCOMPARE(printed.forms, 1);
        QCOMPARE(subjectsOf(sheetsOf(printed.pdf())), QStringList{"Gamma"});
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    void linesWhoseMessageIsGoneOrDamaged_data()
    {
        QTest::addColumn<QByteArray>("second"); // the second selected file now; "-" deleted
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("deleted") << QByteArray("-") << QStringList{"Alpha", "Gamma"};
        QTest::newRow("ends before its text")
            << testSupport::crlfLines({"Ann", "10.0.0.5", "9/4/2026", "10:00:00 AM", " 0 ", " 0 ", "Cut"})
            << QStringList{"Alpha"};
    }
    void linesWhoseMessageIsGoneOrDamaged()
    {
        QFETCH(QByteArray, second);
        QFETCH(QStringList, printed);
        writeFour();
        frmOpenFile *m = open();
        selectLines(m, {0, 1, 2});
        const QString beta = "OldMessages/9_8_2026-10_00_00_AM-10.0.0.5.mes";
        if (second == "-")
            QVERIFY(QFile::remove(path(beta)));
        else
            QVERIFY(write(beta, second));
        PrintJobs jobs(dir->path());
        m->mnuPrint_Click();
        // What printed before a damaged file stays printed.
        QCOMPARE(subjectsOf(sheetsOf(jobs.pdf())), printed);
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    void cancelOrFailingPrinter_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("Cancel") << true;
        QTest::newRow("printer fails") << false;
    }
    void cancelOrFailingPrinter()
    {
        QFETCH(bool, cancel);
        writeFour();
        frmOpenFile *m = open();
        selectLines(m, {0, 1, 2});
        PrintJobs printed(dir->path());
        printed.accept = !cancel;
        printed.output = path("no/such/folder/printed.pdf");
        m->mnuPrint_Click();
        QCOMPARE(printed.asked, 1);
        QVERIFY(!QFile::exists(printed.pdf()));
        // Cancel ends the command without a word; a failing printer is reported once and ends
        // it.
        QCOMPARE(printed.forms, cancel ? 0 : 1);
        QCOMPARE(frmMessageBox::shownText(),
                 cancel ? QString()
                        : QStringLiteral("Unable to print the message to %1!").arg(printed.output));
    }

    // A word wider than the text's column breaks at the column's width and goes on on the next
    // lines and pages; a value the paper cannot hold on its line goes on after the text: every
    // character prints, in order, on the sheet.
    void longWordsAndValuesPrintWhole_data()
    {
        QTest::addColumn<QStringList>("text");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("company");
        const QString address =
            QStringLiteral("https://intranet.example.com/") + testSupport::longWord(266, 1);
        QTest::newRow("a web address in the text")
            << QStringList{QStringLiteral("Please read ") + address + QStringLiteral(" before Friday."),
                           QStringLiteral("Thanks")}
            << "Lunch"
            << "Acme";
        QTest::newRow("one word of 200,000 characters")
            << QStringList{testSupport::longWord(200000, 2)} << "Lunch"
            << "Acme";
        QTest::newRow("a long subject and company") << QStringList{QStringLiteral("Hello")} << address
                                                    << QStringLiteral("Acme ").repeated(60).trimmed();
    }
    void longWordsAndValuesPrintWhole()
    {
        QFETCH(QStringList, text);
        QFETCH(QString, subject);
        QFETCH(QString, company);
        StoredMessage stored;
        stored.subject = subject;
        stored.company = company;
        stored.text = text;
        QVERIFY(write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored.bytes()));
        frmOpenFile *m = open();
        selectLines(m, {0});
        PrintJobs jobs(dir->path());
        m->mnuPrint->trigger();
        QCOMPARE(jobs.forms, 1);
        const QString lost =
            testSupport::sheetLoses(testSupport::pdfWords(jobs.pdf()), text.join(u'\n'),
                                    {{"Subject:", 2.6, 2.55, subject}, {"Company:", 2.9, 3.55, company}});
        QVERIFY2(lost.isEmpty(), qPrintable(lost));
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    void noSelectedLineAsksAndPrintsNothing()
    {
        writeFour();
        frmOpenFile *m = open();
        selectLines(m, {});
        PrintJobs printed(dir->path());
        m->mnuPrint->trigger();
        QCOMPARE(printed.asked, 1);
        QCOMPARE(printed.forms, 0);
        QVERIFY(!QFile::exists(printed.pdf()));
    }
};

QTEST_MAIN(tst_frmOpenFilePrint)
#include "tst_frmOpenFilePrint.moc"
