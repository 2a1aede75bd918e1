#pragma once

#include <quillet_api/helpers/asset_file_type.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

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

// Opens the import's file dialog over the parent, window-modal, and calls
// back with the chosen files, read whole in the dialog's order, once it
// closes; a dismissed dialog calls nothing. Files that cannot be read or are
// too large are reported and left out. The dialog is a child of the parent:
// it and its answer go away with it.
void pickImportFiles(QWidget* parent, const QString& title, const QStringList& nameFilters, bool multiple,
                     std::function<void(std::vector<ImportedFile>)> done, std::function<void(const QString&)> report);
// The same over the types' extensions.
void importFiles(QWidget* parent, const std::vector<AssetFileType>& types, bool multiple,
                 std::function<void(std::vector<ImportedFile>)> done, std::function<void(const QString&)> report);

}  // namespace quillet
