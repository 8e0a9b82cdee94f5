#include "compose/frmReply.h"

#include "platform/ProgramContext.h"
#include "platform/legacyText.h"
#include "settings/yourData.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTextEdit>
#include <QVBoxLayout>

namespace
{
void setColours(QWidget *w, const QColor &background, const QColor &text)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Button, background);
    pal.setColor(QPalette::ButtonText, text);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}
} // namespace

frmReply::frmReply() : Form(QStringLiteral("Reply"))
{
    setWindowTitle(designCaption());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    client = new QWidget(this);
    client->setFixedSize(320, 165);
    layout->addWidget(client);

    subjectLabel = new QLabel(QStringLiteral("Subject:"), client);
    subjectLabel->setGeometry(8, 34, 41, 17);
    txtSubject = new QLineEdit(client);
    txtSubject->setGeometry(56, 34, 161, 19);
    chkUrgent = new QCheckBox(QStringLiteral("Urgent"), client);
    chkUrgent->setGeometry(240, 32, 57, 17);
    chkMustReply = new QCheckBox(QStringLiteral("Must Reply"), client);
    chkMustReply->setGeometry(240, 50, 73, 17);
    messageLabel = new QLabel(QStringLiteral("Message:"), client);
    messageLabel->setGeometry(8, 56, 49, 17);
    txtMessage = new QTextEdit(client);
    txtMessage->setAcceptRichText(false);
    txtMessage->setGeometry(8, 72, 305, 89);
}

frmReply::~frmReply() = default;

frmReply *frmReply::instance()
{
    frmReply *window = Form::single<frmReply>();
    window->load();
    return window;
}

void frmReply::Form_Load()
{
    const std::optional<yourData> data = loadYourData(program().mainDir());
    if (!data)
        return;
    ownName = data->ownName;
    ownAddress = data->ownAddress;
    saveSentSetting = data->saveSentSetting;
    toolbarStyle = data->toolbarStyle;
    const QColor background = legacy::colorFromLegacy(data->windowColors[0]);
    const QColor text = legacy::colorFromLegacy(data->windowColors[1]);
    setColours(client, background, text);
    for (QWidget *w : std::initializer_list<QWidget *>{chkUrgent, chkMustReply, subjectLabel, messageLabel})
        setColours(w, background, text);
}
