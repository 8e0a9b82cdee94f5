/*
 * Lays out ten labelled lists in a grid, groups 1 to 5 in the top rows and 6 to 10 below, indexed
 * 1..10 with slot 0 unused. Every list starts disabled with the scroll-bar system colour; a
 * non-empty caption enables its list and gives it the window colour. addMember keeps each list in
 * the address book's order.
 */
#include "settings/frmGroups.h"

#include "platform/legacyText.h"
#include "settings/addressBook.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace
{
void setListBackground(QListWidget *list, legacy::SystemColor colour)
{
    QPalette pal = list->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, legacy::systemColor(colour));
    list->setPalette(pal);
}
} // namespace

frmGroups::frmGroups() : Form(QStringLiteral("Groups"))
{
    setWindowTitle(QStringLiteral("User Groups"));
    Text1 = new QLineEdit(this);
    Text1->setGeometry(-400, -400, 20, 20); // takes the focus where nobody sees it

    auto *grid = new QGridLayout(this);
    for (int k = 1; k <= 10; ++k) {
        // For example k = 7 puts its label in row 2, its list in row 3, both in column (7 - 1) % 5
        // = 1.
        const int row = k <= 5 ? 0 : 2;
        const int column = (k - 1) % 5;
        lblGroup[k] = new QLabel(this);
        lblGroup[k]->setTextFormat(Qt::PlainText);
        lstGroup[k] = new QListWidget(this);
        lstGroup[k]->setEnabled(false);
        lstGroup[k]->setMinimumSize(110, 130);
        lstGroup[k]->setFocusPolicy(Qt::NoFocus);
        setListBackground(lstGroup[k], legacy::ScrollBars);
        grid->addWidget(lblGroup[k], row, column);
        grid->addWidget(lstGroup[k], row + 1, column);
    }
    setTabOrder(Text1, lstGroup[1]);
    Text1->setFocus();
}

void frmGroups::setGroupCaption(int k, const QString &caption)
{
    // An unchanged caption does not run lblGroup_Change again.
    if (lblGroup[k]->text() == caption)
        return;
    lblGroup[k]->setText(caption);
    lblGroup_Change(k);
}

void frmGroups::lblGroup_Change(int k)
{
    // An empty caption leaves the list as it is; nothing here disables a list once enabled.
    if (lblGroup[k]->text().isEmpty())
        return;
    lstGroup[k]->setEnabled(true);
    setListBackground(lstGroup[k], legacy::WindowBackground);
}

void frmGroups::addMember(int k, const QString &name)
{
    QListWidget *list = lstGroup[k];
    int at = 0;
    // Steps past every item the name is not less than, so an equal name goes after those already
    // there.
    while (at < list->count() && !employeeLineLess(name, list->item(at)->text()))
        ++at;
    list->insertItem(at, name);
}
