#pragma once

#include <QString>
#include <QVariantMap>

namespace quillet {

// What a shortcut asks for: the kind of the application's intent ("UndoIntent")
// with its parameters ({"zoomOut": true}). The application maps each kind to
// the action that handles it; the library only carries the value.
struct ShortcutIntent {
  QString type;
  QVariantMap arguments;

  friend bool operator==(const ShortcutIntent&, const ShortcutIntent&) = default;
};

}  // namespace quillet
