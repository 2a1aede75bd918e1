/*
 * Makes an edited copy of a decoded picture and, for storage, its PNG bytes. encodeImageOperation
 * passes the picture through applyImageOperation and saves the result into a memory buffer, so its
 * caller has to check for an empty array before using the bytes.
 */
#include <application/renderers/elements/image_operations.h>

#include <QBuffer>
#include <QPainter>

#include <cmath>

namespace quillet {

QImage applyImageOperation(QImage image, RendererOperation operation) {
  // Straight alpha, so the colour steps leave transparency as it was.
  image = image.convertToFormat(QImage::Format_ARGB32);
  switch (operation) {
    case RendererOperation::invert: image.invertPixels(QImage::InvertRgb); return image;
    case RendererOperation::grayscale:
      for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
          const QRgb p = line[x];
          // The weights add up to 1, so l stays within 0 to 255: pure red gives 0.299 * 255 =
          // 76.245, rounded to 76.
          const int l = int(std::lround(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)));
          line[x] = qRgba(l, l, l, qAlpha(p));
        }
      }
      return image;
    case RendererOperation::background: {
      QImage flat(image.size(), QImage::Format_RGB32);
      // A new QImage holds undefined pixels, so the white has to be there before the picture is
      // blended over it.
      flat.fill(Qt::white);
      QPainter painter(&flat);
      painter.drawImage(0, 0, image);
      painter.end();
      return flat.convertToFormat(QImage::Format_RGB888);
    }
    case RendererOperation::flipHorizontal:
    case RendererOperation::flipVertical: return image;
  }
  return image;
}

QByteArray encodeImageOperation(const QImage& image, RendererOperation operation) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!applyImageOperation(image, operation).save(&buffer, "PNG")) return {};
  return bytes;
}

}  // namespace quillet
