/*
 * Tests the password prompt and the gate built on it, mostly with scripted answers from
 * PromptAnswers that stand in for the user while ask() runs. promptGivesTheEntry and
 * everyShowingStartsEmptyAndFocused check what ask() leaves behind. passwordGate checks how a
 * stored line, the case mode and the cancel-word rule decide the result for each way of answering.
 * noPasswordNoPrompt checks the no-password path. realModalShowingServesOtherEvents runs without
 * scripting: timers fire inside the modal showing and act as the user. cleanup unloads any prompt
 * left over, so each test starts from a fresh instance().
 */
#include "common/promptAnswers.h"
#include "common/serverWindowFixture.h"
#include "settings/frmPassword.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace
{
// Salt source that fills the bytes with 0, 1, 2 and so on and always reports success, so every
// code built with it is the same from run to run.
bool countingSalt(unsigned char *bytes, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    return true;
}
// Builds a stored password code with the counting salt, so data rows can hold codes for known
// passwords without a random salt.
QString codeFor(const QString &password)
{
    return makePasswordCodeWith(password, 100, countingSalt);
}

enum class Answer { TypeAndOk, TypeAndEnter, Cancel, CloseByFrame, Unload, Escape, EnterOnOk, EnterOnCancel };
// Queues one scripted answer for the next showing. Cancel, CloseByFrame and Unload ignore the
// text. The two Enter-on cases differ only in the flag given to typeAndEnterOn, which is true for
// EnterOnCancel.
void give(testSupport::PromptAnswers &answers, Answer answer, const QString &text)
{
    switch (answer) {
    case Answer::TypeAndOk:
        answers.typeAndOk(text);
        break;
    case Answer::TypeAndEnter:
        answers.typeAndEnter(text);
        break;
    case Answer::Escape:
        answers.typeAndEscape(text);
        break;
    case Answer::EnterOnOk:
        answers.typeAndEnterOn(text, false);
        break;
    case Answer::EnterOnCancel:
        answers.typeAndEnterOn(text, true);
        break;
    case Answer::Cancel:
        answers.cancel();
        break;
    case Answer::CloseByFrame:
        answers.closeByFrame();
        break;
    case Answer::Unload:
        answers.unloadWhileOpen();
        break;
    }
}
} // namespace

// The enums are declared as metatypes so they can be data columns read by QFETCH and QTEST.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(GateResult)
Q_DECLARE_METATYPE(CancelWord)
Q_DECLARE_METATYPE(PasswordMode)

class tst_password : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // A prompt left loaded by a test is unloaded, and deferred deletes are flushed so it is
        // really destroyed before the next test asks for an instance.
        if (auto *prompt = Form::existingSingle<frmPassword>())
            prompt->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void promptLooksAsItShould()
    {
        frmPassword *prompt = frmPassword::instance();
        QCOMPARE(prompt->windowTitle(), QStringLiteral("Password"));
        QCOMPARE(prompt->lblPrompt->text(), QStringLiteral("Please enter your password:"));
        QCOMPARE(prompt->cmdOk->text(), QStringLiteral("Ok"));
        QCOMPARE(prompt->cmdCancel->text(), QStringLiteral("Cancel"));
        // The echo mode is checked directly and through displayText, which shows one asterisk per
        // typed character: "abc" shows as three.
        QCOMPARE(prompt->txtPassword->echoMode(), QLineEdit::Password);
        prompt->txtPassword->setText("abc");
        QCOMPARE(prompt->txtPassword->displayText(), QStringLiteral("***"));
    }

    void promptGivesTheEntry_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("entered");
        QTest::addColumn<QString>("text");
        QTest::newRow("Ok") << Answer::TypeAndOk << "Secret" << true << "Secret";
        QTest::newRow("Enter") << Answer::TypeAndEnter << "Secret" << true << "Secret";
        QTest::newRow("Ok with nothing typed") << Answer::TypeAndOk << "" << true << "";
        // Every way of not entering leaves the word "cancel" in the box, whatever was typed, as
        // the Esc row with "Secret" shows.
        QTest::newRow("Cancel") << Answer::Cancel << "" << false << "cancel";
        QTest::newRow("closed by its frame") << Answer::CloseByFrame << "" << false << "cancel";
        // The dialog keys: Esc presses Cancel, Enter presses the focused button.
        QTest::newRow("Esc") << Answer::Escape << "Secret" << false << "cancel";
        QTest::newRow("Enter on Ok") << Answer::EnterOnOk << "Secret" << true << "Secret";
        QTest::newRow("Enter on Cancel") << Answer::EnterOnCancel << "Secret" << false << "cancel";
    }
    void promptGivesTheEntry()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, typed);
        testSupport::PromptAnswers answers;
        give(answers, answer, typed);
        QPointer<frmPassword> prompt = frmPassword::instance();
        // ask() returns only after the scripted answer has ended the modal showing.
        const bool entered = prompt->ask();
        QTEST(entered, "entered");
        QCOMPARE(prompt->cancelled(), !entered);
        QTEST(prompt->txtPassword->text(), "text");
        // Ok and Cancel hide it; it stays loaded.
        QVERIFY(prompt);
        QVERIFY(!prompt->isVisible());
        QVERIFY(prompt->isLoaded() && !prompt->isUnloading());
        QCOMPARE(answers.shown, 1);
        QCOMPARE(answers.leftOpen, 0); // the answer itself ended the showing
        QCOMPARE(answers.modalAtShow, QList<bool>{true});
    }

    void everyShowingStartsEmptyAndFocused()
    {
        testSupport::PromptAnswers answers;
        // The three answers are used in order, one per showing, so the second ask() gets the
        // Cancel.
        answers.typeAndOk("first").cancel().typeAndEnter("third");
        frmPassword *prompt = frmPassword::instance();
        QVERIFY(prompt->ask());
        // The caller does not unload it and nothing else becomes active in between.
        QVERIFY(!prompt->ask());
        QVERIFY(prompt->ask());
        QCOMPARE(prompt->txtPassword->text(), QStringLiteral("third"));
        // The box is empty at every showing, even after "first" was typed and left in it, and the
        // box has the focus each time.
        QCOMPARE(answers.textAtShow, (QStringList{"", "", ""}));
        QCOMPARE(answers.focusedAtShow, (QList<bool>{true, true, true}));
        QCOMPARE(answers.shown, 3);
    }

    void passwordGate_data()
    {
        QTest::addColumn<QString>("line6");
        QTest::addColumn<PasswordMode>("mode");
        QTest::addColumn<CancelWord>("cancelWord");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<GateResult>("result");
        const auto ignore = PasswordMode::ignoreCase;
        const auto exact = PasswordMode::exactCase;
        const auto after = CancelWord::AfterCheck;
        const auto always = CancelWord::AlwaysCancels;
        const QString secret = codeFor("Secret");
        const QString empty = codeFor("");
        const QString cancelWord = codeFor("cancel");

        // Columns are the stored line, case mode, cancel-word rule, how the user answers, what is
        // typed, and the result expected.
        QTest::newRow("other case, ignoreCase")
            << secret << ignore << after << Answer::TypeAndOk << "SECRET" << GateResult::Passed;
        QTest::newRow("other case, exactCase")
            << secret << exact << always << Answer::TypeAndOk << "SECRET" << GateResult::Refused;
        QTest::newRow("exact, exactCase")
            << secret << exact << always << Answer::TypeAndEnter << "Secret" << GateResult::Passed;
        QTest::newRow("wrong") << secret << ignore << after << Answer::TypeAndOk << "Secre"
                               << GateResult::Refused;
        QTest::newRow("Cancel") << secret << ignore << after << Answer::Cancel << "" << GateResult::Cancelled;
        QTest::newRow("frame") << secret << ignore << after << Answer::CloseByFrame << ""
                               << GateResult::Cancelled;
        QTest::newRow("unloaded while open")
            << secret << ignore << after << Answer::Unload << "" << GateResult::Cancelled;
        // Typing exactly lowercase "cancel" at a different password counts as cancelling; "Cancel"
        // with a capital is an ordinary wrong entry.
        QTest::newRow("cancel typed, refused")
            << secret << ignore << after << Answer::TypeAndOk << "cancel" << GateResult::Cancelled;
        QTest::newRow("Cancel typed is an entry")
            << secret << ignore << after << Answer::TypeAndOk << "Cancel" << GateResult::Refused;
        // The empty password opens only for the empty entry, never for Cancel or the frame.
        QTest::newRow("empty password, empty entry")
            << empty << ignore << after << Answer::TypeAndOk << "" << GateResult::Passed;
        QTest::newRow("empty password, Cancel")
            << empty << ignore << after << Answer::Cancel << "" << GateResult::Cancelled;
        QTest::newRow("empty password, frame")
            << empty << exact << always << Answer::CloseByFrame << "" << GateResult::Cancelled;
        // Even with an empty stored line the prompt is shown, and Cancel gives Cancelled.
        QTest::newRow("empty digit line, Cancel")
            << "" << ignore << after << Answer::Cancel << "" << GateResult::Cancelled;
        // The password "cancel": the Cancel button never passes.
        QTest::newRow("password cancel, Cancel")
            << cancelWord << ignore << after << Answer::Cancel << "" << GateResult::Cancelled;
        QTest::newRow("password cancel, frame")
            << cancelWord << ignore << after << Answer::CloseByFrame << "" << GateResult::Cancelled;
        // With AfterCheck the typed word is first compared with the password, so "cancel" passes
        // when it is the password; with AlwaysCancels it cancels before any check.
        QTest::newRow("password cancel typed, after check")
            << cancelWord << ignore << after << Answer::TypeAndOk << "cancel" << GateResult::Passed;
        QTest::newRow("password cancel typed, always cancels")
            << cancelWord << ignore << always << Answer::TypeAndOk << "cancel" << GateResult::Cancelled;
        // "CANCEL" is not the cancel word, so AlwaysCancels does not apply and ignoreCase lets it
        // match the password.
        QTest::newRow("password cancel typed in capitals")
            << cancelWord << ignore << always << Answer::TypeAndOk << "CANCEL" << GateResult::Passed;
        // A damaged line fails closed.
        QTest::newRow("damaged line") << "pbkdf2-sha256$0$00$00$00" << ignore << after << Answer::TypeAndOk
                                      << "" << GateResult::Refused;
        // A stored line made only of digits is also accepted as a password form. The lowercase
        // entry passes because the mode is ignoreCase.
        QTest::newRow("digit form") << "083101099" << ignore << after << Answer::TypeAndOk << "sec"
                                    << GateResult::Passed;
        // Every code of the single-byte code page is a character, the highest (255, y with
        // diaeresis) too.
        QTest::newRow("digit form, highest code") << "083255" << exact << always << Answer::TypeAndOk
                                                  << QStringLiteral("S\u00ff") << GateResult::Passed;
        QTest::newRow("digit form, highest code, other case")
            << "083255" << ignore << after << Answer::TypeAndOk << QStringLiteral("s\u00ff")
            << GateResult::Passed;
    }
    void passwordGate()
    {
        QFETCH(QString, line6);
        QFETCH(PasswordMode, mode);
        QFETCH(CancelWord, cancelWord);
        QFETCH(Answer, answer);
        QFETCH(QString, typed);
        testSupport::PromptAnswers answers;
        give(answers, answer, typed);
        QTEST(::passwordGate(line6, mode, cancelWord), "result");
        // Every row shows the prompt exactly once and uses up its one scripted answer, including
        // the rows that end in Cancelled.
        QCOMPARE(answers.shown, 1);
        QCOMPARE(answers.pending(), 0);
    }

    void noPasswordNoPrompt()
    {
        testSupport::PromptAnswers answers;
        // Line 6 "noPasswordForUser" reads as no password.
        QTemporaryDir dir;
        QVERIFY(testSupport::YourDataLines().set(6, "noPasswordForUser").writeTo(dir.path()));
        const auto data = loadYourData(dir.path());
        QVERIFY(data);
        // The two-argument call leaves the cancel-word rule at its default. NoGate means no prompt
        // is ever created, as the next two checks show.
        QCOMPARE(::passwordGate(data->passwordCode, PasswordMode::ignoreCase), GateResult::NoGate);
        QCOMPARE(answers.shown, 0);
        QCOMPARE(Form::existingSingle<frmPassword>(), nullptr);
    }

    void realModalShowingServesOtherEvents()
    {
        // The real runner: the prompt is application modal and the program's timers go on
        // while it is open; the user types and presses Enter.
        QPointer<frmPassword> prompt = frmPassword::instance();
        prompt->load();
        prompt->txtPassword->setText("left over");
        bool sawEmpty = false;
        bool wasModal = false;
        // A zero-delay timer fires inside ask()'s modal loop, so it sees the prompt while it is
        // shown and types into it as the user would.
        QTimer::singleShot(0, prompt, [&] {
            sawEmpty = prompt->txtPassword->text().isEmpty();
            wasModal = prompt->isVisible() && prompt->windowModality() == Qt::ApplicationModal;
            QTest::keyClicks(prompt->txtPassword, "Secret");
            QTest::keyClick(prompt->txtPassword, Qt::Key_Enter);
        });
        QVERIFY(prompt->ask());
        QVERIFY(sawEmpty);
        QVERIFY(wasModal);
        QCOMPARE(prompt->txtPassword->text(), QStringLiteral("Secret"));
        QVERIFY(!prompt->isVisible());
        // Application modality lasts only while the prompt is shown; after ask() it is back to
        // NonModal.
        QCOMPARE(prompt->windowModality(), Qt::NonModal);

        // Closed by its frame through the real runner.
        QTimer::singleShot(0, prompt, [&] { prompt->close(); });
        // Closing by the frame cancels even when the stored password is empty, and the prompt
        // stays loaded with "cancel" in its box.
        QCOMPARE(::passwordGate(codeFor(""), PasswordMode::ignoreCase), GateResult::Cancelled);
        QVERIFY(prompt);
        QCOMPARE(prompt->txtPassword->text(), QStringLiteral("cancel"));

        // Unloaded while open (the program shutting down): no entry, no crash.
        QTimer::singleShot(0, prompt, [&] { prompt->unload(CloseReason::Code); });
        QCOMPARE(::passwordGate(codeFor(""), PasswordMode::ignoreCase), GateResult::Cancelled);
        // Unloading only schedules deletion; flushing deferred deletes destroys the prompt, which
        // the QPointer then shows as null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!prompt);
    }
};

QTEST_MAIN(tst_password)
#include "tst_password.moc"
