#pragma once

#include <memory>

namespace quillet {

class Chordkit;
class PreferencesStore;

// A registry of the application's shortcuts over the preferences store.
std::unique_ptr<Chordkit> createApplicationChordkit(PreferencesStore& preferences);

// The process-wide registry. The shell names the preferences store once at
// start-up; the registry is made on first use and lives for the process.
void useChordkitPreferences(PreferencesStore& preferences);
// Fails with std::logic_error before useChordkitPreferences.
Chordkit& chordkit();

}  // namespace quillet
