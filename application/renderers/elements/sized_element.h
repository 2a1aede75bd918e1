#pragma once

// What the image, SVG and PDF renderers share: the shown size that follows
// from an element's natural size and its size constraints, the scaling of
// those constraints under a transform, and the "image" element of the SVG
// export.

#include <quillet_api/models/element/element_constraints.h>
#include <quillet_api/models/page/area.h>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QImage;
class QPainter;

namespace quillet {

class XmlDocument;

// The shown size of an image or PDF page; a negative side means mirrored
// along that axis. natural is the element's own width and height.
QSizeF signedConstrainedSize(const std::optional<ElementConstraints>& constraints, QSizeF natural, QPointF position,
                             const std::optional<Area>& area);

// The normalised rectangle through position and position + size.
QRectF signedRect(QPointF position, QSizeF size);

// The position of a transformed copy: where the old top-left corner of rect
// goes, plus the old offset of position from that corner, scaled.
QPointF transformedAnchor(QPointF newTopLeft, QPointF position, const QRectF& rect, double scaleX, double scaleY);

// Draws the image into the signed size at position, mirrored along each
// axis whose side is negative; source is in image pixels (the whole image
// when empty).
void drawMirroredImage(QPainter& painter, const QImage& image, QPointF position, QSizeF size, QRectF source = {});

// Appends an "image" element for rect to the root "svg" of an export, when
// rect overlaps the viewport; a mirrored size adds the transform that flips
// it in place. No link, no element: there is nothing to show.
void appendSvgImage(XmlDocument& xml, const QRectF& viewport, const QRectF& rect, QSizeF signedSize,
                    const std::optional<QString>& link);

// Opaque grey: what an image, SVG or PDF element shows until it has a picture.
inline constexpr unsigned kPictureMissingGrey = 0xFF9E9E9E;

}  // namespace quillet
