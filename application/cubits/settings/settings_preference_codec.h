/*
 * Turns settings fields into preference entries and back through two overload sets, readPreference
 * and writePreference, in which the field's type chooses the stored form. Reading takes a
 * fallback, which the templates here return when the key is missing; those for records and lists
 * of records pass each text through decodePreferenceRecord. Writing does not touch the store: it
 * collects sets and removals in a PreferenceChanges that the caller commits. A field reads back as
 * written only if its reader and writer use the same form and key.
 */
#pragma once

// How each kind of settings field is kept in the preferences store. Plain
// values are stored as they are; a nested record or a map as one compact
// JSON object text; a list of records as one JSON text per element; colours
// as decimal texts; times as ISO 8601 text. A value that cannot be read is
// logged and gives the fallback (a list drops the entries it cannot read).

#include <application/api/preferences/preference_changes.h>
#include <application/api/preferences/preferences_store.h>
#include <application/cubits/settings/settings_enums.h>
#include <record_kit/core/list.h>
#include <record_kit/core/map.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

namespace quillet {

class AssetLocation;
class DocumentStatePersistenceSettings;

namespace preference_codec {
// "Preference <key> ...; using the default", as a warning.
void logUnreadable(const QString& key, const QString& why);
// The key holds something, but not the kind of its field.
void logWrongKind(const QString& key, const JsonValue& value);
// The JSON object in a stored text, or none (empty, invalid or no object).
std::optional<JsonValue> decodeJsonMapOrNull(const std::optional<QString>& text);
}  // namespace preference_codec

// Only asks that the calls compile, not what they return. It also sorts the overloads:
// std::optional<R> has no fromJsonText, so an optional record cannot match the plain record
// template and goes to the one made for optionals.
template <class T>
concept StoredRecord = requires(std::string_view text, const T& v) {
  T::fromJsonText(text);
  v.toJsonText();
};

// The fallback needs the field's exact type: a plain int such as 5 converts equally well to bool,
// std::int64_t and double, so the call is ambiguous and does not compile.
bool readPreference(const PreferencesStore& prefs, const QString& key, bool fallback);
std::int64_t readPreference(const PreferencesStore& prefs, const QString& key, std::int64_t fallback);
double readPreference(const PreferencesStore& prefs, const QString& key, double fallback);
QString readPreference(const PreferencesStore& prefs, const QString& key, QString fallback);
std::optional<bool> readPreference(const PreferencesStore& prefs, const QString& key, std::optional<bool> fallback);
std::optional<double> readPreference(const PreferencesStore& prefs, const QString& key, std::optional<double> fallback);
std::optional<QString> readPreference(const PreferencesStore& prefs, const QString& key,
                                      std::optional<QString> fallback);
std::optional<QDateTime> readPreference(const PreferencesStore& prefs, const QString& key,
                                        std::optional<QDateTime> fallback);
List<QString> readPreference(const PreferencesStore& prefs, const QString& key, List<QString> fallback);
List<std::int64_t> readPreference(const PreferencesStore& prefs, const QString& key, List<std::int64_t> fallback);
Map<double> readPreference(const PreferencesStore& prefs, const QString& key, Map<double> fallback);

// The strings of a list key; none (logged) for another kind.
std::optional<List<QString>> readPreferenceTexts(const PreferencesStore& prefs, const QString& key);

// Turns a throwing reader into none, so that one bad record does not end the reading of the
// others. Only exceptions derived from std::exception are caught. R occurs only in the result
// type, so callers must name it.
template <StoredRecord R>
std::optional<R> decodePreferenceRecord(const QString& key, const QString& text) {
  try {
    return R::fromJsonText(text.toStdString());
  } catch (const std::exception& e) {
    preference_codec::logUnreadable(key, QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

// An empty, invalid or non-object text gives the record's defaults.
template <StoredRecord R>
R readPreference(const PreferencesStore& prefs, const QString& key, R fallback) {
  if (!prefs.containsKey(key)) return fallback;
  const auto text = prefs.getString(key);
  // The dereference relies on the containsKey check above. No return is needed here:
  // decodeJsonMapOrNull gives none for the missing text, and the check after it returns the
  // fallback.
  if (!text) preference_codec::logWrongKind(key, *prefs.find(key));
  const auto object = preference_codec::decodeJsonMapOrNull(text);
  if (!object) return fallback;
  // The object goes back to text because records read only from text. If the reader throws on one
  // member, the whole fallback is used; members that could be read are not kept.
  return decodePreferenceRecord<R>(key, QString::fromStdString(object->toJsonText())).value_or(fallback);
}

// The fallback stands only for a missing key. A key that is present gives its decoded record or an
// empty optional, even when the fallback holds a record.
template <StoredRecord R>
std::optional<R> readPreference(const PreferencesStore& prefs, const QString& key, std::optional<R> fallback) {
  if (!prefs.containsKey(key)) return fallback;
  const auto text = prefs.getString(key);
  if (!text) return std::nullopt;
  return decodePreferenceRecord<R>(key, *text);
}

// The fallback replaces the list as a whole, never single entries. Of three texts with an
// unreadable second, the first and third remain, in order; if none can be read, the result is an
// empty list and not the fallback.
template <StoredRecord R>
List<R> readPreference(const PreferencesStore& prefs, const QString& key, List<R> fallback) {
  const auto texts = readPreferenceTexts(prefs, key);
  if (!texts) return fallback;
  std::vector<R> items;
  for (const QString& text : *texts)
    if (auto item = decodePreferenceRecord<R>(key, text)) items.push_back(std::move(*item));
  return List<R>(std::move(items));
}

// The value is stored by name, so enumerators can be reordered freely, but a name that fromName no
// longer knows gives the fallback.
template <class E>
E readPreferenceEnum(const PreferencesStore& prefs, const QString& key, E fallback,
                     std::optional<E> (*fromName)(std::string_view)) {
  if (!prefs.containsKey(key)) return fallback;
  const auto name = prefs.getString(key);
  if (!name) {
    preference_codec::logWrongKind(key, *prefs.find(key));
    return fallback;
  }
  if (auto value = fromName(name->toStdString())) return *value;
  preference_codec::logUnreadable(key, QStringLiteral("unknown name"));
  return fallback;
}

// Pass texts as QString: a string literal would pick this overload, because pointer to bool is a
// built-in conversion and ranks before the one to QString.
void writePreference(PreferenceChanges& changes, const QString& key, bool value);
void writePreference(PreferenceChanges& changes, const QString& key, std::int64_t value);
void writePreference(PreferenceChanges& changes, const QString& key, double value);
void writePreference(PreferenceChanges& changes, const QString& key, const QString& value);
void writePreference(PreferenceChanges& changes, const QString& key, const std::optional<bool>& value);
void writePreference(PreferenceChanges& changes, const QString& key, const std::optional<double>& value);
void writePreference(PreferenceChanges& changes, const QString& key, const std::optional<QString>& value);
void writePreference(PreferenceChanges& changes, const QString& key, const std::optional<QDateTime>& value);
void writePreference(PreferenceChanges& changes, const QString& key, const List<QString>& value);
void writePreference(PreferenceChanges& changes, const QString& key, const List<std::int64_t>& value);
void writePreference(PreferenceChanges& changes, const QString& key, const Map<double>& value);
void writePreferenceTexts(PreferenceChanges& changes, const QString& key, const std::vector<QString>& texts);

template <StoredRecord R>
void writePreference(PreferenceChanges& changes, const QString& key, const R& value) {
  changes.set(key, QString::fromStdString(value.toJsonText()));
}

// An empty optional has no stored form; its key is removed. It therefore reads back as the
// reader's fallback, and stays empty only if that fallback is empty too.
template <StoredRecord R>
void writePreference(PreferenceChanges& changes, const QString& key, const std::optional<R>& value) {
  if (value)
    writePreference(changes, key, *value);
  else
    changes.remove(key);
}

// Each record becomes a separate text, which is what lets the reader drop one entry and keep the
// rest.
template <StoredRecord R>
void writePreference(PreferenceChanges& changes, const QString& key, const List<R>& value) {
  std::vector<QString> texts;
  texts.reserve(value.size());
  for (const R& item : value) texts.push_back(QString::fromStdString(item.toJsonText()));
  writePreferenceTexts(changes, key, texts);
}

void writePreferenceEnum(PreferenceChanges& changes, const QString& key, std::string_view name);

// Fields with rules of their own.
List<AssetLocation> readHistoryPreference(const PreferencesStore& prefs, const QString& key,
                                          List<AssetLocation> fallback);
List<ExternalStorage> readConnectionsPreference(const PreferencesStore& prefs, const QString& key,
                                                List<ExternalStorage> fallback);
void writeConnectionsPreference(PreferenceChanges& changes, const QString& key, const List<ExternalStorage>& value);
CameraControlsVisibility readCameraControlsVisibility(const PreferencesStore& prefs, const QString& key,
                                                      CameraControlsVisibility fallback);
RotationDisplay readRotationDisplay(const PreferencesStore& prefs, const QString& key, RotationDisplay fallback);
ZoomPanelControls readZoomPanelControls(const PreferencesStore& prefs, const QString& key, ZoomPanelControls fallback);
SimpleToolbarVisibility readSimpleToolbarVisibility(const PreferencesStore& prefs, const QString& key,
                                                    SimpleToolbarVisibility fallback);
// Takes the same parameters as the std::int64_t readPreference, so it needs a name of its own; the
// caller has to choose it for this field.
std::int64_t readBackupIntervalMinutes(const PreferencesStore& prefs, const QString& key, std::int64_t fallback);
std::int64_t readToolbarRows(const PreferencesStore& prefs, const QString& key, std::int64_t fallback);
std::int64_t readAutosaveDelaySeconds(const PreferencesStore& prefs, const QString& key, std::int64_t fallback);
QString readDefaultFileName(const PreferencesStore& prefs, const QString& key, QString fallback);
DocumentStatePersistenceSettings readDocumentStatePersistence(const PreferencesStore& prefs, const QString& key,
                                                              DocumentStatePersistenceSettings fallback);

}  // namespace quillet
