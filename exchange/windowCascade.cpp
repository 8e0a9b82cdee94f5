/*
 * Places a cascaded window from offsets h and w given as text and from the screen size, returning
 * each result both as a number and as text.
 */
#include "exchange/windowCascade.h"

namespace
{
double numberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}
} // namespace

QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

CascadePlace cascadePlace(const QString &h, const QString &w, int screenWidth, int screenHeight)
{
    double H = numberOf(h);
    double W = numberOf(w);
    if (H == 1200) {
        H = 0;
        W = 0;
    }
    CascadePlace place;
    // For example, h "0" and w "0" on a 10000 by 8000 screen give top 1120, left 4450, h "300" and
    // w "130".
    if (screenWidth < 12000) {
        place.top = H + double(screenHeight) * 0.14;
        place.left = W + double(screenWidth) * 0.445;
    } else {
        place.top = H + double(screenHeight) * 0.3;
        place.left = W + double(screenWidth) * 0.56;
    }
    place.t = numberText(place.top);
    place.l = numberText(place.left);
    place.h = numberText(H + 300);
    place.w = numberText(W + 130);
    return place;
}
