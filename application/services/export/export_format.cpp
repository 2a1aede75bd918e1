/*
 * Maps export formats to their names, MIME types and platform type identifiers, and turns formats,
 * regions and scopes into text. The format lookups share one table function, so a format's name
 * and MIME type come from the same row. Parsing a name searches the list of formats for the one
 * whose name matches.
 */
#include <application/services/export/export_format.h>

namespace quillet {

namespace {

struct FormatTexts {
  const char* name;
  const char* mimeType;
  const char* uti;
};

// The pointers lead to string literals, so they outlive the returned struct. The return after the
// switch treats a value outside the enumeration as PNG.
FormatTexts texts(ExportFormat format) {
  switch (format) {
    case ExportFormat::png: return {"png", "image/png", "public.png"};
    case ExportFormat::jpg: return {"jpg", "image/jpeg", "public.jpeg"};
    case ExportFormat::webp: return {"webp", "image/webp", "org.webmproject.webp"};
    case ExportFormat::tiff: return {"tiff", "image/tiff", "public.tiff"};
    case ExportFormat::gif: return {"gif", "image/gif", "com.compuserve.gif"};
    case ExportFormat::bmp: return {"bmp", "image/bmp", "com.microsoft.bmp"};
    case ExportFormat::tga: return {"tga", "image/x-tga", "com.truevision.tga-image"};
    case ExportFormat::ico: return {"ico", "image/vnd.microsoft.icon", "com.microsoft.ico"};
    case ExportFormat::cur: return {"cur", "image/x-win-bitmap", "com.microsoft.cur"};
    case ExportFormat::pvr: return {"pvr", "image/x-pvr", "com.imgtec.pvr"};
    case ExportFormat::svg: return {"svg", "image/svg+xml", "public.svg-image"};
    case ExportFormat::pdf: return {"pdf", "application/pdf", "com.adobe.pdf"};
  }
  return {"png", "image/png", "public.png"};
}

}  // namespace

QString exportFormatName(ExportFormat format) { return QString::fromLatin1(texts(format).name); }

// The match is exact and case-sensitive: "jpg" gives jpg, while "JPG" and "jpeg" give none.
std::optional<ExportFormat> exportFormatFromName(const QString& name) {
  for (ExportFormat format : kExportFormats)
    if (exportFormatName(format) == name) return format;
  return std::nullopt;
}

QString exportFormatLabel(ExportFormat format) {
  return format == ExportFormat::webp ? QStringLiteral("WebP") : exportFormatName(format).toUpper();
}

QString exportFormatMimeType(ExportFormat format) { return QString::fromLatin1(texts(format).mimeType); }
QString exportFormatUti(ExportFormat format) { return QString::fromLatin1(texts(format).uti); }

// Defined by exclusion, so a format added to the enumeration counts as raster until it is excluded
// here.
bool isRasterExportFormat(ExportFormat format) { return format != ExportFormat::svg && format != ExportFormat::pdf; }

QString toString(ExportFormat format) { return QStringLiteral("ExportFormat.") + exportFormatName(format); }

// The value is the array index, so the names must keep the enumeration's order.
QString toString(ExportRegion region) {
  static const char* const names[] = {"view", "page", "area", "custom"};
  return QStringLiteral("ExportRegion.") + QString::fromLatin1(names[int(region)]);
}

// Indexed like the regions: pageAreas has the value 4 and picks the fifth name.
QString toString(ExportScope scope) {
  static const char* const names[] = {"view", "page", "area", "allPages", "pageAreas", "allAreas"};
  return QStringLiteral("ExportScope.") + QString::fromLatin1(names[int(scope)]);
}

}  // namespace quillet
