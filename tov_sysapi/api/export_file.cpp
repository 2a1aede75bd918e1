#include <tov_sysapi/api/export_file.h>

#include <tov_sysapi/files/system_file_dialogs.h>
#include <tov_sysapi/native/sysapi.h>

#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QPixmap>

namespace quillet {

namespace {

// Linux has no share function for files, so both ways end in the save
// dialog; only the save names a type identifier.
// A cancelled dialog is no failure of the export: false.
QCoro::Task<bool> saveExport(ExportFileRequest request, PlatformMessenger* messenger, std::optional<QString> uti) {
  SystemFileDialogs dialogs(messenger);
  auto saving = dialogs.saveFile({.bytes = std::move(request.bytes),
                                  .fileName = request.fileName,
                                  .dialogTitle = request.title,
                                  .fileExtension = request.fileExtension,
                                  .mimeType = request.mimeType,
                                  .uti = std::move(uti)});
  co_return co_await saving;
}

QCoro::Task<> ignoreResult(QCoro::Task<bool> task) { co_await task; }

}  // namespace

QCoro::Task<bool> exportFileSaved(ExportFileRequest request, PlatformMessenger* messenger) {
  // Sharing names no type identifier.
  std::optional<QString> uti = request.share ? std::nullopt : request.uti;
  return saveExport(std::move(request), messenger, std::move(uti));
}

QCoro::Task<> exportFile(ExportFileRequest request, PlatformMessenger* messenger) {
  return ignoreResult(exportFileSaved(std::move(request), messenger));
}

QCoro::Task<> exportUsingShare(ExportFileRequest request, PlatformMessenger* messenger) {
  return ignoreResult(saveExport(std::move(request), messenger, std::nullopt));
}

void saveToClipboard(QWidget* context, const QString& text, const QPixmap* leading) {
  SysAPI::getClipboardManager()->setContent({text.toUtf8(), QStringLiteral("text/plain")});
  if (!context) return;
  SnackBarMessage message{.text = VireoLocalizations::of(context).copyMessage(), .width = 300};
  if (leading) message.leading = *leading;
  SnackBarHost::ensureFor(context).show(std::move(message));
}

}  // namespace quillet
