#include <application/renderers/svg_writer.h>

#include <application/helpers/xml_helper.h>
#include <record_kit/core/number_text.h>
#include <record_kit/color/srgb_color.h>

#include <application/helpers/xml_helper.h>

namespace quillet {

QString svgNumber(double value) { return QString::fromStdString(formatDouble(value)); }

QString svgColor(std::int64_t argb) {
  return SRGBColor(static_cast<std::uint32_t>(argb & 0xFFFFFFFF)).toHexString({.alpha = false, .leadingHash = true});
}

QString svgOpacity(std::int64_t argb) { return svgNumber(double(argb >> 24 & 0xFF) / 255); }

void appendSvgPath(XmlDocument& xml, const QString& d, std::int64_t argb) {
  XmlElement* svg = xml.firstChild(QStringLiteral("svg"));
  if (!svg) return;
  XmlHelper::createElement(*svg, QStringLiteral("path"),
                           {{"d", d},
                            {"fill", svgColor(argb)},
                            {"fill-opacity", svgOpacity(argb)},
                            {"stroke", "none"},
                            {"stroke-linecap", "round"},
                            {"stroke-linejoin", "round"}});
}

}  // namespace quillet
