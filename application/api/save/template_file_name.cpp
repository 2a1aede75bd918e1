/*
 * Expands the date and time placeholders of a file-name pattern; the preview runs the same
 * expansion at the current time and turns its error into no name.
 */
#include <application/api/save/template_file_name.h>

#include <record_kit/core/errors.h>

#include <QRegularExpression>

namespace quillet {

QString resolveTemplateFileName(const QString& pattern, const QDateTime& time) {
  QString text = pattern;
  text.replace(QStringLiteral("{date}"), time.toString(QStringLiteral("yyyy-MM-dd")));
  text.replace(QStringLiteral("{time}"), time.toString(QStringLiteral("HH-mm")));
  // One or more characters other than braces must follow the colon, so {time:} does not match.
  static const QRegularExpression formatted(QStringLiteral("\\{(?:date|time):([^{}]+)\\}"));
  QString expanded;
  qsizetype from = 0;
  for (auto it = formatted.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    expanded += QStringView(text).mid(from, match.capturedStart() - from);
    expanded += time.toString(match.captured(1));
    from = match.capturedEnd();
  }
  expanded += QStringView(text).mid(from);
  // An opening still here was matched by no format, as in {date:}, so it is an error.
  if (expanded.contains(QStringLiteral("{date:")) || expanded.contains(QStringLiteral("{time:")))
    throw JsonFormatError("Invalid template date or time formatter");
  return expanded.trimmed();
}

std::optional<QString> previewTemplateFileName(const QString& pattern) {
  if (pattern.trimmed().isEmpty()) return std::nullopt;
  try {
    return resolveTemplateFileName(pattern, QDateTime::currentDateTime());
  } catch (const JsonFormatError&) {
    return std::nullopt;
  }
}

}  // namespace quillet
