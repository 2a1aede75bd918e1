/*
 * Decodes image bytes with QImage and encodes them as PNG where needed.
 */
#include <quillet_api/converter/xopp_image.h>

#include <QBuffer>
#include <QImage>

namespace quillet::xopp_export {

std::optional<QByteArray> pngForXournal(const QByteArray& bytes) {
  QImage image;
  if (bytes.isEmpty() || !image.loadFromData(bytes) || image.isNull()) return std::nullopt;
  // Checked after decoding: a PNG signature alone does not let undecodable bytes through.
  if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return bytes;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  return png;
}

}  // namespace quillet::xopp_export
