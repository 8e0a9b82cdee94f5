#pragma once
// Where the next message window goes: each window steps 300 twips down and 130 twips right of
// the one before, and the fifth starts over where the first was. The offsets live in the
// start-up window's h and w.

struct CascadePlace {
    double top = 0;  // twips: the window's t
    double left = 0; // twips: the window's l
    double h = 0;    // the offsets for the next window
    double w = 0;
};

// h and w: the current offsets; screenWidth, screenHeight: twips.
CascadePlace cascadePlace(double h, double w, int screenWidth, int screenHeight);
