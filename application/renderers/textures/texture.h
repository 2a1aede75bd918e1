#pragma once

#include <application/helpers/xml_helper.h>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace quillet {

class PatternTexture;
class SurfaceTexture;

// Most lines of one family drawn by one paint or export; a pattern that would
// need more draws that family no further.
constexpr int kMaxPatternLines = 20000;

// Fills the rectangle (position, size) with the background colour and draws
// the two families of lines. patternOffset is the point of the pattern's own
// coordinates that lands on position; extend adds one period on every side.
// A family whose step is not positive, or whose lines would lie closer than
// a device pixel, is not drawn.
void drawPatternTextureOnCanvas(const PatternTexture& texture, QPainter& painter, QPointF patternOffset, QSizeF size,
                                QPointF position, bool extend = false);
void drawSurfaceTextureOnCanvas(const SurfaceTexture& texture, QPainter& painter, QPointF patternOffset, QSizeF size,
                                QPointF position, bool extend = false);
// The same drawing as SVG, in its own group; the pattern starts at position.
void drawPatternTextureOnSvg(const PatternTexture& texture, XmlDocument& xml, QSizeF size, QPointF position,
                             bool extend = false);
void drawSurfaceTextureOnSvg(const SurfaceTexture& texture, XmlDocument& xml, QSizeF size, QPointF position,
                             bool extend = false);

}  // namespace quillet
