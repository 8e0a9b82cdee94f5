#pragma once
// Where the next message window goes: each window steps 300 twips down and 130 twips right of
// the one before, and the fifth starts over where the first was. The offsets live in the
// start-up window's h and w.
#include <QString>

struct CascadePlace {
    double top = 0;  // twips
    double left = 0; // twips
    QString t, l;    // top and left written as numbers, for the window's t and l
    QString h, w;    // the offsets for the next window
};

// h and w: the current offsets (texts holding numbers); screenWidth, screenHeight: twips.
CascadePlace cascadePlace(const QString &h, const QString &w, int screenWidth, int screenHeight);

// A number written the way the program writes numbers into texts: no blanks, no exponent for
// ordinary values, up to 15 significant digits ("1612.8", "300").
QString numberText(double value);
