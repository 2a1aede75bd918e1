// The JSON form of the storage connection records, with the migration of the
// older forms that settings written by earlier versions still hold.

#include <tov_file_system_api/storage/external_storage.h>

#include <record_kit/core/errors.h>
#include <tov_file_system_api/mapping/uint8_list_mapper.h>

#include <QSet>

#include <vector>

namespace quillet {
namespace {

using Entries = std::vector<JsonObject::Entry>;

// Below 2^53 (about 9.007e15), so readTime converts it to double exactly, and a double within it
// on either side of zero fits std::int64_t.
constexpr std::int64_t kMaxMilliseconds = 8'640'000'000'000'000;

[[noreturn]] void typeError(const char* expected, const QString& key, const JsonValue& got) {
  throw JsonTypeError("Expected " + std::string(expected) + " for \"" + key.toStdString() + "\", got " +
                      got.kindName());
}

// The member under key, with null counting as missing.
const JsonValue* member(const JsonObject& object, const QString& key) {
  const JsonValue* v = object.find(key);
  return v && !v->isNull() ? v : nullptr;
}

// Map values and list items are texts; anything else becomes its text form.
QString textForm(const JsonValue& v) { return v.isString() ? v.toQString() : v.toString(); }

// Missing and null give nullopt, while an empty string is a value. Anything else throws: unlike
// map entries, a single field isn't turned into its text form.
std::optional<QString> readText(const JsonObject& object, const QString& key) {
  const JsonValue* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->isString()) typeError("a string", key, *v);
  return v->toQString();
}

QString requireText(const JsonObject& object, const QString& key) {
  if (auto text = readText(object, key)) return *text;
  throw JsonTypeError("Missing required value for \"" + key.toStdString() + "\"");
}

// Appends without looking for keys already in into, which lets later entries override earlier
// ones. Null entries are skipped, so {"path": "C:/Data", "paths": {"": null}} keeps "C:/Data"
// under "".
void addTexts(Entries& into, const JsonValue& value, const QString& key) {
  if (!value.isObject()) typeError("an object", key, value);
  for (const auto& [k, v] : value.toObject())
    if (!v.isNull()) into.emplace_back(k, textForm(v));
}

// Unlike null map entries, a null item is kept, in its text form.
List<QString> readTextList(const JsonValue& value, const QString& key) {
  if (!value.isArray()) typeError("an array", key, value);
  std::vector<QString> items;
  for (const JsonValue& item : value.toArray()) items.push_back(textForm(item));
  return List<QString>(std::move(items));
}

// A map of lists; an older bare list is the map's entry under "".
Map<List<QString>> readListMap(const JsonObject& object, const QString& key) {
  const JsonValue* v = member(object, key);
  if (!v) return {};
  if (v->isArray()) return Map<List<QString>>{{QString(), readTextList(*v, key)}};
  if (!v->isObject()) typeError("an object", key, *v);
  std::vector<Map<List<QString>>::Entry> entries;
  // Errors from here on name the inner key k, not the member: {"starred": {"": "a"}} reports "".
  for (const auto& [k, item] : v->toObject())
    if (!item.isNull()) entries.emplace_back(k, readTextList(item, k));
  return Map<List<QString>>(std::move(entries));
}

// "paths" and "pinnedPaths" end in "s" and so don't match; plain "path" does, and its key is "".
bool isPathMember(const QString& key) { return key.endsWith(u"Path") || key.endsWith(u"path"); }
// Nothing would remain as a key for the bare "default", so it doesn't match and ends up in extra.
bool isDefaultMember(const QString& key) {
  return key.startsWith(u"default") && key != u"default" && key != u"defaults";
}

// Older records kept each directory in its own "<kind>Path" member and each
// default in "default<Kind>"; "paths" and "defaults" win over them.
Map<QString> readMigratedMap(const JsonObject& object, const QString& key, bool (*isOlder)(const QString&),
                             QString (*olderKey)(const QString&)) {
  Entries entries;
  for (const auto& [k, v] : object)
    if (isOlder(k) && !v.isNull()) entries.emplace_back(olderKey(k), textForm(v));
  // Has to come after the older members, because the last of equal keys wins: "documentsPath":
  // "Docs" followed by "paths": {"documents": "Documents"} gives "Documents". The merge is by key,
  // so older entries that the newer map lacks survive.
  if (const JsonValue* v = member(object, key)) addTexts(entries, *v, key);
  std::vector<Map<QString>::Entry> texts;
  for (auto& [k, v] : entries) texts.emplace_back(k, v.toQString());
  return Map<QString>(std::move(texts));
}

// Only for keys that isPathMember accepts, which have the four characters to cut: "documentsPath"
// gives "documents".
QString pathKeyOf(const QString& key) { return key.left(key.size() - 4); }
// Cuts the seven letters of "default" and lowers the next one: "defaultTemplate" gives "template".
// The empty test keeps rest[0] within bounds.
QString defaultKeyOf(const QString& key) {
  QString rest = key.mid(7);
  if (!rest.isEmpty()) rest[0] = rest[0].toLower();
  return rest;
}

// A number becomes local time, while a text keeps the zone it states, such as UTC for a closing
// "Z".
std::optional<QDateTime> readTime(const JsonObject& object, const QString& key) {
  const JsonValue* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->isString()) {
    QDateTime time = QDateTime::fromString(v->toQString(), Qt::ISODateWithMs);
    if (!time.isValid()) throw JsonFormatError("Invalid date-time for \"" + key.toStdString() + "\"");
    return time;
  }
  if (!v->isNumber()) typeError("a string or a number", key, *v);
  const double ms = v->isInteger() ? double(v->toInteger()) : v->toDouble();
  // Negated so that NaN, for which both comparisons are false, is refused as well. It has to
  // precede the cast below, since converting a double too large for std::int64_t is undefined;
  // 1e300 stops here.
  if (!(ms >= -double(kMaxMilliseconds) && ms <= double(kMaxMilliseconds)))
    throw JsonRangeError("The date-time for \"" + key.toStdString() + "\" is out of range");
  return QDateTime::fromMSecsSinceEpoch(std::int64_t(ms), Qt::LocalTime);
}

// The members a reader takes as fields, or as the older forms of fields.
bool isKnown(const QString& key, bool remote) {
  // Members of remoteOnly count as unknown in a local record, so a "url" there goes to extra.
  // Older forms are known in both kinds; otherwise readExtra would copy them next to the maps they
  // were migrated into.
  static const QSet<QString> common{"name", "paths", "extra", "starred", "defaults", "icon", "type"};
  static const QSet<QString> remoteOnly{"username", "certificateSha1", "url", "lastSynced", "pinnedPaths"};
  return common.contains(key) || (remote && remoteOnly.contains(key)) || isPathMember(key) || isDefaultMember(key);
}

// "extra" as written by hand, and the top-level members that are no fields
// (where the writer puts the entries of extra).
JsonObject readExtra(const JsonObject& object, bool remote) {
  Entries entries;
  if (const JsonValue* v = member(object, QStringLiteral("extra"))) {
    if (!v->isObject()) typeError("an object", QStringLiteral("extra"), *v);
    // Taken over unfiltered: a "type" inside "extra" stays in the record's extra and is left out
    // only when finish writes it.
    entries = v->toObject().entries();
  }
  for (const auto& entry : object)
    if (!isKnown(entry.first, remote)) entries.push_back(entry);
  return JsonObject(std::move(entries));
}

template <class Fields>
void readCommon(const JsonObject& object, Fields& f, bool remote) {
  f.name = readText(object, QStringLiteral("name")).value_or(QString());
  f.paths = readMigratedMap(object, QStringLiteral("paths"), isPathMember, pathKeyOf);
  f.defaults = readMigratedMap(object, QStringLiteral("defaults"), isDefaultMember, defaultKeyOf);
  f.starred = readListMap(object, QStringLiteral("starred"));
  if (const JsonValue* icon = member(object, QStringLiteral("icon"))) f.icon = Uint8ListMapper::decode(*icon);
  f.extra = readExtra(object, remote);
}

LocalStorage readLocal(const JsonObject& object) {
  LocalStorage::Fields f;
  readCommon(object, f, false);
  return LocalStorage(std::move(f));
}

DavRemoteStorage readDav(const JsonObject& object) {
  DavRemoteStorage::Fields f{.username = requireText(object, QStringLiteral("username")),
                             .url = requireText(object, QStringLiteral("url"))};
  readCommon(object, f, true);
  f.certificateSha1 = readText(object, QStringLiteral("certificateSha1"));
  f.lastSynced = readTime(object, QStringLiteral("lastSynced"));
  f.pinnedPaths = readListMap(object, QStringLiteral("pinnedPaths"));
  // The constructor refuses a URL with user information by throwing StorageFormatError, so such a
  // stored record fails to read.
  return DavRemoteStorage(std::move(f));
}

const JsonObject& asObject(const JsonValue& value) {
  if (!value.isObject())
    throw JsonTypeError(std::string("Expected an object for a storage record, got ") + value.kindName());
  return value.toObject();
}

[[noreturn]] void invalidType(const JsonObject& object, const char* unionName) {
  const JsonValue* type = member(object, QStringLiteral("type"));
  const QString text = type ? type->toString() : QStringLiteral("null");
  throw JsonUnionError("type", unionName, "Invalid union type \"" + text.toStdString() + "\"!");
}

// A type that isn't a string matches no kind instead of throwing here, so it ends in invalidType.
bool hasType(const JsonObject& object, std::string_view type) {
  const JsonValue* v = member(object, QStringLiteral("type"));
  return v && v->isString() && v->toQString() == QLatin1String(type.data(), qsizetype(type.size()));
}

JsonValue textMap(const Map<QString>& map) {
  Entries entries;
  for (const auto& [k, v] : map) entries.emplace_back(k, v);
  return JsonObject(std::move(entries));
}

JsonValue listMap(const Map<List<QString>>& map) {
  Entries entries;
  for (const auto& [k, list] : map) {
    std::vector<JsonValue> items(list.begin(), list.end());
    entries.emplace_back(k, JsonArray(std::move(items)));
  }
  return JsonObject(std::move(entries));
}

// Unset values are written as null, which member reads back as missing.
JsonValue iconValue(const std::optional<QByteArray>& icon) {
  return icon ? JsonValue(Uint8ListMapper::encode(*icon)) : JsonValue();
}

JsonValue optionalText(const std::optional<QString>& text) { return text ? JsonValue(*text) : JsonValue(); }

// The entries of extra after the record's own members. An entry may not
// replace a field or "type": that would change what the record reads back as.
JsonObject finish(Entries entries, std::string_view type, const JsonObject& extra) {
  // Added before own is collected, so that "type" is protected like the fields. With extra
  // {"quillet:encryptionEnabled": true, "type": "local"}, a dav record gets the first entry and
  // keeps its own type.
  entries.emplace_back(QStringLiteral("type"), QString::fromLatin1(type.data(), qsizetype(type.size())));
  QSet<QString> own;
  for (const auto& entry : entries) own.insert(entry.first);
  for (const auto& entry : extra)
    if (!own.contains(entry.first)) entries.push_back(entry);
  return JsonObject(std::move(entries));
}

// The order listed here is the order in the text; icon follows paths here but precedes it in
// writeDav, and the tests compare whole texts.
JsonObject writeLocal(const LocalStorage& s) {
  return finish({{"name", s.name()},
                 {"defaults", textMap(s.defaults())},
                 {"paths", textMap(s.paths())},
                 {"icon", iconValue(s.icon())},
                 {"starred", listMap(s.starred())}},
                s.kTypeValue, s.extra());
}

JsonObject writeDav(const DavRemoteStorage& s) {
  // Written in UTC with milliseconds, so the instant survives a change of time zone between
  // writing and reading.
  const auto& synced = s.lastSynced();
  return finish({{"name", s.name()},
                 {"defaults", textMap(s.defaults())},
                 {"icon", iconValue(s.icon())},
                 {"paths", textMap(s.paths())},
                 {"starred", listMap(s.starred())},
                 {"username", s.username()},
                 {"certificateSha1", optionalText(s.certificateSha1())},
                 {"url", s.url()},
                 {"pinnedPaths", listMap(s.pinnedPaths())},
                 {"lastSynced", synced ? JsonValue(synced->toUTC().toString(Qt::ISODateWithMs)) : JsonValue()}},
                s.kTypeValue, s.extra());
}

}  // namespace

JsonObject ExternalStorage::toJsonObject() const {
  if (const auto* local = as<LocalStorage>()) return writeLocal(*local);
  // Dereferenced unchecked, which relies on there being just two kinds. A third needs a branch
  // here and in fromJson.
  return writeDav(*as<DavRemoteStorage>());
}

std::string ExternalStorage::toJson() const { return JsonValue(toJsonObject()).toJsonText(); }

ExternalStorage ExternalStorage::fromJson(const JsonValue& value) {
  const JsonObject& object = asObject(value);
  if (hasType(object, LocalStorage::kTypeValue)) return readLocal(object);
  if (hasType(object, DavRemoteStorage::kTypeValue)) return readDav(object);
  invalidType(object, "ExternalStorage");
}

ExternalStorage ExternalStorage::fromJsonText(std::string_view text) { return fromJson(JsonValue::parse(text)); }

// A valid local record is refused too, with "RemoteStorage" as the union name in the error.
DavRemoteStorage ExternalStorage::remoteFromJson(const JsonValue& value) {
  const JsonObject& object = asObject(value);
  if (hasType(object, DavRemoteStorage::kTypeValue)) return readDav(object);
  invalidType(object, "RemoteStorage");
}

}  // namespace quillet
