#include <application/api/save/export_helpers.h>

#include <quillet_api/converter/text_form.h>
#include <quillet_api/models/document/note_data.h>
#include <tov_file_system_api/names/file_names.h>

#include <quillet_api/helpers/asset_file_type.h>

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace quillet {

namespace {

QString withoutTrailingDotsAndSpaces(QString name) {
  while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) name.chop(1);
  return name;
}

// The longest prefix of whole code points within `limit` UTF-8 bytes.
QString cutToUtf8Bytes(const QString& name, int limit) {
  int bytes = 0;
  qsizetype end = 0;
  while (end < name.size()) {
    const char32_t code = name.at(end).isHighSurrogate() && end + 1 < name.size() && name.at(end + 1).isLowSurrogate()
                              ? QChar::surrogateToUcs4(name.at(end), name.at(end + 1))
                              : name.at(end).unicode();
    const int width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes + width > limit) break;
    bytes += width;
    end += code >= 0x10000 ? 2 : 1;
  }
  return name.left(end);
}

}  // namespace

QString sanitizeExportFileName(const std::optional<QString>& name, int reservedBytes) {
  const QString output = QStringLiteral("output");
  const QString trimmed = name.value_or(QString()).trimmed();
  QString file = convertNameToFile(trimmed, {}, [&] { return output; });
  file = withoutTrailingDotsAndSpaces(file);
  const int limit = std::max(1, kMaxFileNameBytes - std::max(0, reservedBytes));
  if (file.toUtf8().size() > limit) file = withoutTrailingDotsAndSpaces(cutToUtf8Bytes(file, limit));
  return file.isEmpty() ? output : file;
}

ExportRequest documentExportRequest(const NoteData& document, bool isTextBased, const QString& label) {
  if (isTextBased)
    return {exportAsTextBytes(document), QStringLiteral("output.tqlet"), label, QStringLiteral("application/json"),
            QStringLiteral("app.quillet.tqlet")};
  return {document.exportAsBytes(), QStringLiteral("output.qlet"), label, QStringLiteral("application/octet-stream"),
          QStringLiteral("app.quillet.qlet")};
}

ExportRequest zipExportRequest(QByteArray zip, const QString& label) {
  return {std::move(zip), QStringLiteral("output.zip"), label, QStringLiteral("application/zip"),
          QStringLiteral("public.zip-archive")};
}

ExportRequest svgExportRequest(const QString& svg, const QString& label) {
  return {svg.toUtf8(), QStringLiteral("output.svg"), label, QStringLiteral("image/svg+xml"),
          QStringLiteral("public.svg-image")};
}

ExportRequest xoppExportRequest(QByteArray xopp, const std::optional<QString>& documentName, const QString& label) {
  const QString extension = QStringLiteral(".xopp");
  return {std::move(xopp), sanitizeExportFileName(documentName, int(extension.size())) + extension, label,
          QStringLiteral("application/x-xojpp"), QStringLiteral("app.quillet.xopp")};
}

void writeClipboardData(QClipboard& clipboard, const QByteArray& bytes) {
  auto* data = new QMimeData;
  data->setData(AssetFileTypeHelper::getMimeTypes(AssetFileType::page).first(), bytes);
  clipboard.setMimeData(data);
}

QCoro::Task<bool> DialogFileExporter::exportFile(ExportRequest request) {
  const QString extension = QFileInfo(request.fileName).suffix();
  const QString filter = extension.isEmpty() ? QString() : QStringLiteral("*.%1").arg(extension);
  const QString path = QFileDialog::getSaveFileName(
      parent_, request.label,
      QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(request.fileName), filter);
  if (path.isEmpty()) co_return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(request.bytes) != request.bytes.size() || !file.commit())
    throw std::runtime_error(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()).toStdString());
  co_return true;
}

}  // namespace quillet
