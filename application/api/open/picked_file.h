#pragma once

#include <quillet_api/helpers/asset_file_type.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillet {

// A file the user picked to import: its whole content, its extension
// without the dot and its name without the extension.
struct ImportedFile {
  QByteArray bytes;
  QString extension;
  QString name;
  bool operator==(const ImportedFile&) const = default;
  QString fileName() const { return extension.isEmpty() ? name : name + QLatin1Char('.') + extension; }
};

// "report.final.md" is ("report.final", "md"), ".hidden" ("", "hidden"),
// "README" ("README", "").
ImportedFile importedFileNamed(const QString& fileName, QByteArray bytes = {});

// The importable types in their order: all twelve.
const std::vector<AssetFileType>& allImportTypes();
// The extensions of the types, in type order, without repeats.
QStringList importExtensions(const std::vector<AssetFileType>& types);
// "*.png *.jpg" for the dialog.
QString importNameFilter(const QStringList& extensions);

}  // namespace quillet
