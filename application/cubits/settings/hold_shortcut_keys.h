#pragma once

// The keys of hold shortcuts are stored with the key ids that settings files
// have always carried (the settings of earlier versions and other installs
// are read as they are): a printable key is its lower-case code point, other
// keys have ids of their own. The editor and the settings screens work with
// Qt keys; this is the one table between the two.

#include <QtGlobal>

#include <optional>

namespace quillet {

// The Qt key a stored id stands for; none for an id this table does not know
// (the entry is kept as it is and simply never matches a held key).
std::optional<int> qtKeyOfHoldShortcut(qint64 storedId);

// The id a recorded Qt key is stored with. A Qt key with no counterpart in
// the table is stored as Qt numbers it, in a range no stored id uses, so it
// reads back as the same key.
qint64 holdShortcutIdOfQtKey(int qtKey);

}  // namespace quillet
