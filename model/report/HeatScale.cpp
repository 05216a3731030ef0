/*
 * Turns a value into a screen colour by mixing two end colours in L*a*b* rather than in RGB. The
 * ends go from sRGB bytes through linear light and XYZ to Lab, and the mix takes the inverse path
 * back to bytes. A map is first scanned for its top, and its values are then divided by that
 * before they reach the mixing.
 */
#include "report/HeatScale.h"

#include <algorithm>
#include <cmath>

namespace tallymere
{
namespace
{

struct Lab {
    double l = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// The D65 white point.
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.08883;

double ToLinear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double FromLinear(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// Both branches meet at t = delta^3, where each gives 6/29, so LabFInverse can switch at f =
// delta.
double LabF(double t)
{
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3.0 * delta * delta) + 4.0 / 29.0;
}

double LabFInverse(double f)
{
    constexpr double delta = 6.0 / 29.0;
    return f > delta ? f * f * f : 3.0 * delta * delta * (f - 4.0 / 29.0);
}

Lab LabOf(const Rgb& colour)
{
    const double r = ToLinear(colour.red / 255.0);
    const double g = ToLinear(colour.green / 255.0);
    const double b = ToLinear(colour.blue / 255.0);
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = LabF(x / kWhiteX);
    const double fy = LabF(y / kWhiteY);
    const double fz = LabF(z / kWhiteZ);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

int ToByte(double channel)
{
    // A Lab mix can fall slightly outside sRGB; FromLinear takes negatives on its linear branch,
    // so pow never sees one, and the clamp keeps the byte in 0..255.
    return static_cast<int>(std::lround(std::clamp(FromLinear(channel), 0.0, 1.0) * 255.0));
}

Rgb RgbOf(const Lab& lab)
{
    const double fy = (lab.l + 16.0) / 116.0;
    const double x = kWhiteX * LabFInverse(fy + lab.a / 500.0);
    const double y = kWhiteY * LabFInverse(fy);
    const double z = kWhiteZ * LabFInverse(fy - lab.b / 200.0);
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    return {ToByte(r), ToByte(g), ToByte(b)};
}

constexpr Rgb kLightEnd{255, 255, 255};
constexpr Rgb kDarkEnd{8, 48, 107};
constexpr Rgb kNoValue{225, 225, 225};

} // namespace

Rgb HeatRgb(double value)
{
    // Tested first because clamp would pass a NaN on to lround.
    if (std::isnan(value))
        return kNoValue;
    const double t = std::clamp(value, 0.0, 1.0);
    static const Lab light = LabOf(kLightEnd);
    static const Lab dark = LabOf(kDarkEnd);
    return RgbOf({light.l + t * (dark.l - light.l), light.a + t * (dark.a - light.a),
                  light.b + t * (dark.b - light.b)});
}

HeatScale HeatScaleOf(std::span<const double> values)
{
    double top = 0.0;
    for (const double value : values) {
        if (std::isfinite(value))
            top = std::max(top, value);
    }
    // A top of 0 would make 0 / 0, a NaN, and so grey cells. For 0.02, 0.08 and NaN the top is
    // 0.08, and 0.04 is mixed at t = 0.5.
    return {top > 0.0 ? top : 1.0};
}

bool HeatWantsLightText(double value)
{
    // Lightness runs from 100 down to about 21, so the text turns white from a value near 0.57.
    return !std::isnan(value) && LabOf(HeatRgb(value)).l < 55.0;
}

} // namespace tallymere
