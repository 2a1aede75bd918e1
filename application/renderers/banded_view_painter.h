#pragma once

#include <QImage>
#include <QSizeF>

namespace quillet {

struct ViewPainter;

// Paints a view into an image at a pixel ratio, over what `under` holds when
// given. A large view whose renderers can all paint off the UI thread is
// painted in horizontal bands on the spare cores, each band with only the
// renderers that reach it; the pixels are those of one painter over the
// whole image.
void paintViewInto(QImage& image, double pixelRatio, const ViewPainter& view, QSizeF logicalSize,
                   const QImage* under = nullptr);

}  // namespace quillet
