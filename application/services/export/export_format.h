#pragma once

// The output formats of an export, where a rectangle came from, and what the
// export dialog adds when asked for more.

#include <QString>

#include <array>
#include <optional>

namespace quillet {

enum class ExportFormat { png, jpg, webp, tiff, gif, bmp, tga, ico, cur, pvr, svg, pdf };
enum class ExportRegion { view, page, area, custom };
enum class ExportScope { view, page, area, allPages, pageAreas, allAreas };

inline constexpr std::array kExportFormats{ExportFormat::png, ExportFormat::jpg, ExportFormat::webp,
                                           ExportFormat::tiff, ExportFormat::gif, ExportFormat::bmp,
                                           ExportFormat::tga, ExportFormat::ico, ExportFormat::cur,
                                           ExportFormat::pvr, ExportFormat::svg, ExportFormat::pdf};

// The value's name, which is also the extension of its files.
QString exportFormatName(ExportFormat format);
std::optional<ExportFormat> exportFormatFromName(const QString& name);
// "WebP" for webp, otherwise the name in upper case.
QString exportFormatLabel(ExportFormat format);
// The MIME type and the platform type identifier of one file of the format.
QString exportFormatMimeType(ExportFormat format);
QString exportFormatUti(ExportFormat format);
bool isRasterExportFormat(ExportFormat format);

QString toString(ExportFormat format);
QString toString(ExportRegion region);
QString toString(ExportScope scope);

}  // namespace quillet
