/*
 * Reads, lists, stores and removes the fonts and textures kept in a document, each call reduced to
 * a folder prefix plus a file name. Reads and lists go through the shared pack lookup, which also
 * covers the parent document, while changes go to the given document and return the result.
 */
#include <quillet_api/helpers/fonts_textures.h>

#include <quillet_api/helpers/pack_lookup.h>

namespace quillet {

namespace {

// The closing "/" is needed because file names are appended directly.
const QString fontsFolder = QStringLiteral("QLET/fonts/");
const QString texturesFolder = QStringLiteral("QLET/textures/");

NoteData setFile(const NoteData& note, const QString& folder, const QString& fileName, QByteArray bytes,
                 const char* what) {
  // Checked before the path is built, so a name with "/" throws and nothing is stored.
  checkItemName(fileName, what);
  return note.setAsset(folder + fileName, std::move(bytes));
}

}  // namespace

QStringList getFonts(const NoteData& note) { return getPackAssets(note, fontsFolder, false); }
QStringList getTextures(const NoteData& note) { return getPackAssets(note, texturesFolder, false); }

std::optional<QByteArray> getFont(const NoteData& note, const QString& fileName) {
  return getInheritedAsset(note, fontsFolder + fileName);
}
std::optional<QByteArray> getTexture(const NoteData& note, const QString& fileName) {
  return getInheritedAsset(note, texturesFolder + fileName);
}

NoteData setFont(const NoteData& note, const QString& fileName, QByteArray bytes) {
  return setFile(note, fontsFolder, fileName, std::move(bytes), "font file name");
}
NoteData setTexture(const NoteData& note, const QString& fileName, QByteArray bytes) {
  return setFile(note, texturesFolder, fileName, std::move(bytes), "texture file name");
}

NoteData removeFont(const NoteData& note, const QString& fileName) { return note.removeAsset(fontsFolder + fileName); }
NoteData removeTexture(const NoteData& note, const QString& fileName) {
  return note.removeAsset(texturesFolder + fileName);
}

}  // namespace quillet
