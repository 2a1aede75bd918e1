#pragma once

// Turns export items and one format into one file: an image, an SVG, a PDF
// of one page per item, or a ZIP of several files.

#include <application/services/export/export_item.h>

#include <QSize>

#include <qcoro/qcorotask.h>

#include <functional>
#include <set>
#include <vector>

namespace quillet {

class ExportSource;
class Workers;

// The largest export: per side (what QImage and the painters take) and in
// all (the renderer's own limit, about 270 MB of RGBA pixels), so no options can make one allocation
// of gigabytes.
inline constexpr qint64 kMaxExportSide = 16384;
inline constexpr qint64 kMaxExportPixels = 16384LL * 16384 / 4;

// Fails with "Invalid export dimensions or resolution" for numbers that are
// not finite, or a width, height, scale or quality not above 0, and with
// the size limit's message past kMaxExportSide or kMaxExportPixels.
void validateExportOptions(const ExportOptions& options);
// ceil((width + left + right) × quality) by ceil((height + top + bottom) ×
// quality), negative paddings as 0; SVG options count as quality 1. Not
// finite or beyond int: each side as INT_MAX.
QSize exportPixelSize(const ExportOptions& options);
// Whether the pixel size is within the export limits.
bool withinExportLimits(QSize pixels);
QString exportFileName(const ExportSource& source, const std::vector<ExportItem>& items, ExportFormat format);
// PNG bytes in the raster format; png unchanged. Safe on any thread.
QByteArray encodeExportImage(const QByteArray& png, ExportFormat format);

using ExportProgress = std::function<void(double)>;
// Renders every item through the source (one at a time), encodes and bundles
// them. Encoding, ZIP building and the finishing and joining of PDF pages run
// on the workers when given.
QCoro::Task<ExportOutput> buildExport(ExportSource& source, std::vector<ExportItem> items, ExportFormat format,
                                      ExportProgress progress, Workers* workers = nullptr);

// "base.extension", else "base (2).extension" and on, the first that `used`
// lacks (compared without case); taken into `used`.
QString uniqueFileName(const QString& base, const QString& extension, std::set<QString>& used);

// The ZIP of the entries in order, deflated, mode 0644.
QByteArray zipExports(const std::vector<std::pair<QString, QByteArray>>& entries);

}  // namespace quillet
