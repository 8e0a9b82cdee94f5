#pragma once
// The run time's input box: a modal prompt with one line of text, OK and Cancel. Runs through
// the dialog runner (purpose "inputbox"), so tests answer it.
#include <QString>

class QWidget;

// The typed text, or "" when the box is cancelled.
QString inputBox(const QString &prompt, const QString &title, const QString &defaultText = QString(),
                 QWidget *parent = nullptr);
