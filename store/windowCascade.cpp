/*
 * Offsets plus a fixed share of the screen give a window's place; take() keeps the stepped offsets
 * for the next call.
 */
#include "store/windowCascade.h"

CascadePlace cascadePlace(double h, double w, int screenWidth, int screenHeight)
{
    // After four windows h has gone 0, 300, 600, 900 to 1200, so the fifth starts from offsets 0,
    // 0.
    if (h == 1200) {
        h = 0;
        w = 0;
    }
    CascadePlace place;
    if (screenWidth < 12000) {
        place.top = h + double(screenHeight) * 0.14;
        place.left = w + double(screenWidth) * 0.445;
    } else {
        place.top = h + double(screenHeight) * 0.3;
        place.left = w + double(screenWidth) * 0.56;
    }
    place.h = h + 300;
    place.w = w + 130;
    return place;
}

CascadePlace WindowCascade::take(int screenWidth, int screenHeight)
{
    const CascadePlace place = cascadePlace(h, w, screenWidth, screenHeight);
    h = place.h;
    w = place.w;
    return place;
}
