/*
 * Maps the registry's text to a single preference: load tells an absent key from one of the wrong
 * kind, and save commits that key alone.
 */
#include <application/shortcuts/shared_preferences_chordkit_store.h>

#include <application/api/preferences/preferences_store.h>

namespace quillet {

QCoro::Task<std::optional<QString>> SharedPreferencesChordkitStore::load() {
  const QString key = QString::fromLatin1(kChordkitShortcutsKey);
  const JsonValue* value = preferences_.find(key);
  if (value == nullptr) co_return std::nullopt;
  if (!value->isString()) {
    // Answering none here would look the same as having no stored bindings.
    throw ChordkitPreferenceError(QStringLiteral("the preference \"%1\" holds %2, not a text")
                                      .arg(key, QString::fromLatin1(value->kindName()))
                                      .toStdString());
  }
  co_return value->toString();
}

// The text is taken by value, so it lives in the coroutine while the commit is awaited.
QCoro::Task<> SharedPreferencesChordkitStore::save(QString text) {
  PreferenceChanges changes;
  changes.set(QString::fromLatin1(kChordkitShortcutsKey), JsonValue(std::move(text)));
  auto commit = preferences_.commit(std::move(changes));
  co_await commit;
}

}  // namespace quillet
