/*
 * Keeps whole packs as archives nested in a document, with reading, writing and removing all
 * deriving the entry path from the name in the same way. The document passed in is const, so a
 * change exists only in the returned NoteData, which the caller must keep.
 */
#include <quillet_api/helpers/stored_packs.h>

#include <quillet_api/helpers/pack_lookup.h>

#include <tov_file_system_api/archive/entry_name.h>

namespace quillet {

namespace {

const QString packsFolder = QStringLiteral("QLET/packs/");

QString packPath(const QString& name) { return packsFolder + name + QStringLiteral(".qlet"); }

}  // namespace

QStringList getBundledPacks(const NoteData& note) {
  QStringList names;
  for (const QString& name : note.getAssets(packsFolder, true))
    if (isValidItemName(name)) names.push_back(name);
  return names;
}

std::optional<QByteArray> getBundledPackData(const NoteData& note, const QString& name) {
  return note.getAsset(packPath(name));
}

NoteData setBundledPack(const NoteData& note, const NoteData& pack, const std::optional<QString>& name) {
  // Only an absent name falls back to the metadata name; a given but empty one does not.
  const std::optional<QString> packName = name ? name : pack.name();
  if (!packName) throw InvalidEntryNameError("A stored pack needs a name: the pack has no metadata");
  // Runs after the fallback, so a name from the pack's metadata is checked just like a given one.
  checkItemName(*packName, "pack name");
  return note.setAsset(packPath(*packName), pack.exportAsBytes());
}

NoteData removeBundledPack(const NoteData& note, const QString& name) { return note.removeAsset(packPath(name)); }

}  // namespace quillet
