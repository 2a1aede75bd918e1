/*
 * Renders a ready-made pattern into a transparent image and caches it by pattern and size, so a
 * repeated request returns the stored picture.
 */
#include <application/renderers/textures/pattern_template_preview.h>

#include <application/renderers/textures/texture.h>

#include <QHash>
#include <QPainter>

namespace quillet {

QImage patternTemplatePreview(PatternTemplate value, QSize size) {
  static QHash<QPair<int, QPair<int, int>>, QImage> cache;
  const auto key = qMakePair(static_cast<int>(value), qMakePair(size.width(), size.height()));
  if (const auto found = cache.find(key); found != cache.end()) return *found;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  drawSurfaceTextureOnCanvas(texture(value), painter, QPointF(0, 0), QSizeF(size), QPointF(0, 0));
  // Ended before the image is copied into the cache, so that the cached and the returned image can
  // share their pixels.
  painter.end();
  cache.insert(key, image);
  return image;
}

}  // namespace quillet
