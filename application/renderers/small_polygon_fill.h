#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>

namespace quillet {

// Fills a polygon whose corners are in the image's pixels, nonzero rule,
// antialiased as the raster painter fills it (corners on a 1/64 pixel grid,
// coverage in 256 levels), with one premultiplied colour composed source
// over onto an ARGB32 premultiplied image, inside `clip`. For the small
// shapes of ink (nearly every stroke of a page) this costs a fraction of
// QPainter's fill, whose set-up per polygon outweighs the few cells such a
// shape covers. Returns false, having drawn nothing, where it does not
// apply (another format, a shape whose box is large, a corner
// that is not finite or far off): the caller then fills through QPainter.
bool fillSmallPolygon(QImage& image, const QRect& clip, const QPointF* corners, int count, QRgb premultiplied);

}  // namespace quillet
