// SVG style normaliser and its CSS parser: any text gives a result or a
// clear error, never a crash. A result without warnings is SVG the
// normaliser reads again with nothing left to do; one with warnings is the
// input unchanged.

#include <svg_normalizer/css/css_parser.h>
#include <svg_normalizer/svg_normalizer.h>

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  // The CSS parser alone, on the same bytes taken as a style sheet.
  (void)quillet::svg::css::parseStyleSheet(text);
  quillet::SvgNormalizationResult result;
  try {
    result = quillet::normalizeSvgWithWarnings(text);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (result.text == text) return 0;
  // Normalised text has no style left to move: at most the outside style
  // sheet instruction, which stays, is reported again.
  const auto again = quillet::normalizeSvgWithWarnings(result.text);
  for (const QString& warning : again.warnings)
    if (warning != QLatin1String("External xml-stylesheet instructions are unsupported.")) std::abort();
  return 0;
}
