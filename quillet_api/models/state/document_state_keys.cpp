#include <quillet_api/models/state/document_state_keys.h>

#include <quillet_api/archive/archive_source.h>
#include <quillet_api/helpers/content_digest.h>
#include <tov_file_system_api/location/asset_location.h>

#include <algorithm>
#include <vector>

namespace quillet {

QString _normalizeDocumentStatePath(const QString& path) {
  QString out = path;
  out.replace(u'\\', u'/');
  while (out.contains(QStringLiteral("//"))) out.replace(QStringLiteral("//"), QStringLiteral("/"));
  if (out.size() > 1 && out.endsWith(u'/')) out.chop(1);
  if (!out.isEmpty() && !out.startsWith(u'/')) out.prepend(u'/');
  return out;
}

QString documentStatePathKey(const AssetLocation& location, bool remoteStorage) {
  const QString path = _normalizeDocumentStatePath(location.path());
  QString text;
  if (location.absolute()) {
    text = QStringLiteral("absolute:") + path;
  } else if (remoteStorage) {
    text = QStringLiteral("remote:") + path;
  } else {
    text = location.remote() + u':' + path;
  }
  return QStringLiteral("path/") + QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<QString> documentStatePathKeyOrNull(const AssetLocation& location, bool remoteStorage) {
  if (location.path().isEmpty()) return std::nullopt;
  return documentStatePathKey(location, remoteStorage);
}

QString documentStateContentHash(const QByteArray& bytes) { return contentDigest(bytes); }

QString documentStateContentHash(const ArchiveSource& source) {
  if (const char* bytes = source.inMemory())
    return contentDigest(QByteArray::fromRawData(bytes, qsizetype(source.size())));
  ContentDigester digester;
  constexpr std::uint64_t kPiece = std::uint64_t(1) << 20;
  std::vector<char> piece(std::size_t(std::min(kPiece, source.size())));
  for (std::uint64_t at = 0; at < source.size();) {
    const std::size_t n = std::size_t(std::min(kPiece, source.size() - at));
    source.readAt(at, piece.data(), n);
    digester.add(piece.data(), n);
    at += n;
  }
  return digester.finish();
}

QString documentStateContentKey(const QString& contentHash) { return QStringLiteral("content/") + contentHash; }

}  // namespace quillet
