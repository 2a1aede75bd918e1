#pragma once

#include <application/api/preferences/preference_changes.h>
#include <record_kit/core/list.h>
#include <record_kit/json/json_value.h>

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace quillet {

// The per-user key-value store of preferences. Values are of five kinds:
// boolean, integer, double, string and list of strings; the store keeps the
// kind of each value across a restart. Reads come from memory. UI thread only.
class PreferencesStore {
 public:
  virtual ~PreferencesStore();

  // The stored value of a key whatever its kind, or null when absent.
  virtual const JsonValue* find(const QString& key) const = 0;

  // Applies every change to the in-memory copy at once, then writes the
  // whole store to its durable copy. The task completes when a write that
  // holds these changes has finished and fails with its error; the durable
  // copy then still holds its previous content whole.
  virtual QCoro::Task<> commit(PreferenceChanges changes) = 0;

  bool containsKey(const QString& key) const { return find(key) != nullptr; }
  // Typed reads: none when the key is absent or holds another kind. An
  // integer also reads as a double, never the other way round.
  std::optional<bool> getBool(const QString& key) const;
  std::optional<std::int64_t> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  // None also when an element is not a string.
  std::optional<List<QString>> getStringList(const QString& key) const;
};

}  // namespace quillet
