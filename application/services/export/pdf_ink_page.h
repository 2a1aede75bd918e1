#pragma once

// A PDF page of plain fills and lines, written without Qt's PDF writer.

#include <QByteArray>
#include <QPaintDevice>
#include <QSizeF>
#include <QString>

#include <memory>

namespace quillet {

class PdfInkEngine;

// A page painted through QPainter whose fills and lines of one colour
// (pen strokes, ruled paper) become the page's content as they are drawn.
// Qt's writer compresses every page at zlib's default level, which cost
// more than all the rest of an export of ink; this page compresses its
// content once with libdeflate, at a level chosen for speed, on whatever
// thread finishes it. Anything else it is asked to paint (text, images,
// gradients, dashes, blend modes) leaves it incomplete: such a page is
// painted again by Qt's writer.
class PdfInkPage : public QPaintDevice {
 public:
  // Every device unit is 1/resolution of an inch; corners are written as
  // whole device units, so 7200 keeps them on hundredths of a point.
  PdfInkPage(QSizeF points, int resolution);
  ~PdfInkPage() override;
  PdfInkPage(const PdfInkPage&) = delete;
  PdfInkPage& operator=(const PdfInkPage&) = delete;

  QPaintEngine* paintEngine() const override;
  // False once something was painted that this page cannot write.
  bool complete() const;
  // The one-page PDF file, its information naming the title and Quillet.
  // Call once, after the painter has ended; safe on any thread then.
  QByteArray finish(const QString& title);

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  QSizeF points_;
  int resolution_;
  std::unique_ptr<PdfInkEngine> engine_;
};

}  // namespace quillet
