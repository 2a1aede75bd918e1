#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

// The kit's few line icons, drawn in code in the colour they are shown in, so
// no icon font is needed.
namespace quillet::KitIcons {

enum class Glyph {
  minus,
  plus,
  reset,
  copy,
  paste,
  palette,
  more,
  minimize,
  maximize,
  restore,
  close,
  enterFullScreen,
  exitFullScreen,
  pin,
  pinFilled,
  caret,
  book,
  info,
  search,
  back,
  warning,
  flask
};

QIcon icon(Glyph glyph, QColor color, int size = 24);

// Draws `draw` on a 24 by 24 grid, with the kit's line pen in `color`
// already set, into an icon of `size` at 1x and 2x: glyphs of their own
// then match the kit's.
QIcon drawn(const std::function<void(QPainter&, QColor)>& draw, QColor color, int size = 24);
// One of the kit's glyphs on such a grid, for glyphs built around it.
void paint(QPainter& p, Glyph glyph, QColor color);

}  // namespace quillet::KitIcons
