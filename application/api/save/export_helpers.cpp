/*
 * Builds the requests that the save dialog works from, and puts page bytes on the clipboard. Each
 * export function takes its label from the widget's language, has a request builder gather bytes,
 * file name and type names, and returns the task of exportFile. Only the xopp export uses the
 * document's name, which is first made fit for a file system; the others have fixed names.
 */
#include <application/api/save/export_helpers.h>

#include <application/i18n/app_localizations.h>
#include <quillet_api/converter/text_form.h>
#include <quillet_api/models/document/note_data.h>
#include <tov_file_system_api/names/file_names.h>

#include <quillet_api/helpers/asset_file_type.h>

#include <QClipboard>
#include <QMimeData>
#include <QWidget>

namespace quillet {

namespace {

// Strips dots and spaces in any mix, so "a. ." becomes "a". A name made only of them becomes
// empty, which the caller has to handle.
QString withoutTrailingDotsAndSpaces(QString name) {
  while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) name.chop(1);
  return name;
}

// The longest prefix of whole code points within `limit` UTF-8 bytes.
QString cutToUtf8Bytes(const QString& name, int limit) {
  // `bytes` counts UTF-8 bytes, `end` counts UTF-16 units of the QString. With limit 4, "aé😀"
  // takes 1 + 2 bytes, the emoji's 4 would make 7, and "aé" is returned.
  int bytes = 0;
  qsizetype end = 0;
  while (end < name.size()) {
    const char32_t code = name.at(end).isHighSurrogate() && end + 1 < name.size() && name.at(end + 1).isLowSurrogate()
                              ? QChar::surrogateToUcs4(name.at(end), name.at(end + 1))
                              : name.at(end).unicode();
    // A surrogate without its partner falls in the three-byte range, so it is counted and the loop
    // still moves on.
    const int width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes + width > limit) break;
    bytes += width;
    end += code >= 0x10000 ? 2 : 1;
  }
  return name.left(end);
}

ExportFileRequest saveRequest(QByteArray bytes, QString fileName, const QString& label, QString mimeType,
                              QString typeIdentifier) {
  return {.bytes = std::move(bytes),
          .fileName = std::move(fileName),
          .title = label,
          .mimeType = std::move(mimeType),
          .uti = std::move(typeIdentifier)};
}

// The method's name ends in an underscore because `export` is a C++ keyword.
QString exportLabel(QWidget* context) { return AppLocalizations::of(context).export_(); }

}  // namespace

// The limit is on bytes, not characters: with 5 bytes reserved for ".xopp", 250 remain, so a name
// of 100 three-byte characters (300 bytes) is cut to 83 (249 bytes).
QString sanitizeExportFileName(const std::optional<QString>& name, int reservedBytes) {
  const QString output = QStringLiteral("output");
  const QString trimmed = name.value_or(QString()).trimmed();
  QString file = convertNameToFile(trimmed, {}, [&] { return output; });
  file = withoutTrailingDotsAndSpaces(file);
  // A negative reserve counts as none, and the limit never falls below 1.
  const int limit = std::max(1, kMaxFileNameBytes - std::max(0, reservedBytes));
  // The cut can fall right behind a dot or space that was inside the name, so the end is stripped
  // again.
  if (file.toUtf8().size() > limit) file = withoutTrailingDotsAndSpaces(cutToUtf8Bytes(file, limit));
  // Stripping and cutting may leave nothing even though the conversion had its own fallback.
  return file.isEmpty() ? output : file;
}

ExportFileRequest documentExportRequest(const NoteData& document, bool isTextBased, const QString& label) {
  if (isTextBased)
    return saveRequest(exportAsTextBytes(document), QStringLiteral("output.tqlet"), label,
                       QStringLiteral("application/json"), QStringLiteral("app.quillet.tqlet"));
  return saveRequest(document.exportAsBytes(), QStringLiteral("output.qlet"), label,
                     QStringLiteral("application/octet-stream"), QStringLiteral("app.quillet.qlet"));
}

ExportFileRequest zipExportRequest(QByteArray zip, const QString& label) {
  return saveRequest(std::move(zip), QStringLiteral("output.zip"), label, QStringLiteral("application/zip"),
                     QStringLiteral("public.zip-archive"));
}

ExportFileRequest svgExportRequest(const QString& svg, const QString& label) {
  return saveRequest(svg.toUtf8(), QStringLiteral("output.svg"), label, QStringLiteral("image/svg+xml"),
                     QStringLiteral("public.svg-image"));
}

ExportFileRequest xoppExportRequest(QByteArray xopp, const std::optional<QString>& documentName,
                                    const QString& label) {
  const QString extension = QStringLiteral(".xopp");
  // The extension is plain ASCII, so its length in QString units is also its length in bytes.
  return saveRequest(std::move(xopp), sanitizeExportFileName(documentName, int(extension.size())) + extension, label,
                     QStringLiteral("application/x-xojpp"), QStringLiteral("app.quillet.xopp"));
}

// Not coroutines: the request is built before the caller's arguments go.
QCoro::Task<> exportData(QWidget* context, const NoteData& document, bool isTextBased) {
  return exportFile(documentExportRequest(document, isTextBased, exportLabel(context)));
}

QCoro::Task<> exportZip(QWidget* context, QByteArray zip) {
  return exportFile(zipExportRequest(std::move(zip), exportLabel(context)));
}

QCoro::Task<> exportSvg(QWidget* context, const QString& svg) {
  return exportFile(svgExportRequest(svg, exportLabel(context)));
}

QCoro::Task<> exportXopp(QWidget* context, QByteArray xopp, const std::optional<QString>& documentName) {
  return exportFile(xoppExportRequest(std::move(xopp), documentName, exportLabel(context)));
}

void writeClipboardData(QClipboard& clipboard, const QByteArray& bytes) {
  auto* data = new QMimeData;
  // Takes the first MIME type listed for pages, so that list must not be empty.
  data->setData(AssetFileTypeHelper::getMimeTypes(AssetFileType::page).first(), bytes);
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  clipboard.setMimeData(data);
}

}  // namespace quillet
