/*
 * Tests the first-run agreement form. texts loads the form without showing it and compares its
 * text with the agreement.txt resource. textCannotBeChanged types into the text box and also calls
 * the key handlers directly to read their swallow flag. answer lets the harness runner give each
 * scripted answer to showModal. It then checks the returned result, that the box was shown once,
 * whether the program ended, and that the form is gone.
 */
#include "common/serverHarness.h"
#include "platform/ProgramContext.h"
#include "settings/frmAgreement.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using testSupport::AnsweringRunner;

// The first-run agreement: its texts, a text the user can read but not change, and the answer
// that decides whether the program goes on.
class tst_frmAgreement : public QObject
{
    Q_OBJECT
private slots:
    void texts()
    {
        testSupport::ServerHarness harness;
        frmAgreement *agreement = Form::single<frmAgreement>();
        agreement->load();
        QCOMPARE(agreement->windowTitle(), QString("Dorvane - Agreement"));
        QCOMPARE(agreement->Label1->text(), QString("Do You Agree?"));
        QCOMPARE(agreement->Command2->text(), QString("Yes"));
        QCOMPARE(agreement->Command1->text(), QString("No"));
        QFile text(":/resources/agreement.txt");
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QString expected = QString::fromUtf8(text.readAll());
        // This check stops the next comparison from passing when both texts are empty or the wrong
        // resource is read.
        QVERIFY(expected.contains("Do you agree"));
        QCOMPARE(agreement->txtAgreement->toPlainText(), expected);
        QVERIFY(!agreement->agreed);
        agreement->agreed = true; // leaving without ending the program
        agreement->unload();
    }

    void textCannotBeChanged()
    {
        testSupport::ServerHarness harness;
        frmAgreement *agreement = Form::single<frmAgreement>();
        agreement->show();
        QTextEdit *box = agreement->txtAgreement;
        const QString before = box->toPlainText();
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, "typed text");
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->toPlainText(), before);
        // The keys are swallowed, so selecting and scrolling stay possible.
        bool swallow = false;
        // The handler reports through its bool reference whether the key is dropped.
        agreement->txtAgreement_KeyDown(Qt::Key_Delete, swallow);
        QVERIFY(swallow);
        // Reset so that the true left by Delete cannot hide a wrong answer for Down.
        swallow = false;
        agreement->txtAgreement_KeyDown(Qt::Key_Down, swallow);
        QVERIFY(!swallow);
        // swallow is still false from the Down check, so any true here comes from the KeyPress
        // handler.
        agreement->txtAgreement_KeyPress("x", swallow);
        QVERIFY(swallow);
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Set for the same reason as in texts, so that unloading does not end the test program.
        agreement->agreed = true;
        agreement->unload();
    }

    void answer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("agreed");
        // Answers are stored as int and cast back to the runner's enum in answer.
        QTest::newRow("Yes") << int(AnsweringRunner::Agreement::Yes) << true;
        QTest::newRow("No") << int(AnsweringRunner::Agreement::No) << false;
        QTest::newRow("close box") << int(AnsweringRunner::Agreement::CloseBox) << false;
        QTest::newRow("Enter on Yes") << int(AnsweringRunner::Agreement::EnterOnYes) << true;
        QTest::newRow("Enter on No") << int(AnsweringRunner::Agreement::EnterOnNo) << false;
    }
    void answer()
    {
        QFETCH(int, answer);
        QFETCH(bool, agreed);
        testSupport::ServerHarness harness;
        harness.runner.agreement = AnsweringRunner::Agreement(answer);
        QPointer<frmAgreement> agreement = Form::single<frmAgreement>();
        // The runner supplies the scripted answer in place of the user, and showModal returns
        // whether it counts as agreeing.
        QCOMPARE(agreement->showModal(), agreed);
        // The box must have been shown exactly once, under the name the runner records it by.
        QCOMPARE(harness.runner.count("agreement"), 1);
        QCOMPARE(harness.runner.shown.first().title, QString("Dorvane - Agreement"));
        // Declining ends the program; agreeing lets it go on.
        QCOMPARE(program().programEnded(), !agreed);
        QVERIFY(!agreement || agreement->isUnloading());
        // After the answer the form must no longer be in the form list, even if the pointer is
        // still live.
        QVERIFY(!Form::forms().contains(agreement.data()));
    }
};

QTEST_MAIN(tst_frmAgreement)
#include "tst_frmAgreement.moc"
