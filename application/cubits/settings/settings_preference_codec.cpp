/*
 * Translates settings between typed values and the key-value preferences store. Most readers go
 * through typed(), which tells an absent key from one of another kind and logs the latter; lists,
 * maps, dates and connections are decoded from texts on top of that. Damage is kept small: an
 * unreadable list entry or connection is dropped while the rest is still read. Writers only fill a
 * PreferenceChanges, which the caller commits, and empty optionals become removals. Legacy
 * switches are consulted by the readers of the fields that replaced them.
 */
#include <application/cubits/settings/settings_preference_codec.h>

#include <application/api/preferences/salvaged_json_object.h>
#include <application/cubits/settings/document_state_persistence_settings.h>
#include <application/cubits/settings/settings_bounds.h>
#include <application/cubits/settings/settings_history.h>
#include <async_state/core/log_sink.h>
#include <tov_file_system_api/location/asset_location.h>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace preference_codec {

void logUnreadable(const QString& key, const QString& why) {
  logLine(LogLevel::Warning, QStringLiteral("Preference %1 could not be read; using the default").arg(key), why);
}

void logWrongKind(const QString& key, const JsonValue& value) {
  logUnreadable(key, QStringLiteral("it holds %1").arg(QString::fromUtf8(value.kindName())));
}

// None covers missing, empty, damaged and non-object text alike, without a log line; a caller that
// must tell them apart looks at the text itself.
std::optional<JsonValue> decodeJsonMapOrNull(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  try {
    JsonValue value = JsonValue::parse(text->toStdString());
    if (value.isObject()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace preference_codec

using preference_codec::logUnreadable;
using preference_codec::logWrongKind;

namespace {

// The typed value of a key: none when absent, and when of another kind (logged).
template <class T, class Get>
std::optional<T> typed(const PreferencesStore& prefs, const QString& key, Get get) {
  // The raw value tells an absent key, which is normal and not logged, from one of another kind,
  // and gives the log line its kind name.
  const JsonValue* raw = prefs.find(key);
  if (!raw) return std::nullopt;
  auto value = (prefs.*get)(key);
  if (!value) logWrongKind(key, *raw);
  return value;
}

std::optional<std::int64_t> storedInt(const PreferencesStore& prefs, const QString& key) {
  return typed<std::int64_t>(prefs, key, &PreferencesStore::getInt);
}

// An optional sign and white space around it; "0x" starts a hexadecimal number.
std::optional<std::int64_t> parseInteger(const QString& text) {
  // For -0x10 with spaces around it, trimming and taking off the sign leave 0x10, the hexadecimal
  // branch reads 16, and the result is -16.
  QString t = text.trimmed();
  bool negative = false;
  if (t.startsWith(u'-') || t.startsWith(u'+')) {
    negative = t.startsWith(u'-');
    t = t.mid(1);
  }
  bool ok = false;
  qint64 value = 0;
  // In the decimal branch a digit must come first, because toLongLong would itself accept a second
  // sign or leading spaces: +-5 gives none.
  if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
    value = t.mid(2).toLongLong(&ok, 16);
  else if (!t.isEmpty() && t[0].isDigit())
    value = t.toLongLong(&ok, 10);
  // Also none when the number does not fit 64 bits, since the conversion then clears ok.
  if (!ok) return std::nullopt;
  return negative ? -value : value;
}

std::optional<QString> legacyName(const PreferencesStore& prefs, const QString& key) {
  return typed<QString>(prefs, key, &PreferencesStore::getString);
}

// The fallback serves both a missing name and one that fromName does not know; the second is not
// logged here.
template <class E>
E enumOr(const std::optional<QString>& name, E fallback, std::optional<E> (*fromName)(std::string_view)) {
  if (!name) return fallback;
  return fromName(name->toStdString()).value_or(fallback);
}

// Values outside what the change operations allow are bounded, and logged.
std::int64_t bounded(const QString& key, std::int64_t value, std::int64_t low, std::int64_t high) {
  // With limits 1 and 10, a stored 25 becomes 10 and is logged, while 4 passes unchanged. Low must
  // not exceed high, as std::clamp requires.
  const std::int64_t clamped = std::clamp(value, low, high);
  if (clamped != value)
    logLine(LogLevel::Warning, QStringLiteral("Preference %1 out of range; bounded").arg(key),
            QStringLiteral("%1 became %2").arg(value).arg(clamped));
  return clamped;
}

}  // namespace

bool readPreference(const PreferencesStore& prefs, const QString& key, bool fallback) {
  return typed<bool>(prefs, key, &PreferencesStore::getBool).value_or(fallback);
}

std::int64_t readPreference(const PreferencesStore& prefs, const QString& key, std::int64_t fallback) {
  return storedInt(prefs, key).value_or(fallback);
}

double readPreference(const PreferencesStore& prefs, const QString& key, double fallback) {
  return typed<double>(prefs, key, &PreferencesStore::getDouble).value_or(fallback);
}

QString readPreference(const PreferencesStore& prefs, const QString& key, QString fallback) {
  return typed<QString>(prefs, key, &PreferencesStore::getString).value_or(std::move(fallback));
}

// In the optional readers only an absent key gives the fallback. A present value of the wrong kind
// gives none, whereas the plain readers above return their fallback for it.
std::optional<bool> readPreference(const PreferencesStore& prefs, const QString& key, std::optional<bool> fallback) {
  if (!prefs.containsKey(key)) return fallback;
  return typed<bool>(prefs, key, &PreferencesStore::getBool);
}

std::optional<double> readPreference(const PreferencesStore& prefs, const QString& key,
                                     std::optional<double> fallback) {
  if (!prefs.containsKey(key)) return fallback;
  return typed<double>(prefs, key, &PreferencesStore::getDouble);
}

std::optional<QString> readPreference(const PreferencesStore& prefs, const QString& key,
                                      std::optional<QString> fallback) {
  if (!prefs.containsKey(key)) return fallback;
  return typed<QString>(prefs, key, &PreferencesStore::getString);
}

std::optional<QDateTime> readPreference(const PreferencesStore& prefs, const QString& key,
                                        std::optional<QDateTime> fallback) {
  if (!prefs.containsKey(key)) return fallback;
  const auto text = typed<QString>(prefs, key, &PreferencesStore::getString);
  // A value that is no text reads as none, and so does a text that is no valid date below; neither
  // takes the fallback.
  if (!text) return std::nullopt;
  QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!time.isValid()) {
    logUnreadable(key, QStringLiteral("not a date"));
    return std::nullopt;
  }
  return time;
}

// Keeps absent apart from empty: callers fall back only on none, while a stored empty list remains
// an empty list.
std::optional<List<QString>> readPreferenceTexts(const PreferencesStore& prefs, const QString& key) {
  return typed<List<QString>>(prefs, key, &PreferencesStore::getStringList);
}

List<QString> readPreference(const PreferencesStore& prefs, const QString& key, List<QString> fallback) {
  return readPreferenceTexts(prefs, key).value_or(std::move(fallback));
}

// Integers are stored as texts. A stored list of 5, x and 0x10 reads as 5 and 16: the bad entry is
// logged and dropped, and the others keep their order.
List<std::int64_t> readPreference(const PreferencesStore& prefs, const QString& key, List<std::int64_t> fallback) {
  const auto texts = readPreferenceTexts(prefs, key);
  if (!texts) return fallback;
  std::vector<std::int64_t> values;
  for (const QString& text : *texts) {
    if (auto value = parseInteger(text))
      values.push_back(*value);
    else
      logUnreadable(key, QStringLiteral("an entry is no integer"));
  }
  return List<std::int64_t>(std::move(values));
}

// The map is one JSON text under a single key. Once the key is present the fallback is out of
// play: a text with nothing usable gives an empty map.
Map<double> readPreference(const PreferencesStore& prefs, const QString& key, Map<double> fallback) {
  if (!prefs.containsKey(key)) return fallback;
  const auto text = prefs.getString(key);
  std::vector<std::pair<QString, JsonValue>> members;
  // A well-formed object takes the first branch; damaged text, or JSON that is no object, is
  // salvaged member by member and logged.
  if (const auto object = preference_codec::decodeJsonMapOrNull(text)) {
    for (const auto& member : object->toObject()) members.push_back(member);
  } else if (text && !text->isEmpty()) {
    // One number no double holds (1e999) costs its entry, not the whole map.
    SalvagedJsonObject salvaged = salvageJsonObject(text->toStdString());
    logLine(LogLevel::Warning, QStringLiteral("Preference %1 is damaged; keeping what can be read").arg(key),
            salvaged.problems.join(u'\n'));
    members = std::move(salvaged.members);
  }
  // Both branches end in the same filter: members that are no number or not finite are left out
  // without a log line.
  std::vector<Map<double>::Entry> entries;
  for (const auto& [name, value] : members)
    if (value.isNumber() && std::isfinite(value.toDouble())) entries.emplace_back(name, value.toDouble());
  return Map<double>(std::move(entries));
}

// A string literal as value would pick this bool overload, because pointer to bool is a standard
// conversion and ranks above building a QString; pass a QString.
void writePreference(PreferenceChanges& changes, const QString& key, bool value) { changes.set(key, value); }
void writePreference(PreferenceChanges& changes, const QString& key, std::int64_t value) { changes.set(key, value); }
void writePreference(PreferenceChanges& changes, const QString& key, double value) { changes.set(key, value); }
void writePreference(PreferenceChanges& changes, const QString& key, const QString& value) { changes.set(key, value); }

namespace {
template <class T>
void writeOptional(PreferenceChanges& changes, const QString& key, const std::optional<T>& value) {
  // A removed key reads back as the reader's fallback, so an empty value survives a save only
  // where that fallback is empty too.
  if (value)
    writePreference(changes, key, *value);
  else
    changes.remove(key);
}
}  // namespace

void writePreference(PreferenceChanges& changes, const QString& key, const std::optional<bool>& value) {
  writeOptional(changes, key, value);
}
void writePreference(PreferenceChanges& changes, const QString& key, const std::optional<double>& value) {
  writeOptional(changes, key, value);
}
void writePreference(PreferenceChanges& changes, const QString& key, const std::optional<QString>& value) {
  writeOptional(changes, key, value);
}

void writePreference(PreferenceChanges& changes, const QString& key, const std::optional<QDateTime>& value) {
  if (!value) {
    changes.remove(key);
    return;
  }
  // Converted first, because the Z appended below declares UTC: 14:30 at +02:00 is written with
  // the time 12:30:00.000Z.
  const QDateTime utc = value->toUTC();
  changes.set(key, utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z');
}

void writePreferenceTexts(PreferenceChanges& changes, const QString& key, const std::vector<QString>& texts) {
  std::vector<JsonValue> items(texts.begin(), texts.end());
  changes.set(key, JsonArray(std::move(items)));
}

void writePreference(PreferenceChanges& changes, const QString& key, const List<QString>& value) {
  writePreferenceTexts(changes, key, std::vector<QString>(value.begin(), value.end()));
}

// Written as decimal texts, the form the list reader parses; a value once stored as 0x10 is
// written as 16 at the next save.
void writePreference(PreferenceChanges& changes, const QString& key, const List<std::int64_t>& value) {
  std::vector<QString> texts;
  for (std::int64_t colour : value) texts.push_back(QString::number(colour));
  writePreferenceTexts(changes, key, texts);
}

void writePreference(PreferenceChanges& changes, const QString& key, const Map<double>& value) {
  std::vector<JsonObject::Entry> entries;
  for (const auto& [name, number] : value) entries.emplace_back(name, number);
  changes.set(key, QString::fromStdString(JsonValue(JsonObject(std::move(entries))).toJsonText()));
}

void writePreferenceEnum(PreferenceChanges& changes, const QString& key, std::string_view name) {
  // The length is passed along because a string_view need not end in a null character.
  changes.set(key, QString::fromUtf8(name.data(), qsizetype(name.size())));
}

List<AssetLocation> readHistoryPreference(const PreferencesStore& prefs, const QString& key,
                                          List<AssetLocation> fallback) {
  // The fallback is normalised below as well, and duplicates in the stored list collapse to their
  // first occurrence; the length is not cut here.
  const List<AssetLocation> decoded = readPreference(prefs, key, std::move(fallback));
  return normalizeRecentHistory(std::vector<AssetLocation>(decoded.begin(), decoded.end()));
}

// Each text holds one connection as JSON, and the order is kept. The fallback is used only when
// there is no readable list, not when all its entries fail: that gives an empty list.
List<ExternalStorage> readConnectionsPreference(const PreferencesStore& prefs, const QString& key,
                                                List<ExternalStorage> fallback) {
  const auto texts = readPreferenceTexts(prefs, key);
  if (!texts) return fallback;
  static const QString encryption = QStringLiteral("quillet:encryptionEnabled");
  std::vector<ExternalStorage> storages;
  for (const QString& text : *texts) {
    try {
      const JsonValue object = JsonValue::parse(text.toStdString());
      ExternalStorage storage = ExternalStorage::fromJson(object);
      // Only a boolean flag is taken over. It goes into the extra members under its own key, after
      // a copy already there is filtered out, so the key occurs once and carries the stored value.
      if (const JsonValue* flag = object.toObject().find(encryption); flag && flag->isBool()) {
        std::vector<JsonObject::Entry> extra;
        for (const auto& entry : storage.extra())
          if (entry.first != encryption) extra.push_back(entry);
        extra.emplace_back(encryption, *flag);
        storage = storage.withExtra(JsonObject(std::move(extra)));
      }
      storages.push_back(std::move(storage));
    } catch (const std::exception& e) {
      // A connection that cannot be read is dropped, not the whole list.
      logUnreadable(key, QString::fromUtf8(e.what()));
    }
  }
  return List<ExternalStorage>(std::move(storages));
}

void writeConnectionsPreference(PreferenceChanges& changes, const QString& key, const List<ExternalStorage>& value) {
  std::vector<QString> texts;
  for (const ExternalStorage& storage : value) texts.push_back(QString::fromStdString(storage.toJson()));
  writePreferenceTexts(changes, key, texts);
}

// The legacy switches decide the fallback while the new key is absent or
// holds an unknown name; every save writes the new keys and drops the old.
CameraControlsVisibility readCameraControlsVisibility(const PreferencesStore& prefs, const QString& key,
                                                      CameraControlsVisibility fallback) {
  // Comparing the optional with false holds only for a stored false; an absent switch leaves the
  // fallback alone. A known name under the new key still wins over the switch.
  if (prefs.getBool(QStringLiteral("zoom_enabled")) == false) fallback = CameraControlsVisibility::hidden;
  return enumOr(legacyName(prefs, key), fallback, &cameraControlsVisibilityFromJsonName);
}

RotationDisplay readRotationDisplay(const PreferencesStore& prefs, const QString& key, RotationDisplay fallback) {
  if (prefs.getBool(QStringLiteral("show_rotation")) == true) fallback = RotationDisplay::always;
  return enumOr(legacyName(prefs, key), fallback, &rotationDisplayFromJsonName);
}

ZoomPanelControls readZoomPanelControls(const PreferencesStore& prefs, const QString& key, ZoomPanelControls fallback) {
  if (prefs.getBool(QStringLiteral("minimal_zoom")) == true) fallback = ZoomPanelControls::slider;
  return enumOr(legacyName(prefs, key), fallback, &zoomPanelControlsFromJsonName);
}

SimpleToolbarVisibility readSimpleToolbarVisibility(const PreferencesStore& prefs, const QString& key,
                                                    SimpleToolbarVisibility fallback) {
  // Unlike in the three readers above, a present key settles the matter: an unknown name becomes
  // show, and neither the old switch nor the fallback is asked.
  if (prefs.containsKey(key))
    return enumOr(legacyName(prefs, key), SimpleToolbarVisibility::show, &simpleToolbarVisibilityFromJsonName);
  if (prefs.getBool(QStringLiteral("color_toolbar_enabled")) == false) return SimpleToolbarVisibility::hide;
  return fallback;
}

std::int64_t readBackupIntervalMinutes(const PreferencesStore& prefs, const QString& key, std::int64_t fallback) {
  const auto stored = storedInt(prefs, key);
  if (!stored) return fallback;
  // Only the lower bound can take effect, since the upper one is the largest 64-bit value. The
  // fallback returned above is not bounded.
  return bounded(key, *stored, settings_bounds::kMinBackupIntervalMinutes, std::numeric_limits<std::int64_t>::max());
}

std::int64_t readToolbarRows(const PreferencesStore& prefs, const QString& key, std::int64_t fallback) {
  // The tool bar needs a row; there is no upper bound of its own.
  const auto stored = storedInt(prefs, key);
  if (!stored) return fallback;
  return bounded(key, *stored, settings_bounds::kMinToolbarRows, std::numeric_limits<std::int64_t>::max());
}

std::int64_t readAutosaveDelaySeconds(const PreferencesStore& prefs, const QString& key, std::int64_t fallback) {
  const auto stored = storedInt(prefs, key);
  if (!stored) return fallback;
  // Bounded at both ends, with the same limits that apply to an imported settings file.
  return bounded(key, *stored, settings_bounds::kMinAutosaveDelaySeconds, settings_bounds::kMaxAutosaveDelaySeconds);
}

QString readDefaultFileName(const PreferencesStore& prefs, const QString& key, QString fallback) {
  // The empty default lets one test cover a missing key, a value of another kind and a name of
  // spaces alone; a name with spaces around it is trimmed.
  const QString name = readPreference(prefs, key, QString()).trimmed();
  return name.isEmpty() ? fallback : name;
}

DocumentStatePersistenceSettings readDocumentStatePersistence(const PreferencesStore& prefs, const QString& key,
                                                              DocumentStatePersistenceSettings fallback) {
  if (!prefs.containsKey(key)) return fallback;
  // An empty, invalid or non-object text reads as {}: the defaults.
  const auto object = preference_codec::decodeJsonMapOrNull(prefs.getString(key));
  if (!object) return fallback;
  // Decoded from text written anew from the parsed object, so the record decoder gets well-formed
  // JSON. When it still gives no record, the fallback stands.
  const auto read =
      decodePreferenceRecord<DocumentStatePersistenceSettings>(key, QString::fromStdString(object->toJsonText()));
  if (!read) return fallback;
  // Comparing before and after limits the log line to the case where a bound changed something.
  const DocumentStatePersistenceSettings clamped = read->clamped();
  if (!(clamped == *read)) logLine(LogLevel::Warning, QStringLiteral("Preference %1 out of range; bounded").arg(key));
  return clamped;
}

}  // namespace quillet
