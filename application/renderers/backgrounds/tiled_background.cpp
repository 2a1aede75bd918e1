/*
 * Lays out background tiles from the document origin, for painting through a callback and for SVG
 * export through a pattern.
 */
#include <application/renderers/backgrounds/tiled_background.h>

#include <application/helpers/element_data.h>
#include <application/helpers/xml_helper.h>
#include <application/renderers/svg_writer.h>
#include <record_kit/core/unique_id.h>

#include <application/helpers/xml_helper.h>

#include <cmath>

namespace quillet {

void forEachBackgroundTile(const QRectF& visible, double tileW, double tileH, double deviceScale,
                           const std::function<void(double x, double y)>& tile) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(tileW > 0) || !(tileH > 0) || !std::isfinite(tileW) || !std::isfinite(tileH)) return;
  if (tileW * deviceScale < 1 || tileH * deviceScale < 1) return;
  // The first tile starts at or before the visible edge: with tiles 100 wide and a left edge of
  // -30, x0 is -100. A right edge of 250 then needs 4 columns, from -100 to 200.
  const double x0 = std::floor(visible.left() / tileW) * tileW;
  const double y0 = std::floor(visible.top() / tileH) * tileH;
  const double columns = std::ceil((visible.right() - x0) / tileW);
  const double rows = std::ceil((visible.bottom() - y0) / tileH);
  // The product is taken in doubles, so huge counts cannot overflow before the comparison.
  if (!std::isfinite(columns) || !std::isfinite(rows) || columns * rows > double(kMaxBackgroundTiles)) return;
  for (long long i = 0; i < columns; ++i) {
    const double x = x0 + double(i) * tileW;
    // Rounding in the division can yield one column too many; this drops it.
    if (!(x < visible.right())) break;
    for (long long j = 0; j < rows; ++j) {
      const double y = y0 + double(j) * tileH;
      if (!(y < visible.bottom())) break;
      tile(x, y);
    }
  }
}

void appendTiledBackgroundSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport, const QString& source,
                              double width, double height, double tileW, double tileH, const QString& idPrefix,
                              const QString& mediaType) {
  if (!(tileW > 0) || !(tileH > 0)) return;
  // A fresh id keeps the fill below tied to this pattern when one export holds several.
  const QString id = idPrefix + createUniqueId();
  XmlElement* svg = XmlHelper::getOrCreateElement(xml, QStringLiteral("svg"));
  XmlElement* defs = XmlHelper::getOrCreateElement(*svg, QStringLiteral("defs"));
  // The view box has the unscaled size and the pattern the tile size, so the viewer does the
  // scaling. User space units without an offset start the tiles at the origin, as in painting.
  XmlElement* pattern = XmlHelper::createElement(*defs, QStringLiteral("pattern"),
                                                 {{"id", id},
                                                  {"viewBox", "0,0," + svgNumber(width) + "," + svgNumber(height)},
                                                  {"width", svgNumber(tileW)},
                                                  {"height", svgNumber(tileH)},
                                                  {"patternUnits", "userSpaceOnUse"}});
  // A source without bytes gives an empty data URI: the tile shows nothing.
  const QString href = getUriDataFromSource(document, source, mediaType).value_or("data:" + mediaType + ";base64,");
  XmlHelper::createElement(*pattern, QStringLiteral("image"),
                           {{"xlink:href", href}, {"width", svgNumber(width)}, {"height", svgNumber(height)}});
  XmlHelper::createElement(*svg, QStringLiteral("rect"),
                           {{"x", svgNumber(viewport.left())},
                            {"y", svgNumber(viewport.top())},
                            {"width", svgNumber(viewport.width())},
                            {"height", svgNumber(viewport.height())},
                            {"fill", "url(#" + id + ")"}});
}

}  // namespace quillet
