/*
 * Converts a document to one JSON object and back to an archive. Writing starts from the members
 * of the metadata record and appends the collections, each sorted by key and left out when empty,
 * with binary entries as base64. Reading first lifts the input to the current shape, then stores
 * each member under its archive path in a NoteData that grows step by step, and rebuilds the
 * metadata last, just before the export.
 */
#include <quillet_api/converter/text_form.h>

#include <quillet_api/converter/indented_json.h>
#include <quillet_api/converter/json_value_access.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/helpers/element_assets.h>
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/helpers/pack_lookup.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_paths.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/archive/zip_detection.h>
#include <quillet_api/models/pack/color_palette.h>
#include <quillet_api/models/pack/quillet_component.h>
#include <quillet_api/models/pack/toolbar.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/text/text_style_sheet.h>
#include <quillet_api/models/tool/tool.h>

#include <record_kit/core/errors.h>
#include <tov_file_system_api/archive/entry_name.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillet {

using namespace jsonAccess;

namespace {

using Members = std::vector<JsonObject::Entry>;

QString base64Text(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// The keys "2." and "10." come out as "10.", "2.", because '1' is below '2'.
void sortByKey(Members& members) {
  // Plain UTF-16 code unit order: stems "0.", "10.", "1." sort as text.
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Puts the collection under key unless it is empty.
void putSorted(Members& out, const char* key, Members members) {
  // Leaving the member out loses nothing: on the way back, putMembers returns the note unchanged
  // when there is no object to read.
  if (members.empty()) return;
  sortByKey(members);
  out.emplace_back(QString::fromLatin1(key), JsonObject::fromUniqueEntries(std::move(members)));
}

template <class T>
Members namedItemMembers(const std::vector<NamedItem<T>>& items) {
  Members members;
  for (const auto& item : items) members.emplace_back(item.name(), recordValue(item.item()));
  return members;
}

// The base64 text of the entry of each name that has one.
template <class Read>
Members byteMembers(const QStringList& names, Read read) {
  Members members;
  // A name whose reader returns no bytes gets no member, rather than an empty one.
  for (const QString& name : names)
    if (const auto bytes = read(name)) members.emplace_back(name, base64Text(*bytes));
  return members;
}

// The keys of the metadata record, taken from its own writer.
const QStringList& metadataKeys() {
  // These are the keys the writer emits for a record with nothing but the type set. Built on the
  // first call and kept, so the reader needs no list of its own to update when the record changes.
  static const QStringList keys = [] {
    QStringList names;
    const JsonValue written = recordValue(FileMetadata({.type = NoteFileType::document}));
    for (const auto& [key, value] : written.toObject()) names.push_back(key);
    return names;
  }();
  return keys;
}

QByteArray compactJson(const JsonValue& value) { return QByteArray::fromStdString(value.toJsonText()); }

// An "assets" member may only name an entry inside one of the asset folders.
void checkAssetPath(const QString& path) {
  if (isSafeEntryPath(path)) {
    // The slash is added before comparing so that a folder whose name merely begins alike does not
    // pass: for a folder "a", the path "a/x" is accepted and "ab/x" is refused.
    for (const QString& folder : validAssetPaths())
      if (path.startsWith(folder + u'/')) return;
  }
  throw InvalidEntryNameError("Invalid asset path \"" + path.toStdString() +
                              "\" in the text form: it must lie inside " +
                              validAssetPaths().join(QStringLiteral(", ")).toStdString());
}

// Each member of the object under key becomes "<folder><name><suffix>" with
// the bytes that toBytes makes of its value.
template <class ToBytes>
NoteData putMembers(NoteData note, const std::optional<JsonObject>& members, const QString& folder,
                    const QString& suffix, const char* what, ToBytes toBytes) {
  if (!members) return note;
  for (const auto& [name, value] : *members) {
    // The name becomes part of an entry path, so it is checked before a path is built from it.
    checkItemName(name, what);
    // setAsset hands back the changed document, so its result has to be assigned or the entry is
    // lost.
    note = note.setAsset(folder + name + suffix, toBytes(name, value));
  }
  return note;
}

// The object under key when it is one, none for any other value.
std::optional<JsonObject> objectOrNothing(const JsonObject& data, const QString& key) {
  // A list or a string under the key reads the same as no member at all, and raises no error.
  const JsonValue* value = data.find(key);
  if (!value || !value->isObject()) return std::nullopt;
  return value->toObject();
}

}  // namespace

JsonObject convertDocumentToText(const NoteData& note) {
  Members out;
  // The metadata members sit at the top level beside the collections, so a collection key must not
  // equal a metadata key. Without metadata the object starts empty.
  if (const auto metadata = note.getMetadata()) out = recordValue(*metadata).toObject().entries();

  Members assets;
  for (const auto& [path, bytes] : getAllAssets(note)) assets.emplace_back(path, base64Text(bytes));
  putSorted(out, "assets", std::move(assets));

  // A pack is kept as one base64 text of its whole file and is not unfolded into JSON.
  putSorted(out, "packs",
            byteMembers(getBundledPacks(note), [&](const QString& name) { return getBundledPackData(note, name); }));

  putSorted(out, "palettes", namedItemMembers(getNamedPalettes(note)));
  putSorted(out, "styles", namedItemMembers(getNamedStyles(note)));
  putSorted(out, "components", namedItemMembers(getNamedComponents(note)));

  putSorted(out, "fonts", byteMembers(getFonts(note), [&](const QString& name) { return getFont(note, name); }));
  putSorted(out, "toolPresets", namedItemMembers(getNamedToolPresets(note)));
  putSorted(out, "toolbars", namedItemMembers(getNamedToolbars(note)));

  Members pages;
  // A stem for which no page comes back is left out.
  for (const QString& stem : note.getPages(true))
    if (const auto page = note.getPage(stem)) pages.emplace_back(stem, recordValue(*page));
  putSorted(out, "pages", std::move(pages));

  // Unlike the other binary members this is a data URI, which the reader takes apart with
  // parseDataUri.
  if (const auto thumbnail = note.getThumbnail())
    out.emplace_back(QStringLiteral("thumbnail"), makeBase64DataUri(*thumbnail, QStringLiteral("image/png")));
  if (const auto info = note.getInfo()) out.emplace_back(QStringLiteral("info"), recordValue(*info));
  return JsonObject(std::move(out));
}

std::shared_ptr<const ZipArchive> convertTextDataToArchive(const JsonObject& input) {
  // Everything below reads the migrated object, so it has to know one shape only.
  const JsonObject data = legacyNoteDataJsonMigrator(input);
  // The JSON members are stored as compact text without being turned into records first, so their
  // contents are not checked against the page, style or toolbar models in this step.
  const auto json = [](const QString&, const JsonValue& value) { return compactJson(value); };
  const auto base64 = [](const QString& name, const JsonValue& value) {
    return base64Bytes(value, name.toStdString());
  };
  const QString dotJson = QStringLiteral(".json");

  NoteData note;
  // A list here comes from old files, whose palettes are migrated elsewhere.
  note = putMembers(note, objectOrNothing(data, QStringLiteral("palettes")), QStringLiteral("QLET/palettes/"), dotJson,
                    "palette name", json);
  note = putMembers(note, objectMember(data, QStringLiteral("styles")), QStringLiteral("QLET/styles/"), dotJson,
                    "style name", json);
  note = putMembers(note, objectMember(data, QStringLiteral("components")), QStringLiteral("QLET/components/"), dotJson,
                    "component name", json);
  // Fonts get no suffix, because the member name is already the full file name.
  note = putMembers(note, objectMember(data, QStringLiteral("fonts")), QStringLiteral("QLET/fonts/"), QString(),
                    "font file name", base64);
  note = putMembers(note, objectMember(data, QStringLiteral("toolPresets")), QStringLiteral("QLET/tool-presets/"),
                    dotJson, "tool preset name", json);
  note = putMembers(note, objectMember(data, QStringLiteral("toolbars")), QStringLiteral("QLET/toolbars/"), dotJson,
                    "toolbar name", json);
  note = putMembers(note, objectMember(data, QStringLiteral("pages")), notePaths::pages, dotJson, "page stem", json);
  // As with palettes, a value that is not an object is passed over without an error.
  note = putMembers(note, objectOrNothing(data, QStringLiteral("packs")), QStringLiteral("QLET/packs/"),
                    QStringLiteral(".qlet"), "pack name", [&](const QString& name, const JsonValue& value) {
                      // Lifted to the current file version on the way in; a pack
                      // encrypted with its own password cannot be opened here and
                      // is kept as it was written.
                      QByteArray bytes = base64(name, value);
                      if (isZipEncrypted(bytes)) return bytes;
                      return noteDataMigrator(bytes).exportAsBytes();
                    });
  // These keys are full entry paths instead of bare names, so they go through checkAssetPath and
  // not through putMembers, which would check them as item names and add a folder.
  if (const auto assets = objectMember(data, QStringLiteral("assets"))) {
    for (const auto& [path, value] : *assets) {
      checkAssetPath(path);
      note = note.setAsset(path, base64(path, value));
    }
  }
  if (const auto thumbnail = member(data, QStringLiteral("thumbnail"))) {
    const QString& text = asString(*thumbnail, "thumbnail");
    // An empty string counts as no thumbnail; any other text must parse, or the conversion throws.
    if (!text.isEmpty()) {
      const auto uri = parseDataUri(text);
      if (!uri) throw JsonFormatError("The \"thumbnail\" is not a valid data URI");
      // Only the decoded data is stored; the media type named in the URI is not looked at.
      note = note.setThumbnail(uri->data);
    }
  }
  if (const auto info = objectMember(data, QStringLiteral("info")))
    note = note.setAsset(notePaths::info, json({}, *info));

  Members metadata;
  // Picks the metadata back out of the top level, where it lies among the collections. A member
  // that is neither a metadata key nor one of the names read above is dropped.
  for (const QString& key : metadataKeys())
    if (const JsonValue* value = data.find(key)) metadata.emplace_back(key, *value);
  // The members go through text so that the metadata is read by the record's own parser.
  const std::string metadataText = JsonValue(JsonObject::fromUniqueEntries(std::move(metadata))).toJsonText();
  note = note.setMetadata(FileMetadata::fromJsonText(metadataText));
  return note.exportArchive();
}

QByteArray exportAsTextBytes(const NoteData& note) {
  return QByteArray::fromStdString(indentedJsonText(convertDocumentToText(note)));
}

}  // namespace quillet
