/*
 * Checks names against a fixed set of forbidden characters and builds file paths from titles. Both
 * functions share isForbidden(), so the check and the replacement can't drift apart.
 */
#include <tov_file_system_api/names/file_names.h>

#include <tov_file_system_api/location/universal_path.h>

namespace quillet {
namespace {

bool isForbidden(QChar c) {
  const char16_t u = c.unicode();
  if (u <= 0x1F || u == 0x7F) return true;
  switch (u) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|': return true;
    default: return false;
  }
}

}  // namespace

bool hasInvalidFileName(const QString& name) {
  if (name == QStringLiteral(".") || name == QStringLiteral("..")) return true;
  for (QChar c : name)
    if (isForbidden(c)) return true;
  return false;
}

QString convertNameToFile(const std::optional<QString>& name, const FileNameOptions& options,
                          const std::function<QString()>& unnamedName) {
  QString file = name.value_or(QString());
  if (file.isEmpty() && unnamedName) file = unnamedName();
  // Replacing comes before the join, so a typed "/" can neither add a folder nor discard the
  // directory: "a/b" with suffix ".txt" becomes "a_b.txt". The suffix is appended unchanged.
  for (QChar& c : file)
    if (isForbidden(c)) c = u'_';
  file += options.suffix.value_or(QString());
  return upath::join(options.directory.value_or(QString()), file);
}

}  // namespace quillet
