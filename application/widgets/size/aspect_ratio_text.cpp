#include <application/widgets/size/aspect_ratio_text.h>

#include <application/helpers/number_input.h>

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace quillet {

namespace {

const double kSqrt2 = std::sqrt(2.0);
// Whole ratios up to here are written as integers; a typed ratio may be far
// larger ("1e20") and then no integer type holds it.
constexpr double kLargestWholeRatio = 1e9;

}  // namespace

std::optional<double> readAspectRatio(const QString& text) {
  // Only these exact spellings name the square root of two.
  if (text == QStringLiteral("\u221a2:1") || text == QStringLiteral("sqrt(2)") || text == QStringLiteral("sqrt2"))
    return kSqrt2;
  if (text == QStringLiteral("1:\u221a2") || text == QStringLiteral("1/sqrt(2)") || text == QStringLiteral("1/sqrt2"))
    return 1 / kSqrt2;
  QString normalized = text;
  normalized.remove(u' ');
  normalized.replace(u',', u'.');
  if (normalized.isEmpty()) return std::nullopt;
  if (normalized.contains(u':')) {
    const QStringList parts = normalized.split(u':');
    if (parts.size() != 2) return std::nullopt;
    const auto width = parseDoubleInput(parts[0]), height = parseDoubleInput(parts[1]);
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    const double ratio = *width / *height;
    if (!std::isfinite(ratio) || ratio <= 0) return std::nullopt;
    return ratio;
  }
  const auto ratio = parseDoubleInput(normalized);
  if (!ratio || *ratio <= 0) return std::nullopt;
  return ratio;
}

QString aspectRatioText(double x, const QString& current) {
  if (!(x > 0)) return QString();
  if (const auto shown = readAspectRatio(current); shown && std::abs(*shown - x) <= 0.001) return current;
  if (std::abs(x - kSqrt2) < 0.001) return QStringLiteral("\u221a2:1");
  if (std::abs(x - 1 / kSqrt2) < 0.001) return QStringLiteral("1:\u221a2");
  for (int i = 1; i <= 32; ++i) {
    const double scaled = i * x;
    const double p = std::round(scaled);  // halves away from zero
    // A width of 0 would read back as no ratio: tiny ratios take the decimals below.
    if (p >= 1 && p <= kLargestWholeRatio && std::abs(scaled - p) < 0.01) {
      const QString whole = QString::number(qint64(p));
      return i == 1 ? whole : QStringLiteral("%1:%2").arg(whole).arg(i);
    }
  }
  if (x > kLargestWholeRatio) return QString::number(x, 'g', QLocale::FloatingPointShortest);
  QString text = QString::number(x, 'f', 3);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  // Below 0.0005 three decimals say "0", which reads as no ratio.
  if (!readAspectRatio(text)) text = QString::number(x, 'f', QLocale::FloatingPointShortest);
  return text;
}

}  // namespace quillet
