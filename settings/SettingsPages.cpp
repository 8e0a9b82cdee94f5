// What the settings pages share: the translation of key presses, focus changes and clicks on
// the controls a page watches into its rules, and the four-box address fields.
#include "settings/SettingsPages.h"

#include "platform/DialogKeys.h"
#include "platform/Form.h"
#include "platform/legacyText.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

SettingsPage::SettingsPage(bool &loadingSettings) : loadingSettings(loadingSettings) {}

QFrame *SettingsPage::buildAddressField(std::array<QLineEdit *, 5> &boxes)
{
    auto *field = new QFrame;
    field->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    field->setAutoFillBackground(true);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Window, Qt::white);
    field->setPalette(pal);
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(0);
    for (int k = 1; k <= 4; ++k) {
        if (k > 1) {
            auto *dot = new QLabel(QStringLiteral("."));
            dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            row->addWidget(dot);
        }
        auto *box = new QLineEdit;
        box->setFrame(false);
        box->setAlignment(Qt::AlignCenter);
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        QPalette boxPal = box->palette();
        boxPal.setColor(QPalette::Active, QPalette::Base, Qt::white);
        boxPal.setColor(QPalette::Inactive, QPalette::Base, Qt::white);
        box->setPalette(boxPal);
        boxes[size_t(k)] = box;
        row->addWidget(box);
    }
    field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return field;
}

void SettingsPage::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

void SettingsPage::watchAddressField(const std::array<QLineEdit *, 5> *boxes)
{
    m_addressFields.append(boxes);
    for (int k = 1; k <= 4; ++k)
        watch((*boxes)[size_t(k)]);
}

void SettingsPage::addressBoxDot(const std::array<QLineEdit *, 5> &boxes, int index)
{
    // A box just reached (empty, or its part selected to be typed over) keeps the focus: the
    // dot after three digits that already moved on is not a second move.
    const QLineEdit *box = boxes[size_t(index)];
    if (index < 4 && !box->text().isEmpty() && box->selectedText() != box->text())
        boxes[size_t(index) + 1]->setFocus(Qt::TabFocusReason);
}

void SettingsPage::keyPress(QObject *watched, int &key)
{
    Q_UNUSED(watched);
    Q_UNUSED(key);
}

void SettingsPage::lostFocus(QObject *watched)
{
    Q_UNUSED(watched);
}

bool SettingsPage::clicked(QObject *watched)
{
    Q_UNUSED(watched);
    return false;
}

// Key filters, focus arrival and departure, and clicks.
bool SettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Tab, Shift+Tab, Enter and Esc move the focus or press a button: no key filter sees them.
        if (DialogKeys::isNavigationKey(keyEvent->key()))
            break;
        // "." in an address box goes on to the next box, as in one address field.
        if (keyEvent->text() == QLatin1String(".")) {
            for (const auto *boxes : m_addressFields)
                for (int k = 1; k <= 4; ++k)
                    if (watched == (*boxes)[size_t(k)]) {
                        addressBoxDot(*boxes, k);
                        return true;
                    }
        }
        int key = 0;
        if (keyEvent->key() == Qt::Key_Backspace)
            key = 8;
        else if (keyEvent->text().size() == 1)
            key = keyEvent->text().at(0).unicode();
        else
            break; // no character: keys such as the arrows never reach a key filter
        const int typed = key;
        keyPress(watched, key);
        if (key == 0 && typed != 0)
            return true; // refused: nothing is typed
        break;
    }
    case QEvent::FocusIn: {
        // A box of an address field reached selects its part to be typed over; a click that
        // brought the focus would set the cursor afterwards.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        for (const auto *boxes : m_addressFields)
            for (int k = 1; k <= 4; ++k)
                if (watched == (*boxes)[size_t(k)]) {
                    QLineEdit *box = (*boxes)[size_t(k)];
                    box->setSelection(0, 3);
                    if (reason == Qt::MouseFocusReason)
                        QTimer::singleShot(0, box, [box] { box->setSelection(0, 3); });
                }
        break;
    }
    case QEvent::FocusOut: {
        // Leaving the box for another control of this window; switching to another window or
        // closing this one is no loss of focus.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        const auto *form = qobject_cast<const Form *>(window());
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
            (form && form->isUnloading()) || !window()->isVisible())
            break;
        lostFocus(watched);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && clicked(watched))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::nameKeyFilter(const QLineEdit *box, int &key)
{
    if (key == ',') {
        key = 0;
        return;
    }
    const int room = box->width() - legacy::twipsToPixels(15);
    if (key != 8 && box->fontMetrics().horizontalAdvance(box->text()) >= room)
        key = 0;
}

bool SettingsPage::withoutCommas(const QString &text, QString &cleaned)
{
    cleaned = text;
    cleaned.remove(QLatin1Char(','));
    cleaned.remove(QLatin1Char('\r'));
    cleaned.remove(QLatin1Char('\n'));
    return cleaned.size() != text.size();
}
