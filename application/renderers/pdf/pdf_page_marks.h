#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <vector>

class QPaintDevice;
class QPainter;

namespace quillet {

// PDF pages painted into a PDF being written: Qt's writer can only take a
// picture of them, so each is painted as a stand-in image of a size of its
// own, and the page is put in its place as vectors once the file is written
// (placePdfPageForms). The stand-ins are kept per paint device until its
// writer takes them. Any thread.
class PdfPageMarks {
 public:
  struct Mark {
    // The checked bytes of the placed PDF.
    QByteArray pdf;
    int page = 0;
    QSize marker;
  };

  // Whether the painter writes a PDF file (where pages are marked).
  static bool writesPdf(const QPainter& painter);
  // The stand-in to paint where the page goes, noted for the painter's device.
  static QImage mark(const QPainter& painter, QByteArray pdf, int page);
  // The marks painted on the device since it was last taken, in order.
  static std::vector<Mark> take(const QPaintDevice* device);
};

}  // namespace quillet
