/*
 * Tells a raster image's format from its first bytes alone.
 */
#include <quillet_api/helpers/image_type.h>

namespace quillet {

QString imageExtension(const QByteArray& bytes) {
  const auto at = [&](qsizetype offset, QByteArrayView signature) {
    // The length test comes first because sliced needs a range inside the data; short or empty
    // input falls through to "png".
    return bytes.size() >= offset + signature.size() &&
           QByteArrayView(bytes).sliced(offset, signature.size()) == signature;
  };
  if (at(0, "\x89PNG\r\n\x1a\n")) return QStringLiteral("png");
  if (at(0, "\xff\xd8\xff")) return QStringLiteral("jpg");
  if (at(0, "GIF87a") || at(0, "GIF89a")) return QStringLiteral("gif");
  if (at(0, "RIFF") && at(8, "WEBP")) return QStringLiteral("webp");
  if (at(0, "BM")) return QStringLiteral("bmp");
  // The length is given because a plain literal would end at its first zero byte.
  if (at(0, QByteArrayView("\0\0\1\0", 4))) return QStringLiteral("ico");
  return QStringLiteral("png");
}

}  // namespace quillet
