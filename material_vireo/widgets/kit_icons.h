#pragma once

#include <QColor>
#include <QIcon>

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
  exitFullScreen,
  pin,
  pinFilled,
  caret,
  book
};

QIcon icon(Glyph glyph, QColor color, int size = 24);

}  // namespace quillet::KitIcons
