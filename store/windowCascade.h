#pragma once
// Where the next message window goes: each window steps 300 twips down and 130 twips right of
// the one before, and the fifth starts over where the first was. The program's offsets live in
// its state's cascade (store/ProgramState.h).

struct CascadePlace {
    double top = 0;  // twips: the window's t
    double left = 0; // twips: the window's l
    double h = 0;    // the offsets for the next window
    double w = 0;
};

// h and w: the current offsets; screenWidth, screenHeight: twips.
CascadePlace cascadePlace(double h, double w, int screenWidth, int screenHeight);

// The offsets of the program's cascade.
struct WindowCascade {
    double h = 0, w = 0; // twips
    void reset() { h = w = 0; }
    // The place of the next window on a screen of that size (twips); the offsets move on.
    CascadePlace take(int screenWidth, int screenHeight);
};
