#pragma once

#include <chordkit/shortcut_manager/shortcut_intent.h>
#include <chordkit/shortcut_manager/single_activator.h>

#include <QString>

namespace quillet {

// A rebindable shortcut: its unique id (the key in the stored text), what it
// triggers and the combination used until the user changes it.
struct ShortcutDefinition {
  QString id;
  ShortcutIntent intent;
  SingleActivator defaultActivator;
};

}  // namespace quillet
