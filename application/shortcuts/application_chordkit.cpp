/*
 * Ties the shortcut definitions to a store over the preferences, either as a separate registry for
 * each call or as the one shared by the process.
 */
#include <application/shortcuts/application_chordkit.h>

#include <application/shortcuts/shared_preferences_chordkit_store.h>
#include <application/shortcuts/shortcut_definitions.h>

#include <chordkit/shortcut_manager/chordkit.h>

#include <stdexcept>

namespace quillet {
namespace {

PreferencesStore* gPreferences = nullptr;

}  // namespace

std::unique_ptr<Chordkit> createApplicationChordkit(PreferencesStore& preferences) {
  return std::make_unique<Chordkit>(applicationShortcutDefinitions(),
                                    std::make_unique<SharedPreferencesChordkitStore>(preferences));
}

void useChordkitPreferences(PreferencesStore& preferences) { gPreferences = &preferences; }

Chordkit& chordkit() {
  if (gPreferences == nullptr) throw std::logic_error("the shortcut registry needs the preferences store first");
  // Built once, over the store named by then; naming another later doesn't change it. The check
  // above throws before this line, so a later call can still succeed.
  static const std::unique_ptr<Chordkit> registry = createApplicationChordkit(*gPreferences);
  return *registry;
}

}  // namespace quillet
