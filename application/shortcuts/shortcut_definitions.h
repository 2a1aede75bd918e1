#pragma once

#include <chordkit/shortcut_manager/shortcut_definition.h>

#include <QString>

#include <vector>

class QObject;

namespace quillet {

// The application's rebindable shortcuts, in registration order: the fixed
// editor shortcuts, then the ten tool shortcuts. Each intent carries the kind
// and parameters that the editor's actions bind to.
const std::vector<ShortcutDefinition>& applicationShortcutDefinitions();

// "tool_0" … "tool_9": Ctrl+1 … Ctrl+9 select the first nine tools of the tool
// bar, Ctrl+0 the tenth.
const std::vector<ShortcutDefinition>& changeToolShortcuts();

// The name shown for a definition in the language installed around the
// context; an id the application does not define reads as itself.
QString getLocalizedName(const ShortcutDefinition& definition, const QObject* context);

}  // namespace quillet
