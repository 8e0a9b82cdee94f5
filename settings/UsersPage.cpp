// The "Users" page of the settings window: the address book as a list, the entry of its
// selected row (edited in place) or of a new one, and the entry's groups.
#include "settings/SettingsPages.h"

#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// Group cells of one entry, all set to -1 for "not a member". A member of the group at 0-based
// index i holds i in cell i, so cell 3 holds 3 when group 4 is checked.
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

QString groupCaption(int k)
{
    static const char *const names[] = {"One", "Two",   "Three", "Four", "Five",
                                        "Six", "Seven", "Eight", "Nine", "Ten"};
    // k is 1-based like the checkbox array, so k = 1 gives "One"; only 1 to 10 stay inside the
    // table.
    return QString::fromLatin1(names[k - 1]);
}
} // namespace

// Lays the list on the left and the entry, the groups and the buttons on the right. Every field
// except the list and New starts disabled until a row is selected or New is pressed.
UsersPage::UsersPage(bool &loadingSettings) : SettingsPage(loadingSettings)
{
    lstEmployees = new QListWidget;
    lstEmployees->setSelectionMode(QAbstractItemView::SingleSelection);
    lstEmployees->setSortingEnabled(false);
    lstEmployees->setMinimumWidth(150);

    auto *entry = new QGroupBox(QStringLiteral("Users"));
    auto *entryGrid = new QGridLayout(entry);
    txtName = new QLineEdit;
    entryGrid->addWidget(new QLabel(QStringLiteral("Name:")), 0, 0);
    entryGrid->addWidget(txtName, 0, 1);
    entryGrid->addWidget(new QLabel(QStringLiteral("IP:")), 1, 0);
    entryGrid->addWidget(buildAddressField(ip), 1, 1, Qt::AlignLeft);
    entryGrid->setColumnStretch(1, 1);

    auto *groups = new QGroupBox(QStringLiteral("User Groups"));
    auto *groupGrid = new QGridLayout(groups);
    for (int k = 1; k <= 10; ++k) {
        chkGroup[k] = new QCheckBox(groupCaption(k));
        QSizePolicy policy = chkGroup[k]->sizePolicy();
        // A hidden group box keeps its place, so hiding one group leaves the others where they
        // are.
        policy.setRetainSizeWhenHidden(true);
        chkGroup[k]->setSizePolicy(policy);
        chkGroup[k]->setEnabled(false);
        chkGroup[k]->setVisible(false);
        // Boxes 1 to 5 fill column 0 and boxes 6 to 10 fill column 1; k = 7 goes to row 1, column
        // 1.
        groupGrid->addWidget(chkGroup[k], (k - 1) % 5, k <= 5 ? 0 : 1);
    }

    cmdNew = new QPushButton(QStringLiteral("New"));
    cmdAdd = new QPushButton(QStringLiteral("Add"));
    cmdCancelNew = new QPushButton(QStringLiteral("Cancel"));
    cmdDelete = new QPushButton(QStringLiteral("Delete"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdNew, cmdAdd, cmdCancelNew, cmdDelete}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto *right = new QVBoxLayout;
    right->addWidget(entry);
    right->addWidget(groups);
    right->addLayout(buttons);
    right->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(lstEmployees, 2);
    layout->addLayout(right, 3);

    // Tab moves from the name through the four address boxes in order.
    setTabOrder(txtName, ip[1]);
    for (int k = 1; k < 4; ++k)
        setTabOrder(ip[k], ip[k + 1]);

    txtName->setEnabled(false);
    for (int k = 1; k <= 4; ++k)
        ip[k]->setEnabled(false);
    cmdAdd->setEnabled(false);
    cmdCancelNew->setEnabled(false);
    cmdDelete->setEnabled(false);
    connectRules();
}

void UsersPage::connectRules()
{
    connect(lstEmployees, &QListWidget::itemSelectionChanged, this, &UsersPage::lstEmployees_Click);
    // Clicking the row that is already selected changes no selection, so the click alone refills
    // the entry.
    connect(lstEmployees, &QListWidget::itemClicked, this, &UsersPage::lstEmployees_Click);
    watch(txtName);
    connect(txtName, &QLineEdit::textChanged, this, &UsersPage::txtName_Change);
    watchAddressField(&ip);
    for (int k = 1; k <= 4; ++k)
        connect(ip[k], &QLineEdit::textChanged, this, [this, k] { ip_Change(k); });
    for (int k = 1; k <= 10; ++k)
        connect(chkGroup[k], &QCheckBox::toggled, this, [this, k] { chkGroup_Click(k); });
    connect(cmdNew, &QPushButton::clicked, this, &UsersPage::cmdNew_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &UsersPage::cmdAdd_Click);
    connect(cmdCancelNew, &QPushButton::clicked, this, &UsersPage::cmdCancelNew_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &UsersPage::cmdDelete_Click);
}

// Sends a key from a watched box to that box's filter, which may rewrite key through the
// reference.
void UsersPage::keyPress(QObject *watched, int &key)
{
    if (watched == txtName)
        txtName_KeyPress(key);
    for (int k = 1; k <= 4; ++k)
        if (watched == ip[k])
            ip_KeyPress(k, key);
}

QString UsersPage::checkCaption(const QString &name)
{
    // Doubles each '&' so the checkbox shows it literally instead of taking it as a shortcut
    // marker: "R&D" becomes "R&&D".
    return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Returns -1 when nothing is selected or when the selected row lies past the stored names.
int UsersPage::selectedRow() const
{
    const QList<QListWidgetItem *> items = lstEmployees->selectedItems();
    if (items.isEmpty())
        return -1;
    const int row = lstEmployees->row(items.first());
    return row < employeeNames.size() ? row : -1;
}

// --- The book ---------------------------------------------------------------------------------

void UsersPage::setGroupCaptions(const GroupNames &names)
{
    // names is 0-based while the checkboxes are 1-based.
    for (int k = 1; k <= 10; ++k)
        chkGroup[k]->setText(checkCaption(names[k - 1]));
}

void UsersPage::showGroup(int k, bool shown)
{
    chkGroup[k]->setVisible(shown);
}

// A failed read is recorded in m_bookReadable and loads an empty book. The three parallel lists
// and the list widget are rebuilt in the same order, so widget row i matches index i of each list.
void UsersPage::reload(const Result<QList<employeeRecord>> &read)
{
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

// Turns the parallel lists back into records, the reverse of reload: any cell other than -1 means
// the entry is a member.
QList<employeeRecord> UsersPage::records() const
{
    QList<employeeRecord> book;
    for (int i = 0; i < employeeNames.size(); ++i) {
        employeeRecord record;
        record.employeeName = employeeNames[i];
        record.employeeAddress = employeeAddresses[i];
        for (int k = 1; k <= 10; ++k)
            record.groups[k - 1] = employeeGroups[i][k - 1] != -1;
        book.append(record);
    }
    return book;
}

void UsersPage::addOwnEntryIfEmpty(const QString &name, const QString &address)
{
    // Acts only on an empty list, and the entry it adds belongs to no group.
    if (lstEmployees->count() != 0)
        return;
    employeeNames.append(name);
    employeeAddresses.append(address);
    employeeGroups.append(noGroups());
    lstEmployees->addItem(name);
}

// --- The entry --------------------------------------------------------------------------------

void UsersPage::chkGroup_Click(int k)
{
    // Ignores toggles made while the entry is being filled or cleared, and those made in new-entry
    // mode (New disabled), where Add reads the boxes itself.
    if (fillingEntry || m_clearingEntry || !cmdNew->isEnabled())
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    employeeGroups[row][k - 1] = chkGroup[k]->isChecked() ? k - 1 : -1;
}

void UsersPage::lstEmployees_Click()
{
    // Both flags stay set while the boxes are filled: fillingEntry stops chkGroup_Click and
    // loadingSettings stops ip_Change from writing the same values back.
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
            // Traced for "10.0.5": box 1 gets "10", box 2 gets "0", box 3 gets "5", and box 4 gets
            // an empty string once start has reached the end. With five or more parts, box 4 takes
            // only the fourth.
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

void UsersPage::txtName_Change()
{
    QString cleaned;
    // When withoutCommas returns true, the cleaned text replaces the box's text and this call
    // ends; the nested call then stores the name.
    if (withoutCommas(txtName->text(), cleaned)) {
        txtName->setText(cleaned); // pasted text: runs this rule again
        return;
    }
    // While the entry is cleared after a delete, the emptied name must not reach any row.
    if (m_clearingEntry)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    // The stored name and the list row change with each keystroke.
    employeeNames[row] = txtName->text();
    lstEmployees->item(row)->setText(txtName->text());
}

void UsersPage::txtName_KeyPress(int &key)
{
    nameKeyFilter(txtName, key);
}

void UsersPage::ip_KeyPress(int index, int &key)
{
    Q_UNUSED(index);
    // Keeps digits and key code 8 (backspace); every other key is set to 0.
    if (!(key >= '0' && key <= '9') && key != 8)
        key = 0;
}

void UsersPage::ip_Change(int index)
{
    // Skips changes made while the boxes are filled from a row or cleared.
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
    // A third digit moves focus on, so typing "192" in box 1 jumps to box 2.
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
    // Trace: typing "300" fails isAddressOctet, so the book is not changed. The box is then set to
    // "255", which runs this handler again with a valid octet and stores the address.
    const qint32 number = legacy::leadingNumber(box->text());
    if (number > 255)
        box->setText(QStringLiteral("255"));
    else if (number < 0)
        box->setText(QStringLiteral("0"));
}

void UsersPage::cmdNew_Click()
{
    // New is disabled first so that chkGroup_Click ignores the unchecking below.
    cmdNew->setEnabled(false);
    cmdCancelNew->setEnabled(true);
    emit editingNewEntry(true);
    // With no selection, selectedRow returns -1, so edits in the boxes reach no row until Add. The
    // list stays disabled so no row can be picked meanwhile.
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
void UsersPage::leaveNewMode()
{
    // New is enabled only at the end, so the group boxes are unchecked while chkGroup_Click still
    // ignores them.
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
    emit editingNewEntry(false);
    cmdNew->setEnabled(true);
    cmdCancelNew->setEnabled(false);
}

void UsersPage::cmdAdd_Click()
{
    if (txtName->text().isEmpty()) {
        frmMessageBox::Mes(QStringLiteral("You did not enter a name!"));
        return;
    }
    // Each of the four boxes must hold 1 to 3 digits with a value of at most 255.
    for (int k = 1; k <= 4; ++k) {
        if (!isAddressOctet(ip[k]->text())) {
            frmMessageBox::Mes(QStringLiteral("Incorrect IP Address!"));
            return;
        }
    }
    // The new entry is refused when the book already holds maxEmployees entries.
    if (employeeNames.size() >= maxEmployees) {
        frmMessageBox::Mes(addressBookFullNotice());
        return;
    }
    lstEmployees->setEnabled(true);
    std::array<int, 10> cells = noGroups();
    for (int k = 1; k <= 10; ++k)
        if (chkGroup[k]->isChecked())
            cells[k - 1] = k - 1;
    // The entry is appended to the end of all three lists and to the list widget, which keeps
    // widget rows and list indices in step.
    employeeNames.append(txtName->text());
    employeeAddresses.append(ip[1]->text() + QLatin1Char('.') + ip[2]->text() + QLatin1Char('.') +
                             ip[3]->text() + QLatin1Char('.') + ip[4]->text());
    employeeGroups.append(cells);
    lstEmployees->addItem(txtName->text());
    leaveNewMode();
}

void UsersPage::cmdCancelNew_Click()
{
    leaveNewMode();
}

void UsersPage::cmdDelete_Click()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // Delete is disabled because no row remains selected after the removal.
    cmdDelete->setEnabled(false);
    // No row stays selected or current, so that removing the row selects no other entry.
    lstEmployees->clearSelection();
    lstEmployees->setCurrentRow(-1);
    // The three lists lose the row before the widget does, and takeItem hands back the item for
    // deletion.
    employeeNames.removeAt(row);
    employeeAddresses.removeAt(row);
    employeeGroups.removeAt(row);
    delete lstEmployees->takeItem(row);
    // m_clearingEntry makes the name, address and group handlers ignore the clearing below, so no
    // row gets the emptied values.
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

// Empties and disables the entry like a delete but leaves the book and the selection as they are.
void UsersPage::emptyUserFields()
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
