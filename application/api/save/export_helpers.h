#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QClipboard;
class QWidget;

namespace quillet {

class NoteData;

// What goes to the system's save dialog: finished bytes under a fixed name.
struct ExportRequest {
  QByteArray bytes;
  QString fileName;
  QString label;
  QString mimeType;
  // The type identifier other platforms' dialogs ask for.
  QString typeIdentifier;
  bool share = false;
};

// The system's save dialog; true when the bytes were written, false when
// the user cancelled. A failed write throws.
class FileExporter {
 public:
  virtual ~FileExporter() = default;
  virtual QCoro::Task<bool> exportFile(ExportRequest request) = 0;
};

// The longest file name, in UTF-8 bytes, most file systems accept (ext4,
// NTFS in UTF-16 units is longer).
inline constexpr int kMaxFileNameBytes = 255;

// A name every file system accepts, with no extension: trimmed, forbidden
// characters as "_", no dots or spaces at the end, "output" when nothing is
// left, and cut at a character boundary so that it and `reservedBytes` of
// extension fit in 255 bytes.
QString sanitizeExportFileName(const std::optional<QString>& name, int reservedBytes = 0);

// The requests of the exports: "output.qlet", "output.tqlet", "output.zip",
// "output.svg" and "<document name>.xopp".
ExportRequest documentExportRequest(const NoteData& document, bool isTextBased, const QString& label);
ExportRequest zipExportRequest(QByteArray zip, const QString& label);
ExportRequest svgExportRequest(const QString& svg, const QString& label);
ExportRequest xoppExportRequest(QByteArray xopp, const std::optional<QString>& documentName, const QString& label);

// Puts page bytes on the clipboard under "application/x-quillet-page".
void writeClipboardData(QClipboard& clipboard, const QByteArray& bytes);

// The save dialog of the desktop: suggests the request's name, writes the
// bytes whole (a failed write leaves an existing file as it was).
class DialogFileExporter : public FileExporter {
 public:
  explicit DialogFileExporter(QWidget* parent) : parent_(parent) {}
  QCoro::Task<bool> exportFile(ExportRequest request) override;

 private:
  QWidget* parent_;
};

}  // namespace quillet
