#pragma once

// The one way an export leaves the application: through the save dialog,
// or handed to the system's share function.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace quillet {

class PlatformMessenger;

struct ExportFileRequest {
  QByteArray bytes;
  QString fileName;
  QString title;
  std::optional<QString> mimeType;
  std::optional<QString> uti;
  std::optional<QString> fileExtension;
  bool share = false;
};

// Completes once the file was saved or shared, or the user cancelled.
QCoro::Task<> exportFile(ExportFileRequest request, PlatformMessenger* messenger = nullptr);
// The same, true when a file was written and false when the user cancelled,
// for callers that keep their work open after a cancel.
QCoro::Task<bool> exportFileSaved(ExportFileRequest request, PlatformMessenger* messenger = nullptr);
// Linux desktops have no share function for files: the file goes through
// the save dialog instead, under the same name and extension rules.
QCoro::Task<> exportUsingShare(ExportFileRequest request, PlatformMessenger* messenger = nullptr);

// Puts the text on the clipboard and confirms it over the context's window
// ("Copied to clipboard", with the leading picture when given).
void saveToClipboard(QWidget* context, const QString& text, const QPixmap* leading = nullptr);

}  // namespace quillet
