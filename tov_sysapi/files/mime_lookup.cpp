#include <tov_sysapi/files/mime_lookup.h>

#include <QMimeDatabase>

namespace quillet {

std::optional<QString> mimeTypeForFileName(const QString& fileName) {
  if (fileName.isEmpty()) return std::nullopt;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  return type.name();
}

QString mimeTypeForContent(const QString& fileName, const QByteArray& data) {
  const QMimeDatabase database;
  const QMimeType bySignature = database.mimeTypeForData(data);
  // Text without a signature is only a guess of the table; the name knows
  // better ("notes.md").
  if (bySignature.isValid() && !bySignature.isDefault() && bySignature.name() != QLatin1String("text/plain"))
    return bySignature.name();
  if (const auto byName = mimeTypeForFileName(fileName)) return *byName;
  return kOctetStream;
}

}  // namespace quillet
