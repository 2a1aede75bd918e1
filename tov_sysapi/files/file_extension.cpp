/*
 * Cleans up extensions given with or without dots and joins them to file names; the two later
 * functions rely on normalizeFileExtension for refusing bad ones.
 */
#include <tov_sysapi/files/file_extension.h>

#include <tov_file_system/api/file_system_errors.h>

namespace quillet {

namespace {

bool forbiddenInExtension(QChar c) {
  return c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|;").contains(c);
}

}  // namespace

QString normalizeFileExtension(const QString& extension) {
  QString text = extension.trimmed();
  qsizetype dots = 0;
  while (dots < text.size() && text.at(dots) == QLatin1Char('.')) ++dots;
  // "..tar.gz" becomes "tar.gz": inner dots stay, and a text of dots alone ends up empty and is
  // refused.
  text = text.mid(dots);
  const bool forbidden = std::any_of(text.begin(), text.end(), forbiddenInExtension);
  if (text.isEmpty() || forbidden)
    throw InvalidArgumentError(QStringLiteral("extension"), QStringLiteral("Invalid file extension"), extension);
  return text;
}

QString withFileExtension(const QString& fileName, const QString& extension) {
  const QString suffix = QStringLiteral(".") + normalizeFileExtension(extension);
  return fileName.endsWith(suffix, Qt::CaseInsensitive) ? fileName : fileName + suffix;
}

std::optional<QString> resolveFileExtension(const std::optional<QString>& extension, const QString& fileName) {
  if (extension) return normalizeFileExtension(*extension);
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // ".profile" and "name." yield none, "a.tar.gz" yields "gz"; an ending with a forbidden
  // character throws.
  if (dot <= 0 || dot == fileName.size() - 1) return std::nullopt;
  return normalizeFileExtension(fileName.mid(dot + 1));
}

}  // namespace quillet
