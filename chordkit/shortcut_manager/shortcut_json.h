#pragma once

#include <chordkit/shortcut_manager/single_activator.h>

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QJsonValue;

namespace quillet {

using ShortcutBindings = std::vector<std::pair<QString, SingleActivator>>;

// The stored text could not be read as shortcuts.
class ShortcutTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One JSON object with one member per binding, in the given order, each
// {"keyId": n, "control": b, "shift": b, "alt": b, "meta": b}.
QString encodeShortcutBindings(const ShortcutBindings& bindings);

// The members of the stored text, by name: fails with ShortcutTextError when
// the text is not JSON or not a JSON object.
class StoredShortcuts {
 public:
  explicit StoredShortcuts(const QString& text);
  ~StoredShortcuts();
  StoredShortcuts(const StoredShortcuts&) = delete;
  StoredShortcuts& operator=(const StoredShortcuts&) = delete;

  // The combination stored for an id; none when the member is missing, not an
  // object, has no integer "keyId" or names a key Qt does not know.
  std::optional<SingleActivator> activatorOf(const QString& id) const;

 private:
  struct Members;
  std::unique_ptr<Members> members_;
};

std::optional<SingleActivator> activatorFromJson(const QJsonValue& value);

}  // namespace quillet
