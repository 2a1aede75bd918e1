#pragma once

#include <chordkit/shortcut_manager/chordkit_store.h>

#include <stdexcept>

namespace quillet {

class PreferencesStore;

// The preference that holds the user's shortcut bindings, as one text.
inline constexpr const char* kChordkitShortcutsKey = "chordkit_shortcuts";

// The stored preference is not a text, so it is no set of bindings.
class ChordkitPreferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keeps the shortcut registry's text in the preferences store.
class SharedPreferencesChordkitStore final : public ChordkitStore {
 public:
  explicit SharedPreferencesChordkitStore(PreferencesStore& preferences) : preferences_(preferences) {}

  // None when the key is absent; fails with ChordkitPreferenceError when it
  // holds another kind of value, which the registry then leaves in place.
  QCoro::Task<std::optional<QString>> load() override;
  QCoro::Task<> save(QString text) override;

 private:
  PreferencesStore& preferences_;
};

}  // namespace quillet
