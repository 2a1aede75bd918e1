/*
 * Converts between packed byte colours and Qt's floating-point ones, and judges brightness. HSV
 * input goes through QColor and then toSRGB, so it is rounded the same way as other colours.
 */
#include <vireo_core/color/color_helper.h>

#include <cmath>

namespace quillet::ColorHelper {

namespace {

int toByte(double component) { return int(std::round(component * 255.0)); }

// Undoes the sRGB curve: a grey of 0x80, about 0.502, becomes about 0.216.
double linearised(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

QColor toColor(SRGBColor color) {
  return QColor::fromRgbF(float(color.r() / 255.0), float(color.g() / 255.0), float(color.b() / 255.0),
                          float(color.a() / 255.0));
}

SRGBColor toSRGB(const QColor& color) {
  const QColor rgb = color.toRgb();
  return SRGBColor::from(toByte(rgb.redF()), toByte(rgb.greenF()), toByte(rgb.blueF()), toByte(rgb.alphaF()));
}

double relativeLuminance(const QColor& color) {
  const QColor rgb = color.toRgb();
  return 0.2126 * linearised(rgb.redF()) + 0.7152 * linearised(rgb.greenF()) + 0.0722 * linearised(rgb.blueF());
}

bool isDark(const QColor& color) {
  // Alpha plays no part. Greys up to 187 count as dark, because 188 already gives about 0.503.
  const double luminance = relativeLuminance(color);
  return luminance < 0.5;  // false for NaN as well
}

SRGBColor hsvToSRGB(double hue, double saturation, double value, double alpha) {
  // Qt wants a hue below 360; 360 degrees is the same hue as 0.
  const double h = std::fmod(hue, 360.0);
  // fmod keeps the sign, so -90 stays -90 and becomes 270, passed as 0.75.
  return toSRGB(
      QColor::fromHsvF(float((h < 0 ? h + 360.0 : h) / 360.0), float(saturation), float(value), float(alpha)));
}

}  // namespace quillet::ColorHelper
