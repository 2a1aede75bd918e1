#pragma once

#include <tov_sysapi/api/export_file.h>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QClipboard;
class QWidget;

namespace quillet {

class NoteData;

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
ExportFileRequest documentExportRequest(const NoteData& document, bool isTextBased, const QString& label);
ExportFileRequest zipExportRequest(QByteArray zip, const QString& label);
ExportFileRequest svgExportRequest(const QString& svg, const QString& label);
ExportFileRequest xoppExportRequest(QByteArray xopp, const std::optional<QString>& documentName,
                                    const QString& label);

// The exports through the system's save dialog, titled "Export" in the
// context's language. Each completes once the file was written or the user
// cancelled; a failed write throws and leaves an existing file as it was.
QCoro::Task<> exportData(QWidget* context, const NoteData& document, bool isTextBased = false);
QCoro::Task<> exportZip(QWidget* context, QByteArray zip);
QCoro::Task<> exportSvg(QWidget* context, const QString& svg);
QCoro::Task<> exportXopp(QWidget* context, QByteArray xopp, const std::optional<QString>& documentName);

// Puts page bytes on the clipboard under "application/x-quillet-page".
void writeClipboardData(QClipboard& clipboard, const QByteArray& bytes);

}  // namespace quillet
