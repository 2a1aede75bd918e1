#pragma once

// Pictures and PDF files made on the spot for the image, SVG and PDF tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <cstdlib>

namespace quillet::test_support {

inline QByteArray encodedImage(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

inline QByteArray filledImage(QColor color, int w, int h, const char* format = "PNG") {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  return encodedImage(image, format);
}

// A PDF of pages 300 by 200 points: page n has a black frame and a blue
// block whose width grows with n, on white.
inline QByteArray makePdf(int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QSizeF(300, 200), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.setPen(QPen(Qt::black, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(10, 10, 280, 180));
    painter.fillRect(QRectF(40, 50, 40 + 20 * (page % 10), 90), QColor(20, 60, 220));
    painter.fillRect(QRectF(200, 40, 60, 30), QColor(220, 30, 30));
  }
  painter.end();
  return bytes;
}

// A4 pages filled with lines of 6-point text, its words each a little
// different so that no two places of a page look the same; each line names
// its page ("Page 2 line 7: ...").
inline QByteArray makeSmallTextPdf(int pages = 1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(72);
  QPainter painter(&writer);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(6);
  painter.setFont(font);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    for (int line = 0; line < 110; ++line)
      painter.drawText(QPointF(20, 14 + 7.4 * line),
                       QStringLiteral("Page %4 line %1: the quick brown fox jumps over the lazy dog, %2 times, "
                                      "then rests by the river bank until the evening light fades away %3")
                           .arg(line)
                           .arg(line * 7 % 23)
                           .arg(line * 13 % 97)
                           .arg(page + 1));
  }
  painter.end();
  return bytes;
}

// How sharp the edges of a picture are: the mean difference in grey between
// neighbouring pixels, across and down.
inline double edgeSharpness(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int y = 0; y + 1 < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    const uchar* below = grey.constScanLine(y + 1);
    for (int x = 0; x + 1 < grey.width(); ++x) sum += std::abs(row[x] - row[x + 1]) + std::abs(row[x] - below[x]);
  }
  return grey.width() > 1 && grey.height() > 1 ? sum / double((grey.width() - 1) * (grey.height() - 1)) : 0;
}

inline bool haveProgram(const char* name) {
  return std::system((QByteArray("command -v ") + name + " > /dev/null 2>&1").constData()) == 0;
}

// The mean difference per channel (0..255) of two images of the same size,
// 255 when the sizes differ.
inline double meanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
  }
  return sum / (3.0 * x.width() * x.height());
}

}  // namespace quillet::test_support
