#include <quillet_api/converter/entry_tree.h>

#include <quillet_api/converter/json_value_access.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/models/document/archive_error.h>
#include <quillet_api/models/document/load_errors.h>
#include <quillet_api/models/document/entry_json.h>

#include <record_kit/core/errors.h>

#include <string>

namespace quillet::entryTree {

using jsonAccess::present;

namespace {

[[noreturn]] void fail(const QString& where, const char* what) {
  throw ArchiveFormatError("The entry \"" + where.toStdString() + "\" " + what);
}

}  // namespace

std::optional<JsonObject> readObject(const NoteData& document, const QString& path) {
  const auto bytes = document.getAsset(path);
  if (!bytes) return std::nullopt;
  if (LoadBudget* budget = LoadBudget::current()) budget->spend(std::uint64_t(bytes->size()) * LoadBudget::kTreeFactor, path);
  if (!isValidUtf8(*bytes)) fail(path, "is not valid UTF-8");
  JsonValue value;
  try {
    value = JsonValue::parse(std::string_view(bytes->constData(), std::size_t(bytes->size())));
  } catch (const JsonReadError&) {
    fail(path, "is not JSON");
  }
  if (!value.isObject()) fail(path, "does not hold a JSON object");
  return value.toObject();
}

NoteData writeObject(const NoteData& document, const QString& path, const JsonObject& object) {
  return document.setAsset(path, QByteArray::fromStdString(JsonValue(object).toJsonText()));
}

NoteData updateEntry(const NoteData& document, const QString& path, const ObjectUpdate& update) {
  auto object = readObject(document, path);
  if (!object) return document;
  JsonObject updated;
  try {
    updated = update(std::move(*object));
  } catch (const PackDepthError&) {
    throw;  // about the whole chain of packs, not this entry
  } catch (const ArchiveFormatError& error) {
    throw ArchiveFormatError("The entry \"" + path.toStdString() + "\": " + error.what());
  }
  return writeObject(document, path, updated);
}

NoteData updateEntries(const NoteData& document, const QString& folder, const ObjectUpdate& update) {
  NoteData result = document;
  // Listed once up front: the loop writes entries of the same folder.
  const QStringList names = document.getAssets(folder);
  for (const QString& name : names) {
    if (name.isEmpty() || name.endsWith(u'/')) continue;
    result = updateEntry(result, folder + name, update);
  }
  return result;
}

JsonArray listOrEmpty(const JsonObject& object, const QString& key, const QString& where) {
  const JsonValue* value = present(object, key);
  if (!value) return {};
  if (!value->isArray()) throw ArchiveFormatError("\"" + key.toStdString() + "\" of \"" + where.toStdString() +
                                                  "\" is not a list");
  return value->toArray();
}

JsonArray requireList(const JsonObject& object, const QString& key, const QString& where) {
  if (!present(object, key))
    throw ArchiveFormatError("\"" + where.toStdString() + "\" has no list \"" + key.toStdString() + "\"");
  return listOrEmpty(object, key, where);
}

JsonArray mapObjects(const JsonArray& list, const ObjectUpdate& update) {
  std::vector<JsonValue> out;
  out.reserve(list.size());
  for (const JsonValue& member : list) out.push_back(member.isObject() ? JsonValue(update(member.toObject())) : member);
  return JsonArray(std::move(out));
}

JsonObject mapList(const JsonObject& object, const QString& key, const QString& where, const ObjectUpdate& update) {
  if (!present(object, key)) return object;
  return object.inserted(key, mapObjects(listOrEmpty(object, key, where), update));
}

JsonObject updateChild(const JsonObject& object, const QString& key, const ObjectUpdate& update) {
  const JsonValue* child = object.find(key);
  if (!child || !child->isObject()) return object;
  return object.inserted(key, update(child->toObject()));
}

JsonValue solidPaint(std::int64_t color) { return JsonObject{{"type", "solid"}, {"color", color}}; }

}  // namespace quillet::entryTree
