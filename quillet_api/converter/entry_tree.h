#pragma once

// JSON entries of a document as trees that the migrations rewrite: read as a
// decoded object, changed as copies, written back as compact JSON in UTF-8.

#include <quillet_api/models/document/note_data.h>

#include <record_kit/json/json_value.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillet::entryTree {

using ObjectUpdate = std::function<JsonObject(JsonObject)>;

// The entry's decoded object; none when the entry is absent. Throws
// ArchiveFormatError when its bytes are not UTF-8 JSON holding an object.
std::optional<JsonObject> readObject(const NoteData& document, const QString& path);
NoteData writeObject(const NoteData& document, const QString& path, const JsonObject& object);
// Reads, updates and writes back the entry (also when nothing changed); an
// absent entry is passed over.
NoteData updateEntry(const NoteData& document, const QString& path, const ObjectUpdate& update);
// The same for every entry listed below folder (which ends in "/"), in
// listing order; folder entries are passed over.
NoteData updateEntries(const NoteData& document, const QString& folder, const ObjectUpdate& update);

// The same as updateEntries with every element of every layer of each page
// updated (mapList of "layers", then of each layer's "content"), but written
// as it is read: only one element is a tree at a time, so a large page costs
// about its parsed form and its new text, not two trees.
NoteData updateLayerElements(const NoteData& document, const QString& folder, const ObjectUpdate& updateElement);

// The list under key: empty when absent or null. Throws ArchiveFormatError
// when it holds another kind of value.
JsonArray listOrEmpty(const JsonObject& object, const QString& key, const QString& where);
// The list under key; absent, null and other kinds throw ArchiveFormatError.
JsonArray requireList(const JsonObject& object, const QString& key, const QString& where);
// The list with update applied to every member that is an object; other
// members are kept as they are.
JsonArray mapObjects(const JsonArray& list, const ObjectUpdate& update);
// The object with the list under key mapped by mapObjects; unchanged when
// the key is absent or null. Throws ArchiveFormatError for another kind.
JsonObject mapList(const JsonObject& object, const QString& key, const QString& where, const ObjectUpdate& update);
// The object under key updated; unchanged when it is absent or no object.
JsonObject updateChild(const JsonObject& object, const QString& key, const ObjectUpdate& update);

JsonValue solidPaint(std::int64_t color);

}  // namespace quillet::entryTree
