/*
 * Builds the keys for stored document state, one sort from a document's location and one from a
 * digest of its bytes. A path key is made in steps: the path is normalised, prefixed to form a
 * place, then encoded as base64url. documentStatePlaceOfKey undoes only the encoding, so it
 * returns the normalised place and not the original location.
 */
#include <quillet_api/models/state/document_state_keys.h>

#include <quillet_api/archive/archive_source.h>
#include <quillet_api/helpers/content_digest.h>
#include <tov_file_system_api/location/asset_location.h>

#include <algorithm>
#include <vector>

namespace quillet {

QString _normalizeDocumentStatePath(const QString& path) {
  QString out = path;
  // Has to precede the collapsing of slashes, so that a mixed run such as "\/" also becomes a
  // single "/".
  out.replace(u'\\', u'/');
  while (out.contains(QStringLiteral("//"))) out.replace(QStringLiteral("//"), QStringLiteral("/"));
  // The size test keeps "/" itself; an empty path passes through both tests and stays empty.
  if (out.size() > 1 && out.endsWith(u'/')) out.chop(1);
  if (!out.isEmpty() && !out.startsWith(u'/')) out.prepend(u'/');
  return out;
}

QString documentStatePlace(const AssetLocation& location, bool remoteStorage) {
  const QString path = _normalizeDocumentStatePath(location.path());
  // Tested first, so an absolute location gets this prefix even when remoteStorage is set.
  if (location.absolute()) return QStringLiteral("absolute:") + path;
  if (remoteStorage) return QStringLiteral("remote:") + path;
  return location.remote() + u':' + path;
}

QString documentStatePathKeyOfPlace(const QString& place) {
  // The URL alphabet has no "/", so the encoded place stays a single segment after "path/".
  return QStringLiteral("path/") + QString::fromLatin1(place.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QString documentStatePathKey(const AssetLocation& location, bool remoteStorage) {
  return documentStatePathKeyOfPlace(documentStatePlace(location, remoteStorage));
}

std::optional<QString> documentStatePlaceOfKey(const QString& key) {
  const QString bare = key.startsWith(u'/') ? key.mid(1) : key;
  if (!bare.startsWith(QStringLiteral("path/"))) return std::nullopt;
  // Skips the five characters of "path/". Decoding is strict, so a malformed key gives no place
  // instead of a garbled one.
  const auto decoded = QByteArray::fromBase64Encoding(
      bare.mid(5).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return QString::fromUtf8(*decoded);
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
  // Pieces are at most 1 MiB: a source of 2.5 MiB is read as 1, 1 and 0.5 MiB. The buffer shrinks
  // to fit a smaller source, and an empty one skips the loop.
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
