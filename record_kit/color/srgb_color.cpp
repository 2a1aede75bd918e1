/*
 * Converts colours between their stored number and hexadecimal text. parse() brings the accepted
 * lengths to eight digits, moves alpha to the front and throws on anything else. tryParse() turns
 * that throw into nullopt, and toHexString() writes the channels back with alpha last.
 */
#include <record_kit/color/srgb_color.h>

namespace quillet {

SRGBColor SRGBColor::parse(const QString& text) {
  QString digits = text.trimmed();
  if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
  if (digits.size() == 3) {
    // One digit is enough, as the doubling below treats it like the others: "1a2" becomes "1a2f",
    // then "11aa22ff", and is read as 0xff11aa22.
    digits += QLatin1Char('f');
  } else if (digits.size() == 6) {
    digits += QStringLiteral("ff");
  }
  if (digits.size() == 4) {
    QString doubled;
    for (const QChar c : digits) doubled += QString(2, c);
    digits = doubled;
  }
  if (digits.size() != 8) throw ColorFormatError("Invalid color value");
  bool ok = false;
  // RRGGBBAA becomes AARRGGBB.
  const uint value = (digits.right(2) + digits.left(6)).toUInt(&ok, 16);
  // toUInt accepts a sign or "0x"; a colour has only digits.
  for (const QChar c : digits) {
    if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F) ok = false;
  }
  if (!ok) throw ColorFormatError("Invalid hexadecimal digits in color value");
  return SRGBColor(value);
}

std::optional<SRGBColor> SRGBColor::tryParse(const QString& text) {
  try {
    return parse(text);
  } catch (const ColorFormatError&) {
    return std::nullopt;
  }
}

QString SRGBColor::toHexString(HexOptions options) const {
  QString out;
  if (options.leadingHash) out += QLatin1Char('#');
  const auto byte = [&](std::uint32_t v) { out += QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); };
  byte(r());
  byte(g());
  byte(b());
  if (options.alpha) byte(a());
  return out;
}

}  // namespace quillet
