#pragma once

// The rules of the pack dialogs that need no widget: the editor's sections
// and their counts, the manager's search, grid and width, the names items
// may take and the renames that keep them valid, the palette picker's edits
// seen from the pack editor, and the ZIP of every pack of a store.

// moc cannot parse the C++20 concepts of the file system's headers.
#ifndef Q_MOC_RUN
#include <application/services/quillet_file_system.h>
#endif
#include <quillet_api/models/pack/color_palette.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace quillet {

class AppLocalizations;

// The sections of the pack editor, in the order of its navigation.
enum class PackSection { general, components, styles, palettes, textures, fonts, toolbars, tools };
const std::array<PackSection, 8>& packSections();
QString packSectionLabel(PackSection section, const AppLocalizations& texts);
// The glyph name of the section's icon.
const char* packSectionGlyph(PackSection section);
// The names of the section's kind, inherited ones included; 0 for general.
int packSectionCount(PackSection section, const NoteData& pack);

// The packs the manager shows for the search text: readable ones whose
// display name, author or description holds the text (trimmed, any case),
// sorted by display name (lower-cased, by code unit).
std::vector<QuilletFileSystem::PackEntry> shownPacks(const std::vector<QuilletFileSystem::PackEntry>& packs,
                                                     const QString& query);
// Columns of the manager's grid for the width: cells of 300 with gaps of
// 12, between one and three.
int packGridColumns(int width);
// The manager's widest form: 880 while loading (none) or for two packs or
// more, else 560.
int packsDialogMaxWidth(std::optional<std::size_t> packCount);

// One ZIP entry per pack, named after its key without extension and
// ".qlet" (its archive) or, text based, ".tqlet" (its text form); names
// that meet are told apart with " (1)", " (2)", ...
QByteArray packsZip(const std::vector<QuilletFileSystem::PackEntry>& packs, bool textBased);

// A texture keeps its kind through a rename: the typed name gets the old
// name's extension unless it already ends with it (in any case).
QString textureRenameTarget(const QString& oldName, const QString& typed);
// The name without its last extension ("grid" for "grid.svg"; ".ttf" stays).
QString withoutExtension(const QString& fileName);

// The pack with the component or texture moved to the new name, none when
// there is nothing to rename (no such item, the same name).
std::optional<NoteData> renameComponent(const NoteData& pack, const QString& from, const QString& to);
std::optional<NoteData> renameTexture(const NoteData& pack, const QString& from, const QString& to);

// Item names are checked with defaultFileNameValidator over the section's
// other names: empty, a name a file cannot have ("/", "..") and a taken one
// are refused.

// A change the palette picker reported for one palette of the edited pack,
// applied to the pack as it is now and to the name the palette has now, so
// that a rename followed by a colour edit keeps the new name.
struct PaletteEdit {
  NoteData pack;
  // The palette's name after the change.
  QString name;
  // Why a new name was not taken (the palette stays under `name`).
  std::optional<QString> refused;
};
PaletteEdit applyPaletteChange(const NoteData& pack, const QString& name, const ColorPalette& palette,
                               const std::optional<QString>& newName, const NameValidatorMessages& messages);

}  // namespace quillet
