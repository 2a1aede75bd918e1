#pragma once

#include <application/renderers/formulas/formula_engine.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>

class QPainter;
class QSvgRenderer;

namespace quillet {

class XmlNode;

// A typeset formula as a label draws it: its size in document units, and a
// raster at the camera's resolution, or none when that raster would be too
// large, in which case the formula is drawn as vectors. Either way it stays
// sharp at any zoom and its memory stays bounded.
class FormulaPicture {
 public:
  // The longest side of a raster, in pixels.
  static constexpr int kMaxPixels = 2048;
  // The padding around the formula, in the label's unscaled units.
  static constexpr double kPadding = 1;

  // The formula in that colour at that font size (unscaled units), scaled
  // by the label's text scale.
  FormulaPicture(FormulaSvgPtr svg, QColor color, double fontSize, double scale);

  // Document units, padding included.
  QSizeF size() const { return size_; }
  const FormulaSvg& svg() const { return *svg_; }
  QColor color() const { return color_; }

  // The raster's pixel size at that resolution (pixels per document unit),
  // or an empty size when it would exceed kMaxPixels on a side.
  QSize pixelSize(double resolution) const;
  // Draws the formula into an image at that resolution. The job holds
  // copies of what it needs, so it may run in a worker; it gives a null
  // image when the raster would be too large.
  std::function<QImage()> rasterJob(double resolution) const;

  // The raster to draw, and the resolution it was made at (0: none).
  void setImage(QImage image, double resolution);
  const QImage& image() const { return image_; }
  double resolution() const { return resolution_; }

  // Draws into the box (document units): the raster, else the vectors.
  void draw(QPainter& painter, const QRectF& box) const;
  // Appends the engine's own SVG of the formula to an SVG document's
  // element, as a nested svg filling the box as draw() does; false (and
  // nothing appended) when the markup cannot be read.
  bool appendSvg(XmlNode& parent, const QRectF& box) const;

 private:
  FormulaSvgPtr svg_;
  QByteArray coloured_;
  QColor color_;
  double padding_ = 0;
  QSizeF size_;
  QImage image_;
  double resolution_ = 0;
  // Made on first use as vectors, on the painting thread.
  mutable std::shared_ptr<QSvgRenderer> vectors_;
};

}  // namespace quillet
