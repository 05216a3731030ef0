#pragma once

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

} // namespace tallymere
