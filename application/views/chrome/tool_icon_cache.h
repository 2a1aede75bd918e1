#pragma once

// Tool icons drawn once per glyph, tint and size: rebuilding the bar after
// every document change reuses them.

#include <application/renderers/visualizer/icon_glyph.h>

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

namespace quillet {

class Tool;

class ToolIconCache {
 public:
  // The tool's glyph from the visualizer: light while off, filled while on
  // (checked).
  QIcon icon(const Tool& tool, QColor tint, int size);
  // A glyph of the icon table; the letter stands in when the font is missing.
  QIcon glyph(const IconGlyph& glyph, const QString& fallbackLetter, QColor tint, int size);
  int size() const { return int(icons_.size()); }

 private:
  QHash<QString, QIcon> icons_;
};

}  // namespace quillet
