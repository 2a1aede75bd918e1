#include <application/helpers/number_input.h>

#include <QRegularExpression>

#include <cmath>

namespace quillet {

std::optional<double> parseDoubleInput(const QString& text) {
  QString normalized = text.trimmed();
  normalized.replace(u',', u'.');
  // QString::toDouble also takes "inf", "nan" and hexadecimal; keep to decimals.
  static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  if (!decimal.match(normalized).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = normalized.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace quillet
