#include <application/services/import/import_types.h>

#include <array>

namespace quillet {

namespace {

constexpr std::array kAllImportTypes{AssetFileType::note,   AssetFileType::textNote, AssetFileType::page,
                                     AssetFileType::image,  AssetFileType::markdown, AssetFileType::rawText,
                                     AssetFileType::pdf,    AssetFileType::svg,      AssetFileType::xopp,
                                     AssetFileType::oneNote, AssetFileType::oneNotePackage, AssetFileType::archive};

QString lowerTypeName(AssetFileType type) { return AssetFileTypeHelper::toString(type).section(u'.', 1).toLower(); }

QString extensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1);
}

}  // namespace

std::optional<AssetFileType> importTypeOfText(const QString& text) {
  const QString lower = text.isEmpty() ? QStringLiteral("note") : text.toLower();
  for (const AssetFileType type : kAllImportTypes) {
    if (AssetFileTypeHelper::isMimeType(type, lower) || AssetFileTypeHelper::getFileExtensions(type).contains(lower) ||
        lowerTypeName(type) == lower)
      return type;
  }
  return std::nullopt;
}

std::optional<QString> unsupportedArchiveMessage(const QString& typeText) {
  struct Kind {
    const char* name;
    QStringList texts;
  };
  static const std::array<Kind, 4> kinds{{
      {"tar", {"application/x-tar", "tar"}},
      {"gzip", {"application/gzip", "application/x-gzip", "gz", "tgz"}},
      {"bzip2", {"application/x-bzip2", "bz2", "tbz2"}},
      {"7z", {"application/x-7z-compressed", "7z"}},
  }};
  const QString lower = typeText.toLower();
  for (const Kind& kind : kinds) {
    if (kind.texts.contains(lower))
      return QStringLiteral("%1 archives are not supported: only ZIP archives can be imported")
          .arg(QString::fromLatin1(kind.name));
  }
  return std::nullopt;
}

ContentType contentTypeOf(const std::optional<QString>& name, const QString& mimeType) {
  const QString unsupported = QStringLiteral("Unsupported import type: ") + mimeType;
  // HTML is what browsers drop beside the real content; it is never imported.
  if (mimeType == u"text/html") return unsupported;
  const QString extension = name ? extensionOf(*name) : QString();
  if (const auto byName = AssetFileTypeHelper::fromFileExtension(extension)) return *byName;
  if (name) {
    if (auto message = unsupportedArchiveMessage(extension)) return *message;
  }
  if (!name || mimeType != u"application/octet-stream") {
    if (auto message = unsupportedArchiveMessage(mimeType)) return *message;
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
