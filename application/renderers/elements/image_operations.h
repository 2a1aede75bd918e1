#pragma once

#include <application/renderers/renderer.h>

#include <QByteArray>
#include <QImage>

namespace quillet {

// The pixel step of an image operation on a copy of the image: invert the
// colours, flatten onto white, or greyscale by luminance; alpha is kept
// except by the flattening, whose result has none. Other operations give
// the image unchanged.
QImage applyImageOperation(QImage image, RendererOperation operation);

// The same, encoded as PNG; empty when encoding fails.
QByteArray encodeImageOperation(const QImage& image, RendererOperation operation);

}  // namespace quillet
