#pragma once

#include <application/helpers/xml_helper.h>
#include <QRectF>
#include <QString>

#include <functional>

namespace quillet {

class NoteData;

// Most tiles one paint draws; beyond it (tiny tiles far zoomed out) the
// background is left out rather than drawn tile by tile.
constexpr long long kMaxBackgroundTiles = 40000;

// Calls tile(x, y) for each tile of tileW × tileH laid from the document
// origin that meets the visible rectangle, columns first. Nothing for a tile
// side that is not positive, for tiles smaller than a device pixel at
// deviceScale, or for more than kMaxBackgroundTiles tiles.
void forEachBackgroundTile(const QRectF& visible, double tileW, double tileH, double deviceScale,
                           const std::function<void(double x, double y)>& tile);

// The export form of an image or SVG background: a pattern of one tile in
// the defs and a rectangle over the exported area filled with it.
void appendTiledBackgroundSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport, const QString& source,
                              double width, double height, double tileW, double tileH, const QString& idPrefix,
                              const QString& mediaType);

}  // namespace quillet
