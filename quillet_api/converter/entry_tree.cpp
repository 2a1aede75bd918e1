#include <quillet_api/converter/entry_tree.h>

#include <quillet_api/converter/json_value_access.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/load_errors.h>
#include <quillet_api/models/document/entry_json.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_split.h>
#include <record_kit/json/json_writer.h>

#include <string>
#include <string_view>
#include <unordered_set>

namespace quillet::entryTree {

using jsonAccess::present;

namespace {

[[noreturn]] void fail(const QString& where, const char* what) {
  throw ArchiveFormatError("The entry \"" + where.toStdString() + "\" " + what);
}

[[noreturn]] void notAList(const QString& key, const QString& where) {
  throw ArchiveFormatError("\"" + key.toStdString() + "\" of \"" + where.toStdString() + "\" is not a list");
}

bool hasDuplicateKeys(const json::In& object) {
  std::unordered_set<std::string_view> keys;
  for (json::ObjectCursor c(object); c.next();)
    if (!keys.insert(c.key()).second) return true;
  return false;
}

// Whether the page can be written member by member as its tree would be:
// a key given twice keeps only its last value in a tree.
bool streamable(const json::In& page) {
  if (hasDuplicateKeys(page)) return false;
  const auto layers = page.find("layers");
  if (!layers || !layers->isArray()) return true;
  for (json::ArrayCursor c(*layers); c.next();)
    if (c.value().isObject() && hasDuplicateKeys(c.value())) return false;
  return true;
}

// Writes the object's members, the list under listKey (when present and not
// null) through writeItem, the others as they are.
template <class WriteItem>
void writeWithList(JsonWriter& out, const json::In& object, std::string_view listKey, const QString& where,
                   const WriteItem& writeItem) {
  out.beginObject();
  for (json::ObjectCursor c(object); c.next();) {
    const json::In value = c.value();
    out.key(QString::fromUtf8(c.key().data(), qsizetype(c.key().size())));
    if (c.key() != listKey || value.isNull()) {
      out.value(value.toValue());
      continue;
    }
    if (!value.isArray()) notAList(QString::fromLatin1(listKey.data(), qsizetype(listKey.size())), where);
    out.beginArray();
    if (const json::SplitArray* cut = json::claimSplitArray(value)) {
      json::readSplitItemsInOrder(*cut, [&](const json::In& item) { writeItem(item); });
    } else {
      for (json::ArrayCursor item(value); item.next();) {
        if (item.value().isObject())
          writeItem(item.value());
        else
          out.value(item.value().toValue());
      }
    }
    out.endArray();
  }
  out.endObject();
}

}  // namespace

NoteData updateLayerElements(const NoteData& document, const QString& folder, const ObjectUpdate& updateElement) {
  const ObjectUpdate asTree = [&](const JsonObject& page) {
    return mapList(page, QStringLiteral("layers"), QStringLiteral("page"), [&](const JsonObject& layer) {
      return mapList(layer, QStringLiteral("content"), QStringLiteral("layer"), updateElement);
    });
  };
  NoteData result = document;
  const QStringList names = document.getAssets(folder);
  for (const QString& name : names) {
    if (name.isEmpty() || name.endsWith(u'/')) continue;
    const QString path = folder + name;
    std::optional<QByteArray> bytes = result.getAsset(path);
    if (!bytes) continue;
    if (!isValidUtf8(*bytes)) fail(path, "is not valid UTF-8");
    const std::size_t size = std::size_t(bytes->size());
    // The bytes and the new text while the entry is rewritten (the elements'
    // trees are made one at a time); the text stays.
    std::optional<LoadBudget::Hold> hold;
    if (LoadBudget* budget = LoadBudget::current()) {
      hold.emplace(*budget, QStringLiteral("entry \"") + path + u'"', size);
      hold->take(size + json::Document::kPadding + size + size / 2);
    }
    std::string text;
    // The new text is about as long as the old one; reserving spares the
    // copies of growing it, and pages never written stay untouched.
    text.reserve(size + size / 2);
    const auto writePage = [&](const json::In& page) {
      JsonWriter out(text);
      try {
        writeWithList(out, page, "layers", QStringLiteral("page"), [&](const json::In& layer) {
          writeWithList(out, layer, "content", QStringLiteral("layer"), [&](const json::In& element) {
            out.value(JsonValue(updateElement(element.toValue().toObject())));
          });
        });
      } catch (const PackDepthError&) {
        throw;  // about the whole chain of packs, not this entry
      } catch (const ArchiveFormatError& error) {
        throw ArchiveFormatError("The entry \"" + path.toStdString() + "\": " + error.what());
      }
    };
    // A large page is parsed element by element, in the memory of its
    // skeleton and its largest element: a parse of the whole text takes
    // about fourteen times the text, past any budget for a page the
    // program wrote and can read.
    bool written = false;
    if (auto split = splitEntry(*bytes, {"layers", "content"},
                                hold ? json::SplitBudget{[&](std::size_t n) { hold->take(n); },
                                                         [&](std::size_t n) { hold->giveBack(n); }}
                                     : json::SplitBudget{})) {
      json::SplitDocument::Reading reading(*split);
      const json::In page = split->root();
      if (page.isObject() && streamable(page)) {
        try {
          writePage(page);
        } catch (const JsonReadError&) {
          fail(path, "is not JSON");
        }
        written = reading.allRead();
        if (!written) text.clear();
      }
    }
    if (!written) {
      if (hold) hold->take(json::Document::parserBytes(size));
      std::optional<json::Document> parsed;
      try {
        parsed.emplace(json::Document::parse(std::string_view(bytes->constData(), size)));
      } catch (const JsonReadError&) {
        fail(path, "is not JSON");
      }
      bytes.reset();  // the parsed form holds its own copy
      const json::In page = parsed->root();
      if (!page.isObject()) fail(path, "does not hold a JSON object");
      if (!streamable(page)) {
        parsed.reset();
        hold.reset();
        result = updateEntry(result, path, asTree);
        continue;
      }
      writePage(page);
    }
    // The text is spent for good below; what the rewrite set aside goes back.
    bytes.reset();
    hold.reset();
    if (LoadBudget* budget = LoadBudget::current()) budget->spend(text.size(), path);
    // With the parser's padding after it, so that the page reads in parts.
    result = result.setAsset(path, paddedEntryBytes(text));
  }
  return result;
}

std::optional<JsonObject> readObject(const NoteData& document, const QString& path) {
  const auto bytes = document.getAsset(path);
  if (!bytes) return std::nullopt;
  if (!isValidUtf8(*bytes)) fail(path, "is not valid UTF-8");
  const std::size_t size = std::size_t(bytes->size());
  // The parse while it runs; the tree, which the caller keeps, for good.
  std::optional<LoadBudget::Hold> hold;
  if (LoadBudget* budget = LoadBudget::current()) {
    budget->spend(recordBytesBound(*bytes), path);
    hold.emplace(*budget, QStringLiteral("entry \"") + path + u'"', size);
    hold->take(size + json::Document::kPadding + json::Document::parserBytes(size));
  }
  JsonValue value;
  try {
    value = JsonValue::parse(std::string_view(bytes->constData(), size));
  } catch (const JsonReadError&) {
    fail(path, "is not JSON");
  }
  if (!value.isObject()) fail(path, "does not hold a JSON object");
  return value.toObject();
}

NoteData writeObject(const NoteData& document, const QString& path, const JsonObject& object) {
  return document.setAsset(path, paddedEntryBytes(JsonValue(object).toJsonText()));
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
  if (!value->isArray())
    throw ArchiveFormatError("\"" + key.toStdString() + "\" of \"" + where.toStdString() + "\" is not a list");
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
