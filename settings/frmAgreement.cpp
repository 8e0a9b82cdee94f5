/*
 * Shows the agreement text from a resource file in a read-only box with Yes and No buttons.
 * showModal loads the form, runs it modally, then unloads it if nothing else did and returns
 * agreed; Form_Load resets agreed, so only a Yes pressed during this showing counts. Form_Unload
 * ends the program whenever agreed is still false, which covers No, closing the window and
 * showModal's own unload. Key presses on the text box are filtered so nothing typed or deleted
 * reaches it.
 */
#include "settings/frmAgreement.h"

#include "platform/DialogKeys.h"
#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

frmAgreement::frmAgreement() : Form(QStringLiteral("Agreement"))
{
    setWindowTitle(QStringLiteral("Dorvane - Agreement"));
    txtAgreement = new QTextEdit(this);
    txtAgreement->setObjectName(QStringLiteral("txtAgreement"));
    txtAgreement->setReadOnly(true);
    txtAgreement->setAcceptRichText(false);
    txtAgreement->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtAgreement->installEventFilter(this);
    // Both the box and its viewport are watched so the filter sees a key press delivered to either
    // object.
    txtAgreement->viewport()->installEventFilter(this);
    Label1 = new QLabel(QStringLiteral("Do You Agree?"), this);
    Command2 = new QPushButton(QStringLiteral("Yes"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("No"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command2, &QPushButton::clicked, this, &frmAgreement::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &frmAgreement::Command1_Click);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Label1);
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtAgreement);
    layout->addLayout(buttons);
    resize(520, 400);
    DialogKeys::install(this); // Enter presses the focused "Yes" or "No"
}

void frmAgreement::Form_Load()
{
    agreed = false;
    QFile text(QStringLiteral(":/resources/agreement.txt"));
    // A missing or unreadable resource leaves the box empty; the question is still asked.
    if (text.open(QIODevice::ReadOnly))
        txtAgreement->setPlainText(QString::fromUtf8(text.readAll()));
}

bool frmAgreement::showModal()
{
    QPointer<frmAgreement> self(this);
    load();
    runFormModal(this, QStringLiteral("agreement"));
    // The dialog may have been deleted while it ran; then false is returned without touching it.
    if (!self)
        return false;
    // However the showing ended, the dialog goes; without "Yes" that ends the program.
    if (!isUnloading())
        unload(CloseReason::User);
    return agreed;
}

void frmAgreement::Command2_Click()
{
    agreed = true;
    unload(CloseReason::Code);
}

void frmAgreement::Command1_Click()
{
    unload(CloseReason::Code);
}

// Runs on every unload, including the one in showModal, so No and a closed window both end the
// program.
void frmAgreement::Form_Unload()
{
    if (!agreed)
        program().endProgram();
}

void frmAgreement::txtAgreement_KeyDown(int keyCode, bool &swallow)
{
    if (keyCode == Qt::Key_Delete || keyCode == Qt::Key_Backspace)
        swallow = true;
}

void frmAgreement::txtAgreement_KeyPress(const QString &typed, bool &swallow)
{
    // Only printable text is swallowed; keys with empty or non-printable text, such as arrows and
    // Page Down, pass so scrolling and selection keep working.
    if (!typed.isEmpty() && typed.at(0).isPrint())
        swallow = true;
}

bool frmAgreement::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == txtAgreement || watched == txtAgreement->viewport()) &&
        event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool swallow = false;
        // KeyDown decides first (Delete and Backspace), and KeyPress is asked only when it kept
        // the key.
        txtAgreement_KeyDown(key->key(), swallow);
        if (!swallow)
            txtAgreement_KeyPress(key->text(), swallow);
        if (swallow)
            return true;
    }
    return Form::eventFilter(watched, event);
}
