/*
 * Turns a typeset formula's SVG markup into something a label can paint or export. The constructor
 * colours the markup and fixes the padded size that every later step scales from. A caller runs
 * rasterJob() and hands its image to setImage(); draw() then paints that image, or renders the
 * markup directly while there is none. appendSvg() works apart from both, rebuilding the
 * uncoloured markup as a nested element with the same padding inside the box.
 */
#include <application/renderers/formulas/formula_picture.h>

#include <application/helpers/xml_helper.h>
#include <application/renderers/svg_writer.h>

#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cmath>

namespace quillet {

namespace {

// The engine draws in currentColor; an SVG without a context takes black.
QByteArray formulaMarkupIn(const QByteArray& markup, QColor color) {
  QByteArray out = markup;
  // HexRgb drops the alpha, so each way of output applies the colour's opacity separately.
  out.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
  return out;
}

// What the engine's root element keeps inside another SVG: its drawing
// area; its size and place come from the box.
bool keptOnFormulaRoot(QStringView name) { return name == u"viewBox"; }

}  // namespace

// coloured_ reads svg_, not the moved-from parameter, which relies on svg_ being declared first.
FormulaPicture::FormulaPicture(FormulaSvgPtr svg, QColor color, double fontSize, double scale)
    : svg_(std::move(svg)), coloured_(formulaMarkupIn(svg_->markup, color)), color_(color) {
  // A mirrored (negative) scale counts by its magnitude. With 2 em at font size 16 and scale 1.5,
  // the width is (32 + 2) * 1.5 = 51 units, 1.5 of them padding on each side.
  const double k = std::isfinite(scale) ? std::abs(scale) : 0;
  padding_ = kPadding * k;
  size_ = QSizeF((svg_->width * fontSize + 2 * kPadding) * k, (svg_->height * fontSize + 2 * kPadding) * k);
}

QSize FormulaPicture::pixelSize(double resolution) const {
  const double w = std::ceil(size_.width() * resolution), h = std::ceil(size_.height() * resolution);
  // The negated comparisons also catch NaN. A width of 51 at resolution 2 gives 102 pixels; at 41
  // it would need 2091, so there is no raster.
  if (!(w >= 1) || !(h >= 1) || w > kMaxPixels || h > kMaxPixels) return {};
  return {int(w), int(h)};
}

std::function<QImage()> FormulaPicture::rasterJob(double resolution) const {
  return [markup = coloured_, pixels = pixelSize(resolution), size = size_, padding = padding_,
          opacity = color_.alphaF()]() -> QImage {
    if (pixels.isEmpty()) return {};
    QSvgRenderer renderer(markup);
    if (!renderer.isValid()) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    // Rounding up makes the raster slightly larger than size times resolution, so the padding is
    // scaled by the actual ratio: 10.3 units at resolution 2 give 21 pixels, a factor of about
    // 2.04.
    const double kx = pixels.width() / size.width(), ky = pixels.height() / size.height();
    renderer.render(&painter, QRectF(padding * kx, padding * ky, pixels.width() - 2 * padding * kx,
                                     pixels.height() - 2 * padding * ky));
    painter.end();
    return image;
  };
}

void FormulaPicture::setImage(QImage image, double resolution) {
  image_ = std::move(image);
  // A null image resets the resolution too, and draw() goes back to vectors.
  resolution_ = image_.isNull() ? 0 : resolution;
}

void FormulaPicture::draw(QPainter& painter, const QRectF& box) const {
  if (box.isEmpty()) return;
  if (!image_.isNull()) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The colour's alpha is already in the image; applying it here again would fade the formula
    // twice.
    painter.drawImage(box, image_);
    painter.restore();
    return;
  }
  if (!vectors_) vectors_ = std::make_shared<QSvgRenderer>(coloured_);
  if (!vectors_->isValid()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(painter.opacity() * color_.alphaF());
  const double kx = box.width() / size_.width(), ky = box.height() / size_.height();
  // The same proportional inset as in the raster, so the formula keeps its place when one replaces
  // the other.
  vectors_->render(&painter, box.adjusted(padding_ * kx, padding_ * ky, -padding_ * kx, -padding_ * ky));
  painter.restore();
}

bool FormulaPicture::appendSvg(XmlNode& parent, const QRectF& box) const {
  if (box.isEmpty()) return false;
  const double kx = box.width() / size_.width(), ky = box.height() / size_.height();
  const QRectF inner = box.adjusted(padding_ * kx, padding_ * ky, -padding_ * kx, -padding_ * ky);
  // Read whole first: a markup that stops half-way appends nothing.
  auto root = std::make_unique<XmlElement>(QStringLiteral("svg"));
  // The chain of elements being read, innermost last; the tree under root owns them.
  std::vector<XmlElement*> open;
  QXmlStreamReader reader(svg_->markup);
  const QString colour = color_.name(QColor::HexRgb);
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const bool top = open.empty();
      XmlElement* element =
          top ? root.get() : open.back()->appendChild(std::make_unique<XmlElement>(reader.qualifiedName().toString()));
      if (top) {
        if (reader.name() != u"svg") return false;
        element->setAttribute(QStringLiteral("x"), svgNumber(inner.left()));
        element->setAttribute(QStringLiteral("y"), svgNumber(inner.top()));
        element->setAttribute(QStringLiteral("width"), svgNumber(inner.width()));
        element->setAttribute(QStringLiteral("height"), svgNumber(inner.height()));
        // The box may have other proportions than the viewBox; "none" stretches the drawing to
        // fill it.
        element->setAttribute(QStringLiteral("preserveAspectRatio"), QStringLiteral("none"));
        if (color_.alpha() != 255) element->setAttribute(QStringLiteral("opacity"), svgNumber(color_.alphaF()));
      }
      for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        if (top && !keptOnFormulaRoot(attribute.qualifiedName())) continue;
        // The engine draws in the colour of the text around it.
        QString value = attribute.value().toString();
        if (value == u"currentColor") value = colour;
        element->setAttribute(attribute.qualifiedName().toString(), value);
      }
      open.push_back(element);
    } else if (reader.isEndElement()) {
      if (!open.empty()) open.pop_back();
    } else if (reader.isCharacters() && !reader.isWhitespace() && !open.empty()) {
      // The reader may deliver one text in several pieces, so each is added to what is there.
      open.back()->setText(open.back()->text() + reader.text().toString());
    }
  }
  // Up to here only the detached root was built, so a failure leaves the parent untouched.
  if (reader.hasError() || !open.empty()) return false;
  parent.appendChild(std::move(root));
  return true;
}

}  // namespace quillet
