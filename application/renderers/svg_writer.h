#pragma once

#include <application/helpers/xml_helper.h>
#include <record_kit/color/srgb_color.h>
#include <QString>

#include <cstdint>

namespace quillet {

// The shortest text that reads back as the same double, "12.0" for 12.
QString svgNumber(double value);
// "#rrggbb" of an 0xAARRGGBB colour.
QString svgColor(SRGBColor argb);
// Its alpha byte / 255 as an SVG number.
QString svgOpacity(SRGBColor argb);
// Appends a filled "path" to the document's "svg" element (nothing without one).
void appendSvgPath(XmlDocument& xml, const QString& d, SRGBColor argb);

}  // namespace quillet
