/*
 * Fills in the plain placeholders first, then searches for those that carry their own format.
 */
#include <application/services/template_file_name.h>

#include <record_kit/core/errors.h>

namespace quillet {

QString resolveTemplateFileName(const QString& pattern, const QDateTime& time) {
  QString text = pattern;
  text.replace(QStringLiteral("{date}"), time.toString(QStringLiteral("yyyy-MM-dd")));
  text.replace(QStringLiteral("{time}"), time.toString(QStringLiteral("HH-mm")));
  for (const QString& opener : {QStringLiteral("{date:"), QStringLiteral("{time:")}) {
    qsizetype start = 0;
    while ((start = text.indexOf(opener, start)) >= 0) {
      // In "{date:yyyy}" the opener is 6 characters long and end is 10, so format is the 4
      // characters "yyyy".
      const qsizetype end = text.indexOf(u'}', start + opener.size());
      const QString format = end < 0 ? QString() : text.mid(start + opener.size(), end - start - opener.size());
      if (format.isEmpty()) throw JsonFormatError("Invalid template date or time formatter");
      const QString value = time.toString(format);
      text.replace(start, end + 1 - start, value);
      // Goes on behind the inserted value, so text a format produced is not expanded again by this
      // loop.
      start += value.size();
    }
  }
  return text.trimmed();
}

}  // namespace quillet
