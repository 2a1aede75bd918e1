#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillet {

class AssetLocation;

// The kinds of file the importers, file dialogs and file browser tell apart.
// Declaration order decides ties in every lookup.
enum class AssetFileType {
  note,
  textNote,
  page,
  image,
  markdown,
  rawText,
  pdf,
  svg,
  xopp,
  oneNote,
  oneNotePackage,
  archive
};

namespace AssetFileTypeHelper {
QStringList getFileExtensions(AssetFileType type);
QStringList getMimeTypes(AssetFileType type);
bool isMimeType(AssetFileType type, const QString& mime);
// One leading "." is dropped and the rest lower-cased; none without a match.
std::optional<AssetFileType> fromFileExtension(const std::optional<QString>& extension);
std::optional<AssetFileType> fromMime(const QString& mime);
// "AssetFileType.<name>".
QString toString(AssetFileType type);
}  // namespace AssetFileTypeHelper

// The type of the file at a location, by its file extension; none when no
// type has that extension.
std::optional<AssetFileType> fileType(const AssetLocation& location);

}  // namespace quillet
