// The keys every window answers in the same way, in the multi-line text boxes of the message,
// new-message and reply windows: Tab and Shift+Tab move the focus out of the box, Esc goes on
// to the window, Enter starts a new line where the text can be typed and goes on to the window
// where it cannot. None of them changes a text that cannot be typed.
#include "common/everyWindow.h"
#include "common/serverWindowFixture.h"
#include "compose/frmNewMessage.h"
#include "compose/frmReply.h"
#include "messages/frmServerWindow.h"
#include "platform/PlainTextView.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

using testSupport::ArrivingMessage;

namespace
{

// Notes the keys that reach a window after its controls left them.
class KeysReaching : public QObject
{
public:
    explicit KeysReaching(QWidget *window) : m_window(window) { window->installEventFilter(this); }
    QList<int> keys;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(event)->key();
        return false;
    }

private:
    QWidget *m_window;
};

// A window with its text box, which holds "Hello" with the caret at its end.
struct Shown {
    QWidget *window = nullptr;
    QWidget *box = nullptr;
    std::function<QString()> text;
};

template <class Box> Shown withHello(QWidget *window, Box *box, std::function<void()> caretToEnd)
{
    box->setPlainText(QStringLiteral("Hello"));
    caretToEnd();
    return {window, box, [box] { return box->toPlainText(); }};
}

Shown messageWindow()
{
    auto *window = new frmServerWindow;
    ArrivingMessage message;
    message.fill(window);
    window->ShowMessage();
    PlainTextView *box = window->txtMessage;
    return withHello(window, box, [box] { box->setCursorPosition(5); });
}

template <class Window> Shown typedText(Window *window)
{
    window->show();
    QTextEdit *box = window->txtMessage;
    return withHello(window, box, [box] { box->moveCursor(QTextCursor::End); });
}

} // namespace

class tst_textBoxKeys : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void keys_data();
    void keys();

private:
    testSupport::WindowLookFixture fixture;
};

void tst_textBoxKeys::init()
{
    fixture.restart();
    QVERIFY(fixture.ok());
}

void tst_textBoxKeys::keys_data()
{
    QTest::addColumn<int>("window"); // 0 message, 1 new message, 2 reply
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("focusLeaves");
    QTest::addColumn<bool>("reachesWindow");
    QTest::addColumn<QString>("textAfter"); // the box holds "Hello" with the caret at its end

    const char *const names[] = {"message window", "new message", "reply"};
    for (int w = 0; w < 3; ++w) {
        // The message window's text is the only control there that takes the focus: Tab finds
        // no other and goes on to the window.
        const bool typed = w != 0, otherControls = w != 0;
        QTest::addRow("%s: Tab", names[w])
            << w << int(Qt::Key_Tab) << 0 << otherControls << !otherControls << "Hello";
        QTest::addRow("%s: Shift+Tab", names[w]) << w << int(Qt::Key_Backtab) << int(Qt::ShiftModifier)
                                                 << otherControls << !otherControls << "Hello";
        QTest::addRow("%s: Esc", names[w]) << w << int(Qt::Key_Escape) << 0 << false << true << "Hello";
        QTest::addRow("%s: Enter", names[w])
            << w << int(Qt::Key_Return) << 0 << false << !typed << (typed ? "Hello\n" : "Hello");
    }
}

void tst_textBoxKeys::keys()
{
    QFETCH(int, window);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, focusLeaves);
    QFETCH(bool, reachesWindow);
    QFETCH(QString, textAfter);

    const Shown shown = window == 0   ? messageWindow()
                        : window == 1 ? typedText(Form::single<frmNewMessage>())
                                      : typedText(frmReply::instance());
    QVERIFY(QTest::qWaitForWindowExposed(shown.window));
    shown.box->setFocus();
    QTRY_VERIFY(shown.box->hasFocus());
    KeysReaching reaching(shown.window);

    QTest::keyClick(shown.box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(shown.text(), textAfter);
    QCOMPARE(!shown.box->hasFocus(), focusLeaves);
    QCOMPARE(reaching.keys.contains(key), reachesWindow);
}

QTEST_MAIN(tst_textBoxKeys)
#include "tst_textBoxKeys.moc"
