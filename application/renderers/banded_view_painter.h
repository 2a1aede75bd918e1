#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSizeF>

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace quillet {

struct ViewPainter;

// Paints a view into an image at a pixel ratio, over what `under` holds when
// given. A large view whose renderers can all paint off the UI thread is
// painted in horizontal bands on the spare cores, each band with only the
// renderers that reach it; the pixels are those of one painter over the
// whole image. With an origin the image is the part of the view from that
// pixel on (a patch of a larger image), with the pixels the whole would have.
void paintViewInto(QImage& image, double pixelRatio, const ViewPainter& view, QSizeF logicalSize,
                   const QImage* under = nullptr, QPoint origin = {});

// The tiles of an image of that pixel size, of `tile` pixels cut at its
// right and bottom edges: those that meet `first` come first, then the rest,
// each group nearest the centre of `first` first; the first `halved` of that
// order each cut in two across its width, the nearer half first.
std::vector<QRect> tilesNearestFirst(QSize pixels, const QRect& first, QSize tile, std::size_t halved = 0);

// Whether the view's renderers can all paint on other threads, and are many
// enough for the threads to pay.
bool paintsOnAllCores(const ViewPainter& view);

// Paints a view tile by tile on every core, each tile into an image of its
// own with the renderers that reach it, in the order given as far as the
// cores allow; each finished tile is handed to `done` on the thread that
// painted it. Stops handing out tiles once `cancelled` is set. Each
// renderer's outline is made once, by the first tile that paints it, so the
// first tiles are not held up by the outlines of the rest. Blocks the
// calling thread, so it is called from a worker. The pixels are those of
// one painter over the whole image.
void paintViewTiles(const ViewPainter& view, double pixelRatio, QSizeF logicalSize, const std::vector<QRect>& tiles,
                    const std::function<void(const QRect&, QImage)>& done, const std::atomic<bool>& cancelled);

}  // namespace quillet
