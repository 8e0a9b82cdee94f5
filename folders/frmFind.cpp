/*
 * Builds a fixed-size find dialog laid out in twips and sends Find, Enter in the text box and
 * Cancel to their handlers. An event filter on the text box catches Enter and passes it on as key
 * code 13, so it takes the same path as the Find button. Find fetches the single message manager,
 * reopens it when it is not loaded or not visible, and has it search only once it shows.
 */
#include "folders/frmFind.h"

#include "folders/frmOpenFile.h"
#include "platform/DialogKeys.h"
#include "platform/legacyText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace
{

// Each twip value is converted on its own, so the size does not depend on where the rectangle
// starts.
QRect pixelsOfTwips(int left, int top, int width, int height)
{
    return QRect(legacy::twipsToPixels(left), legacy::twipsToPixels(top), legacy::twipsToPixels(width),
                 legacy::twipsToPixels(height));
}

} // namespace

frmFind::frmFind() : Form(QStringLiteral("Find"))
{
    // A fixed dialog frame: a close box, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Find Messages"));
    setFixedSize(legacy::twipsToPixels(4575), legacy::twipsToPixels(1110));

    Label1 = new QLabel(QStringLiteral("Find:"), this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(pixelsOfTwips(135, 240, 375, 255));
    txtFind = new QLineEdit(this);
    txtFind->setGeometry(pixelsOfTwips(600, 240, 2655, 285));
    txtFind->installEventFilter(this);
    Label1->setBuddy(txtFind);
    cmdFind = new QPushButton(QStringLiteral("Find"), this);
    cmdFind->setGeometry(pixelsOfTwips(3480, 120, 975, 375));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setGeometry(pixelsOfTwips(3480, 600, 975, 375));
    // With auto-default off, a focused button does not become the default button that Enter would
    // press.
    for (QPushButton *b : {cmdFind, cmdCancel})
        b->setAutoDefault(false);
    setTabOrder(txtFind, cmdFind);
    setTabOrder(cmdFind, cmdCancel);
    connect(cmdFind, &QPushButton::clicked, this, &frmFind::cmdFind_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFind::cmdCancel_Click);
    DialogKeys::install(this, cmdCancel);
}

void frmFind::Form_Load()
{
    // Above every other window; opens in the middle of the screen.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // With no primary screen, the dialog keeps its current place.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
}

void frmFind::Form_Activate()
{
    txtFind->setFocus(Qt::ActiveWindowFocusReason);
}

bool frmFind::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFind && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            txtFind_KeyPress(13);
            // Returning true consumes the key, so the line edit never sees the Enter.
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

void frmFind::txtFind_KeyPress(int keyAscii)
{
    if (keyAscii == 13)
        cmdFind_Click();
}

void frmFind::cmdFind_Click()
{
    // Reopening can ask for a password and run events meanwhile, so this dialog may be gone when
    // it returns.
    QPointer<frmFind> self(this);
    QPointer<frmOpenFile> manager = Form::existingSingle<frmOpenFile>();
    if (!manager || !manager->isLoaded() || !manager->isVisible()) {
        // A closed manager opens as the user would open it, behind its password; the search
        // runs only when it did open.
        frmOpenFile::reopen();
        // reopen unloads and loads the manager, so the pointer is fetched again. A refused or
        // cancelled password leaves the manager hidden, and no search runs.
        manager = Form::existingSingle<frmOpenFile>();
        if (!self || !manager || !manager->isVisible())
            return;
    }
    // The "find" marker makes the manager's next activation keep the search's selection once,
    // instead of listing the folder again.
    manager->txtFind = QStringLiteral("find");
    manager->FindText();
}

void frmFind::cmdCancel_Click()
{
    unload(CloseReason::Code);
}
