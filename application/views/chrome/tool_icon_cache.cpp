/*
 * Looks icons up by a text key and draws one only on its first request. A tool is first turned
 * into its glyph and letter, so both ways in share the same entries.
 */
#include <application/views/chrome/tool_icon_cache.h>

#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <quillet_api/models/tool/tool.h>

namespace quillet {

QIcon ToolIconCache::glyph(const IconGlyph& glyph, const QString& fallbackLetter, QColor tint, int size) {
  // Holds each value passed to iconOf; leaving one out would let different icons share an entry.
  const QString key = QString::number(glyph.light, 16) + QLatin1Char('|') + QString::number(glyph.filled, 16) +
                      QLatin1Char('|') + fallbackLetter + QLatin1Char('|') + QString::number(tint.rgba(), 16) +
                      QLatin1Char('|') + QString::number(size);
  auto found = icons_.constFind(key);
  if (found != icons_.constEnd()) return *found;
  return *icons_.insert(key, iconOf(glyph, tint, size, fallbackLetter));
}

QIcon ToolIconCache::icon(const Tool& tool, QColor tint, int size) {
  return glyph(toolIcon(tool), toolFallbackLetter(tool), tint, size);
}

}  // namespace quillet
