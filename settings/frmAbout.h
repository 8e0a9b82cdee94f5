#pragma once
// The About box: the program's name and version, the maker's notices and addresses, two links,
// and a greeting sound played before the box comes up.
#include "platform/Form.h"

#include <array>

class QFrame;
class QLabel;
class QPushButton;

class frmAbout : public Form
{
    Q_OBJECT
public:
    frmAbout();

    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;       // "Dorvane"
    QLabel *lblDescription = nullptr; // "Revolutionary Network Messaging Software"
    QLabel *lblVersion = nullptr;     // "Version 1.0"
    QLabel *lblCopyright = nullptr;   // the rights notice
    QLabel *lblCredits = nullptr;
    QLabel *Label3 = nullptr;        // comments welcome, with the contact address
    QLabel *Label4 = nullptr;        // "or visit or website at"
    QLabel *Label5 = nullptr;        // the program's web address, a link
    QLabel *brannockLogo = nullptr;  // the maker's logo, a link
    QPushButton *Command1 = nullptr; // "OK"
    std::array<QFrame *, 8> Line{};  // Line1 .. Line8, the frame around the contents

    void Command1_Click();
    void brannockLogo_Click();
    void Label5_Click();
    // Plays a wave file to its end through the shared wave player.
    void PlayWav(const QString &file);

protected:
    void Form_Load() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
