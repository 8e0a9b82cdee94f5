/*
 * Fills a text-mode QInputDialog with title, prompt and starting text and runs it modally through
 * runDialog.
 */
#include "platform/InputBox.h"

#include "platform/DialogRunner.h"

#include <QInputDialog>

QString inputBox(const QString &prompt, const QString &title, const QString &defaultText, QWidget *parent)
{
    QInputDialog box(parent);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    // Any result but Accepted, such as Cancel, gives a null string.
    if (runDialog(&box, QStringLiteral("inputbox")) != QDialog::Accepted)
        return QString();
    return box.textValue();
}
