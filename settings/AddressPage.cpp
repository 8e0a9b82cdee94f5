// The "Address" page of the settings window: the own name and address.
#include "settings/SettingsPages.h"

#include "platform/legacyText.h"
#include "settings/yourData.h"
#include "store/messagePayload.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Builds the name box and the four-part address field, then sets the tab order and connects the
// rules. The address boxes are used as yourIP[1] to yourIP[4]; index 0 is never touched here.
AddressPage::AddressPage(bool &loadingSettings) : SettingsPage(loadingSettings)
{
    auto *frame = new QGroupBox(QStringLiteral("Your Computer"));
    auto *grid = new QGridLayout(frame);
    txtYourName = new QLineEdit;
    txtYourName->setFixedWidth(240); // the name may fill the box, no more
    grid->addWidget(new QLabel(QStringLiteral("Your Name:")), 0, 0);
    grid->addWidget(txtYourName, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("IP Address:")), 1, 0);
    grid->addWidget(buildAddressField(yourIP), 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addStretch();
    // Tab order runs from the name box into address part 1, and then the loop chains each part to
    // the next: 1→2, 2→3, 3→4.
    setTabOrder(txtYourName, yourIP[1]);
    for (size_t k = 1; k < 4; ++k)
        setTabOrder(yourIP[k], yourIP[k + 1]);
    connectRules();
}

void AddressPage::connectRules()
{
    watch(txtYourName);
    // Removing the comma calls setText, which raises textChanged once more. That second pass finds
    // no comma and stops, so the handler never loops.
    connect(txtYourName, &QLineEdit::textChanged, this, [this] {
        // Pasted text reaches the box without the key filter: a comma never stays in the name.
        const QString text = txtYourName->text();
        if (text.contains(QLatin1Char(',')))
            txtYourName->setText(QString(text).remove(QLatin1Char(',')));
    });
    watchAddressField(&yourIP);
    // Capturing k by value gives each of the four boxes its own index from 1 to 4 for
    // yourIP_Change.
    for (int k = 1; k <= 4; ++k)
        connect(yourIP[size_t(k)], &QLineEdit::textChanged, this, [this, k] { yourIP_Change(k); });
}

void AddressPage::keyPress(QObject *watched, int &key)
{
    if (watched == txtYourName)
        txtYourName_KeyPress(key);
}

void AddressPage::txtYourName_KeyPress(int &key)
{
    nameKeyFilter(txtYourName, key);
}

// Returns an empty string when cutAtSeparator finds nothing in the name. Otherwise it returns a
// notice that names the "Your Name" box as the source of the text.
QString AddressPage::ownNameReport() const
{
    const QString name = txtYourName->text();
    if (!payload::cutAtSeparator(name))
        return QString();
    return payload::separatorNotice(QStringLiteral("The \"Your Name\" box"), name);
}

// Every one of the four parts must pass isAddressOctet; a single failing part makes the whole
// address invalid.
bool AddressPage::ownAddressValid() const
{
    for (size_t k = 1; k <= 4; ++k)
        if (!isAddressOctet(yourIP[k]->text()))
            return false;
    return true;
}

// Joins the parts with dots without checking them. For example, "192", "168", "" and "5" give
// "192.168..5".
QString AddressPage::ownAddressText() const
{
    return yourIP[1]->text() + QLatin1Char('.') + yourIP[2]->text() + QLatin1Char('.') + yourIP[3]->text() +
           QLatin1Char('.') + yourIP[4]->text();
}

// Does nothing while settings are loading, so filling the boxes neither moves the focus nor
// rewrites values. A third character in parts 1 to 3 moves the focus to the next part. Values out
// of range are clamped: "300" becomes "255" and a negative number becomes "0".
void AddressPage::yourIP_Change(int index)
{
    if (loadingSettings)
        return;
    QLineEdit *box = yourIP[size_t(index)];
    if (box->text().size() == 3 && index < 4)
        yourIP[size_t(index) + 1]->setFocus(Qt::TabFocusReason);
    const qint32 number = legacy::leadingNumber(box->text());
    if (number > 255)
        box->setText(QStringLiteral("255"));
    else if (number < 0)
        box->setText(QStringLiteral("0"));
}

// The first three dotted parts go to boxes 1 to 3. Everything from the fourth part on, dots
// included, goes to box 4: "10.0.0.1.2" puts "1.2" in box 4. Missing parts leave their boxes
// empty.
void AddressPage::takeLocalAddress(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int k = 1; k <= 3; ++k)
        yourIP[size_t(k)]->setText(k - 1 < parts.size() ? parts[k - 1] : QString());
    yourIP[4]->setText(parts.size() > 3 ? parts.mid(3).join(QLatin1Char('.')) : QString());
}

// Unlike takeLocalAddress, only the first four dotted parts are used and any further parts are
// dropped.
void AddressPage::load(const yourData &data)
{
    const QStringList parts = data.ownAddress.split(QLatin1Char('.'));
    for (int k = 1; k <= 4; ++k)
        yourIP[size_t(k)]->setText(k - 1 < parts.size() ? parts[k - 1] : QString());
    txtYourName->setText(data.ownName);
}

void AddressPage::save(yourData &data) const
{
    data.ownName = txtYourName->text();
    data.ownAddress = ownAddressText();
}
