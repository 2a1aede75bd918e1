/*
 * Stores and looks up five families of named items in a document: components, styles, palettes,
 * tool presets and toolbars. The public functions are thin wrappers that pick a type; shared
 * templates do the work, taking folder and wording from Family. A read weighs the document's own
 * entry against what its chain of parents holds, a list takes its names from the pack lookup, and
 * a change writes or removes one JSON entry and returns the new document. Tools differ from the
 * rest in that the parent's item can win.
 */
#include <quillet_api/helpers/pack_items.h>

#include <quillet_api/helpers/pack_lookup.h>
#include <quillet_api/models/document/entry_read.h>
#include <quillet_api/models/pack/color_palette.h>
#include <quillet_api/models/pack/quillet_component.h>
#include <quillet_api/models/pack/toolbar.h>
#include <quillet_api/models/text/text_style_sheet.h>
#include <quillet_api/models/tool/tool.h>

#include <record_kit/core/errors.h>

#include <type_traits>

namespace quillet {

namespace {

// The one table that tells the families apart; everything else is shared.
template <class T>
struct Family;
// The general template has no body, so using a type without a specialization fails to compile. The
// folder must end in "/" because names are appended directly.
template <>
struct Family<QuilletComponent> {
  static constexpr const char16_t* folder = u"QLET/components/";
  static constexpr const char* what = "component name";
  static constexpr const char* kind = "component";
};
template <>
struct Family<TextStyleSheet> {
  static constexpr const char16_t* folder = u"QLET/styles/";
  static constexpr const char* what = "style name";
  static constexpr const char* kind = "style";
};
template <>
struct Family<ColorPalette> {
  static constexpr const char16_t* folder = u"QLET/palettes/";
  static constexpr const char* what = "palette name";
  static constexpr const char* kind = "palette";
};
template <>
struct Family<Tool> {
  static constexpr const char16_t* folder = u"QLET/tool-presets/";
  static constexpr const char* what = "tool preset name";
  static constexpr const char* kind = "tool preset";
};
template <>
struct Family<Toolbar> {
  static constexpr const char16_t* folder = u"QLET/toolbars/";
  static constexpr const char* what = "toolbar name";
  static constexpr const char* kind = "toolbar";
};

template <class T>
QString folderOf() {
  return QString::fromUtf16(Family<T>::folder);
}

// The style "Title" lives at "QLET/styles/Title.json". Reading, writing and removing all build the
// path here, so they agree on the entry.
template <class T>
QString itemPath(const QString& name) {
  return folderOf<T>() + name + QStringLiteral(".json");
}

// The document's own item; none when it is absent or cannot be read.
template <class T>
std::optional<T> ownItem(const NoteData& note, const QString& name) {
  try {
    // The entry is read within the load budget; the record's errors name the item.
    EntryRead entry(note, itemPath<T>(name), Family<T>::kind);
    if (!entry.bytes()) return std::nullopt;
    return readEntryRecord<T>(*entry.bytes(), Family<T>::what, entry.reserve());
  } catch (const JsonReadError&) {
    // An unreadable item counts as absent here, so getItem can fall back to the parent's.
    // Exceptions of other types pass through to the caller.
    return std::nullopt;
  }
}

template <class T>
std::optional<T> getItem(const NoteData& note, const QString& name) {
  const NoteData* parent = note.parentDocument();
  if constexpr (std::is_same_v<T, Tool>) {
    // The parent's preset decides which tool kind the name stands for.
    auto inherited = parent ? getItem<Tool>(*parent, name) : std::nullopt;
    auto own = ownItem<Tool>(note, name);
    // Take one name with kind A in the grandparent and kind B in the parent and here: the parent's
    // call already returns A, so this B is passed over too. Without an inherited preset the own
    // one stands, whatever its kind.
    if (own && (!inherited || own->sameKind(*inherited))) return own;
    return inherited;
  } else {
    if (auto own = ownItem<T>(note, name)) return own;
    return parent ? getItem<T>(*parent, name) : std::nullopt;
  }
}

// The names have to come back without ".json", since getNamed hands them to getItem and itemPath
// appends it.
template <class T>
QStringList getNames(const NoteData& note) {
  return getPackAssets(note, folderOf<T>(), true);
}

template <class T>
std::vector<NamedItem<T>> getNamed(const NoteData& note) {
  std::vector<NamedItem<T>> items;
  // A listed name whose item cannot be read is left out, so this list can be shorter than that of
  // getNames.
  for (const QString& name : getNames<T>(note))
    if (auto item = getItem<T>(note, name)) items.emplace_back(name, std::move(*item));
  return items;
}

template <class T>
NoteData setItem(const NoteData& note, const QString& name, const T& item) {
  // Checked before writing, so a name that would change the folder throws and no new document is
  // made.
  checkItemName(name, Family<T>::what);
  return note.setAsset(itemPath<T>(name), entryBytes(item));
}

// The removal is asked of this document alone; a later getItem falls back to a parent's item of
// that name.
template <class T>
NoteData removeItem(const NoteData& note, const QString& name) {
  return note.removeAsset(itemPath<T>(name));
}

}  // namespace

// clang-format off
std::optional<QuilletComponent> getComponent(const NoteData& note, const QString& name) { return getItem<QuilletComponent>(note, name); }
QStringList getComponents(const NoteData& note) { return getNames<QuilletComponent>(note); }
std::vector<NamedItem<QuilletComponent>> getNamedComponents(const NoteData& note) { return getNamed<QuilletComponent>(note); }
NoteData setComponent(const NoteData& note, const QString& name, const QuilletComponent& component) { return setItem(note, name, component); }
NoteData removeComponent(const NoteData& note, const QString& name) { return removeItem<QuilletComponent>(note, name); }

std::optional<TextStyleSheet> getStyle(const NoteData& note, const QString& name) { return getItem<TextStyleSheet>(note, name); }
QStringList getStyles(const NoteData& note) { return getNames<TextStyleSheet>(note); }
std::vector<NamedItem<TextStyleSheet>> getNamedStyles(const NoteData& note) { return getNamed<TextStyleSheet>(note); }
NoteData setStyle(const NoteData& note, const QString& name, const TextStyleSheet& style) { return setItem(note, name, style); }
NoteData removeStyle(const NoteData& note, const QString& name) { return removeItem<TextStyleSheet>(note, name); }

std::optional<ColorPalette> getPalette(const NoteData& note, const QString& name) { return getItem<ColorPalette>(note, name); }
QStringList getPalettes(const NoteData& note) { return getNames<ColorPalette>(note); }
std::vector<NamedItem<ColorPalette>> getNamedPalettes(const NoteData& note) { return getNamed<ColorPalette>(note); }
NoteData setPalette(const NoteData& note, const QString& name, const ColorPalette& palette) { return setItem(note, name, palette); }
NoteData removePalette(const NoteData& note, const QString& name) { return removeItem<ColorPalette>(note, name); }

std::optional<Tool> getToolPreset(const NoteData& note, const QString& name) { return getItem<Tool>(note, name); }
QStringList getToolPresets(const NoteData& note) { return getNames<Tool>(note); }
std::vector<NamedItem<Tool>> getNamedToolPresets(const NoteData& note) { return getNamed<Tool>(note); }
// When the parent has a preset of another kind under this name, the new one is stored but
// getToolPreset goes on returning the parent's.
NoteData setToolPreset(const NoteData& note, const QString& name, const Tool& tool) { return setItem(note, name, tool); }
NoteData removeToolPreset(const NoteData& note, const QString& name) { return removeItem<Tool>(note, name); }

std::optional<Toolbar> getToolbar(const NoteData& note, const QString& name) { return getItem<Toolbar>(note, name); }
QStringList getToolbars(const NoteData& note) { return getNames<Toolbar>(note); }
std::vector<NamedItem<Toolbar>> getNamedToolbars(const NoteData& note) { return getNamed<Toolbar>(note); }
NoteData setToolbar(const NoteData& note, const QString& name, const Toolbar& toolbar) { return setItem(note, name, toolbar); }
NoteData removeToolbar(const NoteData& note, const QString& name) { return removeItem<Toolbar>(note, name); }
// clang-format on

}  // namespace quillet
