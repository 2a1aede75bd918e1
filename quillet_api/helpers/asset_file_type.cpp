/*
 * Maps kinds of file to their extensions and MIME types and back, out of one constant table.
 * Lookups by type index the table directly, while lookups by extension or MIME type scan it from
 * the top and stop at the first row that matches. The rows therefore have to follow the
 * declaration order of AssetFileType, both for the index to hit the right row and for ties to fall
 * to the earlier type.
 */
#include <quillet_api/helpers/asset_file_type.h>

#include <tov_file_system_api/location/asset_location.h>

#include <array>

namespace quillet {
namespace {

struct TypeInfo {
  AssetFileType type;
  const char* name;
  QStringList extensions;
  QStringList mimes;
};

// Both statics are built on the first call and shared afterwards; oneNoteMimes has to come first
// because two rows copy it.
const std::array<TypeInfo, 12>& types() {
  static const QStringList oneNoteMimes{"application/onenote", "application/msonenote", "application/x-onenote"};
  static const std::array<TypeInfo, 12> table{{
      {AssetFileType::note, "note", {"qlet"}, {"application/x-quillet", "application/octet-stream", "application/zip"}},
      {AssetFileType::textNote, "textNote", {"tqlet"}, {"application/x-text-quillet", "application/json"}},
      {AssetFileType::page, "page", {}, {"application/x-quillet-page", "application/json"}},
      {AssetFileType::image,
       "image",
       {"png", "jpg", "jpeg", "gif", "bmp", "ico", "webp"},
       {"image/png", "image/bmp", "image/jpeg", "image/gif", "image/x-icon", "image/webp"}},
      {AssetFileType::markdown, "markdown", {"md", "markdown"}, {"text/markdown"}},
      {AssetFileType::rawText, "rawText", {"txt"}, {"text/plain"}},
      {AssetFileType::pdf, "pdf", {"pdf"}, {"application/pdf"}},
      {AssetFileType::svg, "svg", {"svg"}, {"image/svg+xml"}},
      {AssetFileType::xopp, "xopp", {"xopp"}, {"application/zip"}},
      {AssetFileType::oneNote, "oneNote", {"one"}, oneNoteMimes},
      // A notebook opens from its package, or from the table of contents in
      // the folder of its sections.
      {AssetFileType::oneNotePackage, "oneNotePackage", {"onepkg", "onetoc2"}, oneNoteMimes},
      // Archives of documents: ZIP, tar (plain or compressed), 7z, and one
      // document compressed on its own.
      {AssetFileType::archive,
       "archive",
       {"zip", "tar", "tgz", "gz", "tbz", "tbz2", "bz2", "7z"},
       {"application/zip", "application/x-tar", "application/x-gzip", "application/gzip", "application/x-bzip2",
        "application/x-7z-compressed"}},
  }};
  return table;
}

// The enum value is the row number: AssetFileType::pdf has the value 6 and must be row 6. A type
// added in the middle of the enum needs its row at the same place, and a larger array.
const TypeInfo& info(AssetFileType type) { return types()[std::size_t(type)]; }

}  // namespace

namespace AssetFileTypeHelper {

QStringList getFileExtensions(AssetFileType type) { return info(type).extensions; }
QStringList getMimeTypes(AssetFileType type) { return info(type).mimes; }
bool isMimeType(AssetFileType type, const QString& mime) { return info(type).mimes.contains(mime); }
QString toString(AssetFileType type) { return QStringLiteral("AssetFileType.") + QString::fromLatin1(info(type).name); }

std::optional<AssetFileType> fromFileExtension(const std::optional<QString>& extension) {
  if (!extension) return std::nullopt;
  QString text = *extension;
  // ".PNG" becomes "png" and gives image, but "tar.gz" matches no row, since whole entries are
  // compared.
  if (text.startsWith(u'.')) text.remove(0, 1);
  text = text.toLower();
  for (const TypeInfo& t : types()) {
    if (t.extensions.contains(text)) return t.type;
  }
  return std::nullopt;
}

// The comparison is exact, case included. Shared MIME types go to the earliest row:
// "application/zip" gives note although xopp and archive list it too, and "application/json" gives
// textNote, not page.
std::optional<AssetFileType> fromMime(const QString& mime) {
  for (const TypeInfo& t : types()) {
    if (t.mimes.contains(mime)) return t.type;
  }
  return std::nullopt;
}

}  // namespace AssetFileTypeHelper
std::optional<AssetFileType> fileType(const AssetLocation& location) {
  return AssetFileTypeHelper::fromFileExtension(location.fileExtension());
}

}  // namespace quillet
