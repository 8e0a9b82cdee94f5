// The address book and the groups in the settings window: the reload at every activation,
// the "Groups" page, the "Users" page with its entry editing, "View All Groups" and the save
// step writeAddressBook.
#include "settings/frmSettings.h"

#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/addressBook.h"
#include "settings/frmGroups.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace
{
std::array<int, 10> noGroups()
{
    std::array<int, 10> cells;
    cells.fill(-1);
    return cells;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Removes the characters a name may not hold (a comma would split its line in the
// comma-separated files); true when something was removed.
bool withoutCommas(const QString &text, QString &cleaned)
{
    cleaned = text;
    cleaned.remove(QLatin1Char(','));
    cleaned.remove(QLatin1Char('\r'));
    cleaned.remove(QLatin1Char('\n'));
    return cleaned.size() != text.size();
}
} // namespace

int frmSettings::selectedRow() const
{
    const QList<QListWidgetItem *> items = lstEmployees->selectedItems();
    if (items.isEmpty())
        return -1;
    const int row = lstEmployees->row(items.first());
    return row < employeeNames.size() ? row : -1;
}

// --- Activation: the book and the groups from their files ---------------------------------

void frmSettings::Form_Activate()
{
    reloadAddressBook();
    loadingSettings = false;
}

void frmSettings::reloadAddressBook()
{
    const QString mainDir = program().mainDir();
    // A missing groups.dat is ten unnamed groups; the book is read either way.
    const GroupNames names = readGroups(mainDir);
    m_reloadingGroups = true;
    for (int k = 1; k <= 10; ++k) {
        const QString name = names[k - 1];
        txtGroup[k]->setText(name);
        if (!name.isEmpty())
            setGroupBoxOpen(k, true);
        chkGroup[k]->setText(checkCaption(name));
    }
    m_reloadingGroups = false;

    const Result<QList<employeeRecord>> read = readEmployees(mainDir);
    m_bookReadable = read.ok();
    const QList<employeeRecord> book = read.valueOr({});
    employeeNames.clear();
    employeeAddresses.clear();
    employeeGroups.clear();
    lstEmployees->clear();
    for (const employeeRecord &record : book) {
        std::array<int, 10> cells = noGroups();
        for (int k = 1; k <= 10; ++k)
            if (record.groups[k - 1])
                cells[k - 1] = k - 1;
        employeeNames.append(record.employeeName);
        employeeAddresses.append(record.employeeAddress);
        employeeGroups.append(cells);
        lstEmployees->addItem(record.employeeName);
    }
}

void frmSettings::addOwnEntry()
{
    employeeNames.append(txtYourName->text());
    employeeAddresses.append(ownAddressText());
    employeeGroups.append(noGroups());
    lstEmployees->addItem(txtYourName->text());
}

// --- "Groups" page ----------------------------------------------------------------------------

void frmSettings::txtGroup_KeyPress(int k, int &key)
{
    Q_UNUSED(k);
    if (key == ',')
        key = 0; // a comma would cut the name when groups.dat is read back
}

void frmSettings::txtGroup_Change(int k)
{
    QLineEdit *box = txtGroup[k];
    QString cleaned;
    if (withoutCommas(box->text(), cleaned)) {
        box->setText(cleaned); // pasted text: runs this rule again
        return;
    }
    if (!box->text().isEmpty()) {
        if (k < 10)
            setGroupBoxOpen(k + 1, true);
        chkGroup[k]->setVisible(true);
        return;
    }
    if (k == 10) {
        chkGroup[10]->setVisible(false);
        return;
    }
    bool laterNamed = false;
    for (int j = k + 1; j <= 10; ++j)
        laterNamed = laterNamed || !txtGroup[j]->text().isEmpty();
    if (laterNamed && !m_reloadingGroups) {
        frmMessageBox::Mes(QStringLiteral("Groups must go in order, from 1 to 10!"));
        box->setText(QString::number(k));
        return;
    }
    chkGroup[k]->setVisible(false);
    setGroupBoxOpen(k + 1, false);
}

void frmSettings::chkGroup_Click(int k)
{
    if (fillingEntry || m_clearingEntry || !cmdNew->isEnabled())
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    employeeGroups[row][k - 1] = chkGroup[k]->isChecked() ? k - 1 : -1;
}

void frmSettings::cmdViewGroups_Click()
{
    if (!writeAddressBook())
        return;
    // A viewer still open from an earlier "View All Groups" gives way to a fresh one.
    if (frmGroups *old = Form::existingSingle<frmGroups>())
        old->unload(CloseReason::Code);
    frmGroups *viewer = Form::single<frmGroups>();
    for (int k = 1; k <= 10; ++k) {
        viewer->setGroupCaption(k, txtGroup[k]->text());
        for (int i = 0; i < employeeNames.size(); ++i)
            if (employeeGroups[i][k - 1] != -1)
                viewer->addMember(k, employeeNames[i]);
    }
    // Filled first, so that it opens at its full size: centred over this window and wholly on
    // the screen.
    viewer->adjustSize();
    const QRect over = frameGeometry();
    const QSize frame = viewer->size() + (frameGeometry().size() - size());
    viewer->move(over.center() - QPoint(frame.width() / 2, frame.height() / 2));
    viewer->show();
    emptyUserFields();
}

bool frmSettings::writeAddressBook()
{
    if (!m_bookReadable) {
        frmMessageBox::Mes(employeeReadFailedNotice());
        return false;
    }
    QList<employeeRecord> book;
    for (int i = 0; i < employeeNames.size(); ++i) {
        employeeRecord record;
        record.employeeName = employeeNames[i];
        record.employeeAddress = employeeAddresses[i];
        for (int k = 1; k <= 10; ++k)
            record.groups[k - 1] = employeeGroups[i][k - 1] != -1;
        book.append(record);
    }
    GroupNames names;
    for (int k = 1; k <= 10; ++k)
        names[k - 1] = txtGroup[k]->text();
    const Result<void> written = ::writeAddressBook(program().mainDir(), book, names);
    if (!written)
        frmMessageBox::Mes(written.error());
    return written.ok();
}

// --- "Users" page -----------------------------------------------------------------------------

void frmSettings::lstEmployees_Click()
{
    fillingEntry = true;
    loadingSettings = true;
    const int row = selectedRow();
    if (row >= 0) {
        txtName->setEnabled(true);
        txtName->setText(employeeNames[row]);
        cmdDelete->setEnabled(true);
        for (int k = 1; k <= 10; ++k) {
            chkGroup[k]->setEnabled(true);
            chkGroup[k]->setChecked(false);
            if (employeeGroups[row][k - 1] != -1)
                chkGroup[k]->setChecked(true);
        }
        // The address split at its dots; an address of fewer parts leaves the last boxes empty.
        const QString address = employeeAddresses[row];
        qsizetype start = 0;
        for (int k = 1; k <= 4; ++k) {
            ip[k]->setEnabled(true);
            const qsizetype dot = start < address.size() ? address.indexOf(QLatin1Char('.'), start) : -1;
            if (dot < 0) {
                ip[k]->setText(address.mid(start));
                start = address.size();
            } else {
                ip[k]->setText(address.mid(start, dot - start));
                start = dot + 1;
            }
        }
    }
    fillingEntry = false;
    loadingSettings = false;
}

void frmSettings::txtName_Change()
{
    QString cleaned;
    if (withoutCommas(txtName->text(), cleaned)) {
        txtName->setText(cleaned); // pasted text: runs this rule again
        return;
    }
    if (m_clearingEntry)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    employeeNames[row] = txtName->text();
    lstEmployees->item(row)->setText(txtName->text());
}

void frmSettings::ip_KeyPress(int index, int &key)
{
    Q_UNUSED(index);
    if (!(key >= '0' && key <= '9') && key != 8)
        key = 0;
}

void frmSettings::ip_GotFocus(int index)
{
    ip[index]->setSelection(0, 3);
}

void frmSettings::ip_Change(int index)
{
    if (loadingSettings || m_clearingEntry)
        return;
    QLineEdit *box = ip[index];
    // Pasted text reaches the box without the key filter: only digits stay.
    QString digits;
    for (QChar c : box->text())
        if (isDigit(c))
            digits.append(c);
    if (digits != box->text()) {
        box->setText(digits); // runs this rule again
        return;
    }
    if (box->text().size() == 3 && index < 4)
        ip[index + 1]->setFocus(Qt::TabFocusReason);
    // The entry takes the boxes' address only while it is a valid one: a part being retyped
    // (empty for a moment) never reaches the book, which keeps the last valid address.
    const int row = selectedRow();
    bool valid = true;
    for (int k = 1; k <= 4; ++k)
        valid = valid && isAddressOctet(ip[k]->text());
    if (row >= 0 && valid) {
        employeeAddresses[row] = ip[1]->text() + QLatin1Char('.') + ip[2]->text() + QLatin1Char('.') +
                                 ip[3]->text() + QLatin1Char('.') + ip[4]->text();
    }
    const qint32 number = legacy::leadingNumber(box->text());
    if (number > 255)
        box->setText(QStringLiteral("255"));
    else if (number < 0)
        box->setText(QStringLiteral("0"));
}

void frmSettings::cmdNew_Click()
{
    cmdNew->setEnabled(false);
    cmdCancelNew->setEnabled(true);
    cmdCancel->setEnabled(false);
    cmdOk->setEnabled(false);
    lstEmployees->clearSelection();
    txtName->setEnabled(true);
    txtName->clear();
    for (int k = 1; k <= 10; ++k) {
        chkGroup[k]->setEnabled(true);
        chkGroup[k]->setChecked(false);
    }
    for (int k = 1; k <= 4; ++k) {
        ip[k]->setEnabled(true);
        ip[k]->clear();
    }
    cmdAdd->setEnabled(true);
    cmdDelete->setEnabled(false);
    lstEmployees->setEnabled(false);
    txtName->setFocus(Qt::OtherFocusReason);
}

// Back to "no entry selected" after a new entry was added or abandoned.
void frmSettings::leaveNewMode()
{
    lstEmployees->setEnabled(true);
    cmdAdd->setEnabled(false);
    txtName->clear();
    txtName->setEnabled(false);
    for (int k = 1; k <= 4; ++k) {
        ip[k]->clear();
        ip[k]->setEnabled(false);
    }
    for (int k = 1; k <= 10; ++k) {
        chkGroup[k]->setChecked(false);
        chkGroup[k]->setEnabled(false);
    }
    cmdCancel->setEnabled(true);
    cmdOk->setEnabled(true);
    cmdNew->setEnabled(true);
    cmdCancelNew->setEnabled(false);
}

void frmSettings::cmdAdd_Click()
{
    if (txtName->text().isEmpty()) {
        frmMessageBox::Mes(QStringLiteral("You did not enter a name!"));
        return;
    }
    for (int k = 1; k <= 4; ++k) {
        if (!isAddressOctet(ip[k]->text())) {
            frmMessageBox::Mes(QStringLiteral("Incorrect IP Address!"));
            return;
        }
    }
    if (employeeNames.size() >= maxEmployees) {
        frmMessageBox::Mes(addressBookFullNotice());
        return;
    }
    lstEmployees->setEnabled(true);
    std::array<int, 10> cells = noGroups();
    for (int k = 1; k <= 10; ++k)
        if (chkGroup[k]->isChecked())
            cells[k - 1] = k - 1;
    employeeNames.append(txtName->text());
    employeeAddresses.append(ip[1]->text() + QLatin1Char('.') + ip[2]->text() + QLatin1Char('.') +
                             ip[3]->text() + QLatin1Char('.') + ip[4]->text());
    employeeGroups.append(cells);
    lstEmployees->addItem(txtName->text());
    leaveNewMode();
}

void frmSettings::cmdCancelNew_Click()
{
    leaveNewMode();
}

void frmSettings::cmdDelete_Click()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    cmdDelete->setEnabled(false);
    // No row stays selected or current, so that removing the row selects no other entry.
    lstEmployees->clearSelection();
    lstEmployees->setCurrentRow(-1);
    employeeNames.removeAt(row);
    employeeAddresses.removeAt(row);
    employeeGroups.removeAt(row);
    delete lstEmployees->takeItem(row);
    m_clearingEntry = true;
    txtName->clear();
    for (int k = 1; k <= 4; ++k) {
        ip[k]->clear();
        ip[k]->setEnabled(false);
    }
    txtName->setEnabled(false);
    for (int k = 1; k <= 10; ++k) {
        chkGroup[k]->setChecked(false);
        chkGroup[k]->setEnabled(false);
    }
    m_clearingEntry = false;
}

// Empties and disables the entry fields of the "Users" page after the book was saved; the
// list keeps its selected row, and the entry it shows is left as it is.
void frmSettings::emptyUserFields()
{
    m_clearingEntry = true;
    txtName->clear();
    for (int k = 1; k <= 4; ++k) {
        ip[k]->clear();
        ip[k]->setEnabled(false);
    }
    cmdDelete->setEnabled(false);
    txtName->setEnabled(false);
    for (int k = 1; k <= 10; ++k) {
        chkGroup[k]->setChecked(false);
        chkGroup[k]->setEnabled(false);
    }
    m_clearingEntry = false;
}
