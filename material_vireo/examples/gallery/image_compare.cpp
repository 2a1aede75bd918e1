/*
 * Counts the pixels of two equally large images whose red, green or blue differ by more than a
 * threshold and returns their share; alpha is not compared.
 */
#include "image_compare.h"

#include <cstdlib>

namespace quillet {

ImageDifference compareImages(const QImage& a, const QImage& b, int channelThreshold) {
  ImageDifference d;
  d.sameSize = a.size() == b.size();
  // Two null images have the same size but no pixels; leaving here keeps the fraction at 1 and
  // avoids dividing by zero.
  if (!d.sameSize || a.isNull()) return d;
  // One common 32-bit format lets the scan lines be read as QRgb.
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  qint64 differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      // The limit itself still passes: at 40, 100 against 140 is equal enough, 100 against 141
      // counts.
      if (std::abs(qRed(p[col]) - qRed(q[col])) > channelThreshold ||
          std::abs(qGreen(p[col]) - qGreen(q[col])) > channelThreshold ||
          std::abs(qBlue(p[col]) - qBlue(q[col])) > channelThreshold) {
        ++differing;
      }
    }
  }
  d.differingFraction = double(differing) / (double(x.width()) * x.height());
  return d;
}

}  // namespace quillet
