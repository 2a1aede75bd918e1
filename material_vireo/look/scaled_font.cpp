/*
 * Scales whichever size the font carries, trying pixels first, rounded and at least 1.
 */
#include <material_vireo/look/scaled_font.h>

#include <algorithm>

QFont scaledFont(QFont font, double factor) {
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, int(font.pixelSize() * factor + 0.5)));
  } else if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  }
  return font;
}
