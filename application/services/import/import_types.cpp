/*
 * Maps type texts, file names and MIME types to an AssetFileType by asking AssetFileTypeHelper
 * about each kind in one fixed list.
 */
#include <application/services/import/import_types.h>

#include <array>

namespace quillet {

namespace {

// Order matters: the searches below return the first kind that matches.
constexpr std::array kAllImportTypes{AssetFileType::note,   AssetFileType::textNote, AssetFileType::page,
                                     AssetFileType::image,  AssetFileType::markdown, AssetFileType::rawText,
                                     AssetFileType::pdf,    AssetFileType::svg,      AssetFileType::xopp,
                                     AssetFileType::oneNote, AssetFileType::oneNotePackage, AssetFileType::archive};

// Keeps what follows the first dot, so "x.textNote" gives "textnote".
QString lowerTypeName(AssetFileType type) { return AssetFileTypeHelper::toString(type).section(u'.', 1).toLower(); }

// Here a leading dot counts: ".pdf" gives "pdf". Without a dot, or with one at the end, the result
// is empty.
QString extensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1);
}

}  // namespace

// The text may be a MIME type, an extension or a kind's name, in any case; empty text means a
// note.
std::optional<AssetFileType> importTypeOfText(const QString& text) {
  const QString lower = text.isEmpty() ? QStringLiteral("note") : text.toLower();
  for (const AssetFileType type : kAllImportTypes) {
    if (AssetFileTypeHelper::isMimeType(type, lower) || AssetFileTypeHelper::getFileExtensions(type).contains(lower) ||
        lowerTypeName(type) == lower)
      return type;
  }
  return std::nullopt;
}

ContentType contentTypeOf(const std::optional<QString>& name, const QString& mimeType) {
  const QString unsupported = QStringLiteral("Unsupported import type: ") + mimeType;
  // HTML is what browsers drop beside the real content; it is never imported.
  if (mimeType == u"text/html") return unsupported;
  const QString extension = name ? extensionOf(*name) : QString();
  if (const auto byName = AssetFileTypeHelper::fromFileExtension(extension)) return *byName;
  // A named file sent as plain octets says nothing about its kind, so an unknown extension settles
  // it as unsupported. Without a name, the MIME type is all there is to go by.
  if (!name || mimeType != u"application/octet-stream") {
    for (const AssetFileType type : kAllImportTypes)
      if (AssetFileTypeHelper::isMimeType(type, mimeType)) return type;
  }
  return unsupported;
}

QStringList clipboardMimeTypes() {
  QStringList types;
  for (const AssetFileType type : kAllImportTypes) types += AssetFileTypeHelper::getMimeTypes(type);
  return types;
}

}  // namespace quillet
