#pragma once

// The main menu's leading icons, one line glyph per entry, drawn in the
// kit's style so they sit beside its own icons.

#include <QColor>
#include <QIcon>
#include <QString>

namespace quillet {

// The glyph of the entry with this object name ("fullScreen.leave" and
// "collaboration.connected" are the entries' other forms); a null icon for a
// name without one.
QIcon mainMenuIcon(const QString& entry, QColor tint, int size);

}  // namespace quillet
