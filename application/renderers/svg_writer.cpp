/*
 * Formats numbers and colours as SVG attribute text and appends filled paths built from them.
 */
#include <application/renderers/svg_writer.h>

#include <application/helpers/xml_helper.h>
#include <record_kit/core/number_text.h>

#include <application/helpers/xml_helper.h>

namespace quillet {

QString svgNumber(double value) { return QString::fromStdString(formatDouble(value)); }

QString svgColor(SRGBColor argb) { return argb.toHexString({.alpha = false, .leadingHash = true}); }

// The double cast avoids integer division: an alpha of 51 gives 0.2, not 0.
QString svgOpacity(SRGBColor argb) { return svgNumber(double(argb.a()) / 255); }

void appendSvgPath(XmlDocument& xml, const QString& d, SRGBColor argb) {
  XmlElement* svg = xml.firstChild(QStringLiteral("svg"));
  if (!svg) return;
  // SVG colour text here carries no alpha, so it goes into fill-opacity; fill and opacity both
  // come from argb.
  XmlHelper::createElement(*svg, QStringLiteral("path"),
                           {{"d", d},
                            {"fill", svgColor(argb)},
                            {"fill-opacity", svgOpacity(argb)},
                            {"stroke", "none"},
                            {"stroke-linecap", "round"},
                            {"stroke-linejoin", "round"}});
}

}  // namespace quillet
