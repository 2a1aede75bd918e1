#pragma once

// PDF files made with Qt's writer: one page per size, in points, each with
// a filled square so that a drawn page is not blank.

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <vector>

namespace quillet::test_support {

inline QByteArray pdfOf(const std::vector<QSizeF>& pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageMargins(QMarginsF());
  writer.setPageSize(QPageSize(pages.front(), QPageSize::Point));
  QPainter painter(&writer);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      writer.setPageSize(QPageSize(pages[i], QPageSize::Point));
      writer.newPage();
    }
    painter.fillRect(QRectF(10, 10, 40, 40), QColor::fromHsv(int(i * 40 % 360), 200, 200));
  }
  painter.end();
  return bytes;
}

}  // namespace quillet::test_support
