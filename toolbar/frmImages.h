#pragma once
// The picture store of the message window's toolbar: never shown; the message window's
// loading loads it, takes the pictures it needs and unloads it. Index i is the button
// number (1 new message, 2 view old messages, 3 print, 4 reply, 5 forward, 6 acknowledge);
// element 0 is unused.
#include "platform/Form.h"

#include <QPixmap>
#include <array>

// The store's pictures.
struct ToolbarPictures {
    std::array<QPixmap, 7> but;      // 27 x 21
    std::array<QPixmap, 7> butOver;  // 31 x 25
    std::array<QPixmap, 7> text;     // 46 x 21
    std::array<QPixmap, 7> textOver; // 50 x 25
    std::array<QPixmap, 7> tp;       // 46 x 32
    std::array<QPixmap, 7> tpOver;   // 50 x 36
    QPixmap ackButDis;               // 31 x 25
    QPixmap ackTextDis;              // 50 x 25
    QPixmap ackTpDis;                // 50 x 36
    QPixmap brannockLogo;            // 31 x 25
};

class frmImages : public Form, public ToolbarPictures
{
    Q_OBJECT
public:
    frmImages();

    // A picture of the program's resources, decoded at its first use and shared afterwards.
    static QPixmap stored(const QString &resourcePath);
    // A toolbar picture of a window (serverWindow, newMessage, reply, openFile) by its name,
    // as stored().
    static QPixmap toolbarPicture(const QString &window, const QString &name);
};
