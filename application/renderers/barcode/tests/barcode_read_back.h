#pragma once

// Reading a made code back, for the tests of what makes and places codes.

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

// Texts as UTF-8, as the reader's next release gives them.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace quillet::test_support {

// What ZXing's own reader finds in the image: the other way back, for the
// kinds zbar does not read (Data Matrix).
inline QString readBarcode(const QImage& picture) {
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              int(grey.bytesPerLine()));
  const ZXing::Result result = ZXing::ReadBarcode(view);
  return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// The picture as placed: the SVG drawn at twice its size.
inline QImage renderedSvg(const QByteArray& svg) {
  QSvgRenderer renderer(svg);
  const QSize size = renderer.defaultSize() * 2;
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

}  // namespace quillet::test_support
