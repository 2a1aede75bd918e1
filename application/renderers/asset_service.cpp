#include <application/renderers/asset_service.h>

#include <application/helpers/element_data.h>
#include <application/helpers/svg_references.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace quillet {

namespace {

bool looksLikeSvg(const QByteArray& bytes) {
  const QByteArray head = bytes.left(512).trimmed();
  return head.startsWith("<?xml") || head.startsWith("<svg") || head.startsWith("<!--") ||
         head.startsWith("<!DOCTYPE svg");
}

QImage decodeSvg(const QByteArray& bytes, const NoteData& document) {
  QByteArray safe;
  try {
    safe = stripSvgReferences(bytes, [&document](const QString& path) { return getDataFromSource(document, path); });
  } catch (const std::exception&) {
    return {};
  }
  QSvgRenderer renderer(safe);
  if (!renderer.isValid()) return {};
  const QSize size = renderer.defaultSize();
  if (size.isEmpty() || size.width() > AssetService::kMaxImageSide || size.height() > AssetService::kMaxImageSide)
    return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

}  // namespace

QImage AssetService::decodeImage(const QByteArray& bytes, const NoteData& document) {
  if (looksLikeSvg(bytes)) return decodeSvg(bytes, document);
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (size.width() > kMaxImageSide || size.height() > kMaxImageSide) return {};
  return reader.read();
}

QCoro::Task<std::optional<QImage>> AssetService::getImage(QString source, NoteData document) {
  if (closed_) co_return std::nullopt;
  if (const auto cached = images_.find(source); cached != images_.end()) co_return *cached;
  const auto bytes = getDataFromSource(document, source);
  if (!bytes) co_return std::nullopt;
  QImage image = decodeImage(*bytes, document);
  if (image.isNull()) co_return std::nullopt;
  images_.insert(source, image);
  co_return image;
}

}  // namespace quillet
