/*
 * Gives the pack dialogs their decisions as free functions without state of their own. One group
 * maps a section to its label, glyph and count; another filters, sorts and sizes the list of packs
 * or bundles it into a ZIP. The renames and the palette change take a pack by const reference and
 * return a new one, so nothing happens to the caller's pack until it stores the result.
 */
#include <application/dialogs/packs/pack_rules.h>

#include <application/i18n/app_localizations.h>
#include <application/services/zip_writer.h>
#include <quillet_api/converter/text_form.h>
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/pack/quillet_component.h>

#include <QSet>

#include <algorithm>

namespace quillet {

const std::array<PackSection, 8>& packSections() {
  // The size is part of the type, so a new section needs the 8 raised here and in the header as
  // well as a case in each switch below.
  static const std::array<PackSection, 8> all{PackSection::general,  PackSection::components, PackSection::styles,
                                              PackSection::palettes, PackSection::textures,   PackSection::fonts,
                                              PackSection::toolbars, PackSection::tools};
  return all;
}

QString packSectionLabel(PackSection section, const AppLocalizations& texts) {
  switch (section) {
    case PackSection::general: return texts.general();
    case PackSection::components: return texts.components();
    case PackSection::styles: return texts.styles();
    case PackSection::palettes: return texts.palettes();
    case PackSection::textures: return texts.textures();
    case PackSection::fonts: return texts.fonts();
    case PackSection::toolbars: return texts.toolbars();
    case PackSection::tools: return texts.tools();
  }
  // Reached only by a value outside the enum. Without a default case, a compiler that warns about
  // switches can point out a section that was forgotten.
  return {};
}

const char* packSectionGlyph(PackSection section) {
  switch (section) {
    case PackSection::general: return "pack.general";
    case PackSection::components: return "pack.components";
    case PackSection::styles: return "pack.styles";
    case PackSection::palettes: return "pack.palettes";
    case PackSection::textures: return "pack.textures";
    case PackSection::fonts: return "pack.fonts";
    case PackSection::toolbars: return "pack.toolbars";
    case PackSection::tools: return "pack.tools";
  }
  return "unknown";
}

int packSectionCount(PackSection section, const NoteData& pack) {
  switch (section) {
    case PackSection::general: return 0;
    case PackSection::components: return int(getComponents(pack).size());
    case PackSection::styles: return int(getStyles(pack).size());
    case PackSection::palettes: return int(getPalettes(pack).size());
    case PackSection::textures: return int(getTextures(pack).size());
    case PackSection::fonts: return int(getFonts(pack).size());
    case PackSection::toolbars: return int(getToolbars(pack).size());
    case PackSection::tools: return int(getToolPresets(pack).size());
  }
  return 0;
}

std::vector<QuilletFileSystem::PackEntry> shownPacks(const std::vector<QuilletFileSystem::PackEntry>& packs,
                                                     const QString& query) {
  // A query that is empty after trimming lets every pack through. " Ink " becomes "ink" and also
  // finds a pack by the author "Inka".
  const QString wanted = query.trimmed().toLower();
  struct Shown {
    QString sortKey;
    // Points into `packs`, which outlives this function, so sorting moves pointers and only the
    // packs that are shown get copied at the end.
    const QuilletFileSystem::PackEntry* entry;
  };
  std::vector<Shown> shown;
  for (const QuilletFileSystem::PackEntry& entry : packs) {
    const QString name = getPackDisplayName(entry.second, entry.first);
    const std::optional<FileMetadata> metadata = entry.second.getMetadata();
    const QString author = metadata ? metadata->author() : QString();
    const QString description = metadata ? metadata->description() : QString();
    if (!wanted.isEmpty() && !name.toLower().contains(wanted) && !author.toLower().contains(wanted) &&
        !description.toLower().contains(wanted))
      continue;
    shown.push_back({name.toLower(), &entry});
  }
  // Code-unit order, as the keys compare; equal names keep the store's order.
  std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
    // By code unit "z" (U+007A) comes before "ä" (U+00E4), whatever the user's language.
    return QStringView(a.sortKey).compare(QStringView(b.sortKey), Qt::CaseSensitive) < 0;
  });
  std::vector<QuilletFileSystem::PackEntry> result;
  result.reserve(shown.size());
  for (const Shown& s : shown) result.push_back(*s.entry);
  return result;
}

// n columns need 300n + 12(n - 1) = 312n - 12 pixels, hence the added 12 before dividing. 611
// gives 623 / 312 = 1, 612 gives 2 and 924 gives 3; the clamp keeps one column for narrower widths
// and three for wider ones.
int packGridColumns(int width) { return std::clamp((width + 12) / 312, 1, 3); }

// The test for no count comes first, as the count may be read only when there is one. Zero packs
// and one pack both give 560.
int packsDialogMaxWidth(std::optional<std::size_t> packCount) { return !packCount || *packCount >= 2 ? 880 : 560; }

QByteArray packsZip(const std::vector<QuilletFileSystem::PackEntry>& packs, bool textBased) {
  const QString extension = textBased ? QStringLiteral(".tqlet") : QStringLiteral(".qlet");
  ZipWriter zip;
  QSet<QString> used;
  for (const QuilletFileSystem::PackEntry& entry : packs) {
    // Only the last part of the key is used: "a/ink.qlet" becomes "ink".
    const QString base = withoutExtension(entry.first.section(u'/', -1));
    QString name = base + extension;
    // "a/ink.qlet" and "b/ink.qlet" become "ink.qlet" and "ink (1).qlet". Each candidate is tested
    // again, so a number that another pack's name already uses is skipped. arg() works on the
    // suffix alone, so a "%1" in a pack's name stays untouched.
    for (int n = 1; used.contains(name); ++n) name = base + QStringLiteral(" (%1)").arg(n) + extension;
    used.insert(name);
    zip.addFile(name, textBased ? exportAsTextBytes(entry.second) : entry.second.exportAsBytes());
  }
  return zip.finish();
}

QString withoutExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // The position is -1 without a dot and 0 for a leading one; both keep the whole name. "a.b.svg"
  // becomes "a.b".
  return dot > 0 ? fileName.left(dot) : fileName;
}

// For "grid.svg", typing "dots" gives "dots.svg", "dots.SVG" stays, and "dots.png" becomes
// "dots.png.svg". An old name without an extension leaves the typed name as it is.
QString textureRenameTarget(const QString& oldName, const QString& typed) {
  const qsizetype dot = oldName.lastIndexOf(u'.');
  if (dot <= 0) return typed;
  const QString extension = oldName.mid(dot);
  if (typed.endsWith(extension, Qt::CaseInsensitive)) return typed;
  return typed + extension;
}

// Does not look whether `to` is taken, and neither does renameTexture(); PackItemsView::rename()
// has the name dialog check that first.
std::optional<NoteData> renameComponent(const NoteData& pack, const QString& from, const QString& to) {
  if (from == to) return std::nullopt;
  const std::optional<QuilletComponent> component = getComponent(pack, from);
  if (!component) return std::nullopt;
  // Works because the component was read before it is removed.
  return setComponent(removeComponent(pack, from), to, *component);
}

std::optional<NoteData> renameTexture(const NoteData& pack, const QString& from, const QString& to) {
  if (from == to) return std::nullopt;
  const std::optional<QByteArray> bytes = getTexture(pack, from);
  if (!bytes) return std::nullopt;
  return setTexture(removeTexture(pack, from), to, *bytes);
}

PaletteEdit applyPaletteChange(const NoteData& pack, const QString& name, const ColorPalette& palette,
                               const std::optional<QString>& newName, const NameValidatorMessages& messages) {
  PaletteEdit edit{pack, name, std::nullopt};
  if (newName && *newName != name) {
    QStringList taken = getPalettes(pack);
    // The palette's own name does not count as taken by another.
    taken.removeAll(name);
    edit.refused = defaultFileNameValidator(messages, taken)(name)(*newName);
    if (!edit.refused) {
      edit.pack = removePalette(edit.pack, name);
      edit.name = *newName;
    }
  }
  // Runs after a refused rename too, so the colours are not lost: if "Warm" should become "Cold"
  // and "Cold" is taken, the new colours are stored under "Warm" and `refused` carries the reason.
  edit.pack = setPalette(edit.pack, edit.name, palette);
  return edit;
}

}  // namespace quillet
