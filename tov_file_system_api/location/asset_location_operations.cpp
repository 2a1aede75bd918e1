/*
 * Derives the parts of a location from its path and remote at each call, leaving the splitting to
 * the upath functions.
 */
#include <tov_file_system_api/location/asset_location.h>

#include <tov_file_system_api/location/universal_path.h>

namespace quillet {

QString AssetLocation::identifier() const { return remote().isEmpty() ? path() : path() + u'@' + remote(); }

QString AssetLocation::pathWithoutLeadingSlash() const { return path().startsWith(u'/') ? path().mid(1) : path(); }

QString AssetLocation::parent() const { return upath::dirname(path(), upath::kHost); }

QString AssetLocation::fileName() const { return upath::basename(path(), upath::kHost); }

QString AssetLocation::fileExtensionWithDot() const { return upath::extension(path(), upath::kHost); }

// Cuts the dot off: ".txt" gives "txt", and an empty extension stays empty, since mid(1) of an
// empty text is empty.
QString AssetLocation::fileExtension() const { return fileExtensionWithDot().mid(1); }

QString AssetLocation::fileNameWithoutExtension() const { return upath::basenameWithoutExtension(path()); }

}  // namespace quillet
