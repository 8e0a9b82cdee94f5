// The "Groups" page of the settings window: the names of the ten groups, given in order.
#include "settings/SettingsPages.h"

#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Box k sits in row (k - 1) % 5, with its label in column 0 for 1 to 5 and column 2 for 6 to 10.
// For example, k = 7 gives row 1, with the label in column 2 and the box in column 3.
GroupsPage::GroupsPage(bool &loadingSettings) : SettingsPage(loadingSettings)
{
    auto *frame = new QGroupBox(QStringLiteral("User Groups"));
    auto *grid = new QGridLayout(frame);
    for (int k = 1; k <= 10; ++k) {
        const int row = (k - 1) % 5;
        const int column = k <= 5 ? 0 : 2;
        auto *label = new QLabel(QStringLiteral("%1:").arg(k));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // txtGroup is indexed 1..10, and cell 0 stays null.
        txtGroup[k] = new QLineEdit;
        grid->addWidget(label, row, column);
        grid->addWidget(txtGroup[k], row, column + 1);
    }
    // Only the box columns (1 and 3) take the spare width, so the number labels stay narrow.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (int k = 1; k < 10; ++k)
        setTabOrder(txtGroup[k], txtGroup[k + 1]);
    cmdViewGroups = new QPushButton(QStringLiteral("View All Groups"));
    cmdViewGroups->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(cmdViewGroups, 0, Qt::AlignLeft);
    layout->addWidget(
        new QLabel(QStringLiteral("* Group users together to easily send out multiple messages.")));
    layout->addStretch();

    // At first only box 1 is open. Each later box opens when the one before gets a name, or when
    // reload fills it.
    setGroupBoxOpen(1, true);
    for (int k = 2; k <= 10; ++k)
        setGroupBoxOpen(k, false);
    // This must come after the boxes exist, because it watches them and connects their changes.
    connectRules();
}

void GroupsPage::connectRules()
{
    for (int k = 1; k <= 10; ++k) {
        watch(txtGroup[k]);
        // k is captured by value, so each box reports its own number.
        connect(txtGroup[k], &QLineEdit::textChanged, this, [this, k] { txtGroup_Change(k); });
    }
}

// A key reaches the rule of the box it was typed in. Other watched controls get no group rule.
void GroupsPage::keyPress(QObject *watched, int &key)
{
    for (int k = 1; k <= 10; ++k)
        if (watched == txtGroup[k])
            txtGroup_KeyPress(k, key);
}

// The colour is set for all three palette groups because a shut box is disabled and is drawn with
// the Disabled colours.
void GroupsPage::setGroupBoxOpen(int k, bool open)
{
    QLineEdit *box = txtGroup[k];
    box->setEnabled(open);
    QPalette pal = box->palette();
    const QColor background = open ? legacy::systemColor(legacy::WindowBackground)
                                   : QApplication::palette().color(QPalette::Window);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, background);
    box->setPalette(pal);
}

GroupNames GroupsPage::names() const
{
    GroupNames names;
    // Box k goes to names[k - 1].
    for (int k = 1; k <= 10; ++k)
        names[k - 1] = txtGroup[k]->text();
    return names;
}

void GroupsPage::reload(const GroupNames &names)
{
    // Each setText that changes a box runs txtGroup_Change. While this flag is set, emptying a box
    // whose later boxes still hold old names shuts the next box instead of complaining.
    m_reloadingGroups = true;
    for (int k = 1; k <= 10; ++k) {
        const QString name = names[k - 1];
        txtGroup[k]->setText(name);
        // This reopens a named box that the emptying of an earlier box had just shut. For example,
        // with "A", "", "C", box 3 is shut when box 2 is emptied and is reopened here.
        if (!name.isEmpty())
            setGroupBoxOpen(k, true);
    }
    m_reloadingGroups = false;
}

void GroupsPage::txtGroup_KeyPress(int k, int &key)
{
    Q_UNUSED(k);
    if (key == ',')
        key = 0; // a comma would cut the name when groups.dat is read back
}

void GroupsPage::txtGroup_Change(int k)
{
    QLineEdit *box = txtGroup[k];
    QString cleaned;
    // Setting the cleaned text runs this rule again on it, so returning here keeps the rest from
    // running twice.
    if (withoutCommas(box->text(), cleaned)) {
        box->setText(cleaned); // pasted text: runs this rule again
        return;
    }
    if (!box->text().isEmpty()) {
        if (k < 10)
            setGroupBoxOpen(k + 1, true);
        emit groupShown(k, true);
        return;
    }
    // Box 10 has no next box to shut.
    if (k == 10) {
        emit groupShown(10, false);
        return;
    }
    bool laterNamed = false;
    // Every later box is checked, not only the next one.
    for (int j = k + 1; j <= 10; ++j)
        laterNamed = laterNamed || !txtGroup[j]->text().isEmpty();
    if (laterNamed && !m_reloadingGroups) {
        frmMessageBox::Mes(QStringLiteral("Groups must go in order, from 1 to 10!"));
        // The box gets its own number back as its name. For example, box 3 emptied while box 5 is
        // named ends up holding "3", and that setText runs this rule again as a named box.
        box->setText(QString::number(k));
        return;
    }
    emit groupShown(k, false);
    // Only an empty box reaches this point, with all later boxes empty too, so shutting the next
    // box hides no name.
    setGroupBoxOpen(k + 1, false);
}
