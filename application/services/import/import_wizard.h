#pragma once

// The import of one kind into the open document, as the asset tool and the
// add dialog start it: ask for the content (files, a photo, SVG text), hand
// it to the import service and submit what comes back.

#include <application/handlers/handler_host.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/models/tool/placing_tools.h>

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace quillet {

class ImportService;

struct ImportWizardHooks {
  // The chosen files; empty when the dialog was dismissed.
  std::function<QCoro::Task<std::vector<PickedFile>>(FilePickRequest)> pickFiles;
  // A photo's bytes; none without a camera or when cancelled.
  std::function<QCoro::Task<std::optional<QByteArray>>()> takePhoto;
  // SVG source typed or pasted by the user; none when cancelled.
  std::function<QCoro::Task<std::optional<QString>>()> askSvgText;
};

// The file kinds the file dialog of an import type offers, and whether
// several files may be chosen; empty for the kinds that ask no file.
struct ImportFileChoice {
  std::vector<AssetFileType> types;
  bool multiple = false;
};
ImportFileChoice importFileChoice(ImportType type);
// The dialog's filters ("Images (*.png *.jpg ...)"), one per kind, then one of them all.
QStringList importFileFilters(const std::vector<AssetFileType>& types);
// The kind of a chosen file by its extension; a note when none has it.
AssetFileType pickedFileType(const QString& fileName);

QCoro::Task<> showImportAssetWizard(std::shared_ptr<ImportService> service, ImportType type,
                                    ImportWizardHooks hooks, bool advanced = true,
                                    std::optional<QPointF> position = std::nullopt);

}  // namespace quillet
