#pragma once
// The group viewer "User Groups": under each of the ten group names, the sorted names of the
// group's members. The settings window fills it; it reads nothing itself and has no buttons.
#include "platform/Form.h"

#include <array>

class QLabel;
class QLineEdit;
class QListWidget;

class frmGroups : public Form
{
    Q_OBJECT
public:
    frmGroups();

    std::array<QLabel *, 11> lblGroup{};      // 1..10, empty at design
    std::array<QListWidget *, 11> lstGroup{}; // 1..10, sorted, disabled and grey at design
    QLineEdit *Text1 = nullptr;               // outside the visible area, first in the tab order

    // Sets caption k; a change runs lblGroup_Change(k).
    void setGroupCaption(int k, const QString &caption);
    // Adds a name to list k at its sorted place.
    void addMember(int k, const QString &name);
    void lblGroup_Change(int k);
};
