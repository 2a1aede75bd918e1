/*
 * Resolves item names and entry bytes along a document's chain of parents. Both lookups recurse
 * through parentDocument() until a document has none, but in opposite directions: names are
 * gathered from the topmost parent down, while bytes come from the nearest document that has the
 * entry.
 */
#include <quillet_api/helpers/pack_lookup.h>

#include <tov_file_system_api/archive/entry_name.h>

#include <QSet>

#include <string>

namespace quillet {

bool isValidItemName(QStringView name) { return isSafeEntryNamePart(name) && name != u"." && name != u".."; }

void checkItemName(QStringView name, const char* what) {
  checkEntryNamePart(name, what);
  if (!isValidItemName(name))
    throw InvalidEntryNameError(std::string("Invalid ") + what + " \"" + name.toString().toStdString() +
                                "\": it must not be \".\" or \"..\"");
}

QStringList getPackAssets(const NoteData& note, const QString& folder, bool cutExtension) {
  QStringList names;
  if (const NoteData* parent = note.parentDocument()) names = getPackAssets(*parent, folder, cutExtension);
  // Seeded with the parent's names, so a parent listing a, b and own names b, c give a, b, c.
  QSet<QString> seen(names.begin(), names.end());
  for (const QString& name : note.getAssets(folder, cutExtension)) {
    if (!isValidItemName(name) || seen.contains(name)) continue;
    seen.insert(name);
    names.push_back(name);
  }
  return names;
}

std::optional<QByteArray> getInheritedAsset(const NoteData& note, const QString& path) {
  if (auto bytes = note.getAsset(path)) return bytes;
  if (const NoteData* parent = note.parentDocument()) return getInheritedAsset(*parent, path);
  return std::nullopt;
}

}  // namespace quillet
