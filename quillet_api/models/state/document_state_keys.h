#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillet {

class ArchiveSource;
class AssetLocation;

// Backslashes become "/", runs of "/" one, a trailing "/" goes (unless the
// path is "/") and a leading one is added; nothing else changes.
QString _normalizeDocumentStatePath(const QString& path);
// "path/" + padded base64url of "absolute:<path>", "remote:<path>" or
// "<connection id>:<path>". WebDAV connections pass remoteStorage: each has a
// state store of its own, so the connection is not part of the key.
QString documentStatePathKey(const AssetLocation& location, bool remoteStorage = false);
// What a path key encodes: "absolute:<path>", "remote:<path>" or
// "<connection id>:<path>", the path normalised.
QString documentStatePlace(const AssetLocation& location, bool remoteStorage = false);
QString documentStatePathKeyOfPlace(const QString& place);
// The place a path key names (with or without a store's leading "/"); none
// for a content key or a key that is no path key.
std::optional<QString> documentStatePlaceOfKey(const QString& key);
// None for a location with an empty path.
std::optional<QString> documentStatePathKeyOrNull(const AssetLocation& location, bool remoteStorage = false);
QString documentStateContentHash(const QByteArray& bytes);
// The same of bytes where they lie, read in pieces. Throws ArchiveError.
QString documentStateContentHash(const ArchiveSource& source);
// "content/" + the hash.
QString documentStateContentKey(const QString& contentHash);

}  // namespace quillet
