#pragma once

#include <record_kit/color/srgb_color.h>

#include <QColor>

namespace quillet {

// Conversions between the stored colour and Qt's floating-point colour, which
// is used only for painting.
namespace ColorHelper {

QColor toColor(SRGBColor color);
// Rounds each channel × 255 to the nearest byte, halves away from zero.
SRGBColor toSRGB(const QColor& color);
// The W3C relative luminance of the colour is below 0.5.
bool isDark(const QColor& color);
double relativeLuminance(const QColor& color);
// Hue in degrees (0..360), saturation, value and alpha in 0..1.
SRGBColor hsvToSRGB(double hue, double saturation, double value, double alpha = 1.0);

}  // namespace ColorHelper
}  // namespace quillet
