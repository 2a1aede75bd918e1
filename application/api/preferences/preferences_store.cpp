/*
 * Typed reads on top of the virtual find(): each getter looks the key up once, checks the kind of
 * the value and converts it only when the kind fits. A missing key and a value of another kind
 * give the same empty result, so callers can fall back to a default in both cases.
 */
#include <application/api/preferences/preferences_store.h>

#include <vector>

namespace quillet {

PreferencesStore::~PreferencesStore() = default;

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
  const JsonValue* v = find(key);
  if (!v || !v->isBool()) return std::nullopt;
  return v->toBool();
}

std::optional<std::int64_t> PreferencesStore::getInt(const QString& key) const {
  const JsonValue* v = find(key);
  if (!v || !v->isInteger()) return std::nullopt;
  return v->toInteger();
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const {
  const JsonValue* v = find(key);
  if (!v || !v->isNumber()) return std::nullopt;
  return v->toDouble();
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
  const JsonValue* v = find(key);
  if (!v || !v->isString()) return std::nullopt;
  return v->toQString();
}

std::optional<List<QString>> PreferencesStore::getStringList(const QString& key) const {
  const JsonValue* v = find(key);
  if (!v || !v->isArray()) return std::nullopt;
  std::vector<QString> items;
  items.reserve(v->toArray().size());
  for (const JsonValue& item : v->toArray()) {
    // One element of another kind voids the whole list; a shortened list is not returned. An empty
    // array is still a list, with no items.
    if (!item.isString()) return std::nullopt;
    items.push_back(item.toQString());
  }
  return List<QString>(std::move(items));
}

}  // namespace quillet
