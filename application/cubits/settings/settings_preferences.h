#pragma once

#include <application/cubits/settings/quillet_settings.h>

#include <qcoro/qcorotask.h>

namespace quillet {

class PreferencesStore;

// Reads the settings from the store; never writes. Missing keys, values of
// the wrong kind and out-of-range numbers give defaults or bounded values,
// each logged; legacy keys decide the fallbacks they used to decide.
QuilletSettings readSettingsFromPrefs(const PreferencesStore& prefs);

// Writes the whole record, drops the legacy keys and stamps "version" 0, in
// one commit: the store holds either all of it or its previous content.
// Fails with the store's error.
QCoro::Task<> saveSettingsToPrefs(QuilletSettings settings, PreferencesStore& prefs);

}  // namespace quillet
