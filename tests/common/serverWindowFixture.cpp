/*
 * Gives tests of message windows their inputs. YourDataLines holds fifteen yourdata.dat lines,
 * edited by line number and written with CRLF endings. ArrivingMessage fills a frmServerWindow's
 * fields as an arriving message would. MessageWindowProgram writes those default lines into a
 * temporary directory and assembles a program context on it.
 */
#include "common/serverWindowFixture.h"

#include "app/ProgramAssembly.h"
#include "common/testSupport.h"
#include "messages/frmServerWindow.h"
#include "platform/ProgramContext.h"

#include "platform/PlainTextView.h"
#include <QDir>
#include <QLabel>

namespace testSupport
{

YourDataLines::YourDataLines()
{
    lines = QStringList{QStringLiteral("Me"),
                        QStringLiteral("10.0.0.12"),
                        QStringLiteral("noSound"),
                        QStringLiteral("noUrgentSound"),
                        QStringLiteral("popUp"),
                        QStringLiteral("noPasswordForUser"),
                        QStringLiteral(" 14201087 "),
                        QStringLiteral("-2147483640 "),
                        QStringLiteral(" 255 "),
                        QStringLiteral(" 16777215 "),
                        QStringLiteral("TrashFolder"),
                        QStringLiteral("NoAdd"),
                        QStringLiteral("SaveSent"),
                        QStringLiteral("3"),
                        QStringLiteral("pictures and text")};
}

YourDataLines &YourDataLines::set(int line, const QString &value)
{
    // line counts from 1, so set(1, ...) replaces the name line; it must lie within the fifteen
    // lines.
    lines[line - 1] = value;
    return *this;
}

bool YourDataLines::writeTo(const QString &mainDir) const
{
    return writeAll(QDir(mainDir).filePath(QStringLiteral("yourdata.dat")), crlfLines(lines));
}

void ArrivingMessage::fill(frmServerWindow *w) const
{
    w->setWindowTitle(QStringLiteral("From: ") + fromName);
    w->fromName = fromName;
    w->fromAddress = fromAddress;
    // Only the exact text "1" makes the window urgent; any other value leaves urgent as it was.
    if (urgent == QLatin1String("1"))
        w->urgent = true;
    w->mustReply = Flag::fromWire(mustReply);
    // The acknowledgement check and its label are shown only for "1", the same text that
    // Flag::fromWire parses above.
    if (mustReply == QLatin1String("1")) {
        w->mustAcknowledgeChecked->setVisible(true);
        w->mustAcknowledgeLabel->setVisible(true);
    }
    w->lblSubject->setText(subject);
    w->txtMessage->setPlainText(text);
    w->lblDateReceived->setText(date);
    w->setTimeReceived(time);
}

MessageWindowProgram::MessageWindowProgram()
{
    // When the directory or the settings file cannot be made, no context is built and context
    // stays null.
    if (!dir.isValid() || !YourDataLines().writeTo(dir.path()))
        return;
    ProgramOptions options;
    options.mainDir = dir.path();
    context = std::make_unique<ProgramContext>(options);
    assembleProgram(*context);
}

MessageWindowProgram::~MessageWindowProgram() = default;

} // namespace testSupport
