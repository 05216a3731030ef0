#pragma once

#include <span>

namespace tallymere
{

// The colour scale of the rank maps, shared by the Rank Probabilities window
// and the HTML report: probabilities 0..1 from white to a deep blue that
// stays readable in print, interpolated in CIE L*a*b* so that equal steps of
// probability look like equal steps of colour. Nothing here throws.

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// The colour of `value` (clamped into 0..1); a light grey for NaN, which
// marks a cell without a value.
Rgb HeatRgb(double value);

// Whether text on the colour of `value` reads better in white than in black
// (the colour's lightness below 55).
bool HeatWantsLightText(double value);

// The same colours stretched over 0..top, the largest value a map shows, so
// that a map whose values all lie far below 1 (the rank probabilities of
// dozens of individuals) still runs from white to the dark blue. The HTML
// report's maps use it too, their legends marked from 0 to the top.
struct HeatScale {
    double top = 1.0; // above 0

    Rgb ColourOf(double value) const { return HeatRgb(value / top); }
    bool WantsLightText(double value) const { return HeatWantsLightText(value / top); }
};

// The scale of `values`: 0 to the largest finite value among them; 0 to 1
// when none is above 0 (a map of zeros, or of no values), so that a zero
// stays white.
HeatScale HeatScaleOf(std::span<const double> values);

} // namespace tallymere
