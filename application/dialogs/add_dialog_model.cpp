/*
 * Turns the loaded presets, the favourites, a search text and a pack filter into the ordered
 * sections of a catalogue, without touching any widget. Sections hold indexes into the caller's
 * preset vector instead of copies, so they are valid only while that vector keeps its order. The
 * other functions give a preset's tile texts and prepare the copy that is put to use.
 */
#include <application/dialogs/add_dialog_model.h>

#include <application/models/default_tool_colors.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <record_kit/core/unique_id.h>

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace quillet {

std::vector<ImportType> addDialogImportKinds() {
  std::vector<ImportType> kinds;
  for (const ImportType type : {ImportType::file, ImportType::oneNote, ImportType::camera})
    if (isImportTypeAvailable(type)) kinds.push_back(type);
  return kinds;
}

bool isFavorite(const List<PackAssetLocation>& favorites, const PackAssetLocation& location) {
  for (const PackAssetLocation& favorite : favorites)
    if (favorite.namespace_() == location.namespace_() && favorite.key() == location.key()) return true;
  return false;
}

namespace {

// A search of several words finds a tool whose texts hold each of them,
// each in any: "rectangle shape" is the shape tool captioned "Rectangle".
bool matches(const AddPreset& preset, const QString& q, const QObject* context) {
  if (q.isEmpty()) return true;
  QStringList texts;
  for (const QString& text : {preset.location.key(), toolDisplayName(preset.tool, context),
                              toolLocalizedName(preset.tool, context), toolLocalizedCaption(preset.tool, context)})
    texts << text.toLower();
  auto found = [&](const QString& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(part); });
  };
  // The whole query is tried first, so a phrase within one text matches with its spaces. The
  // caller has trimmed and lowercased it, so a single word that fails here needs no second try.
  if (found(q)) return true;
  const QStringList words = q.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return words.size() > 1 && std::all_of(words.begin(), words.end(), found);
}

}  // namespace

// A favourite is listed twice, first in the section without a category and then in its own. With
// preset 0 normal and preset 1 surface and a favourite, the result is favourites [1], normal [0],
// surface [1]. Sections left empty are dropped.
std::vector<AddSection> addDialogSections(const std::vector<AddPreset>& presets,
                                          const List<PackAssetLocation>& favorites, const QString& search,
                                          const std::optional<QString>& packFilter, const QObject* context) {
  const QString q = search.trimmed().toLower();
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (packFilter && presets[i].location.namespace_() != *packFilter) continue;
    if (matches(presets[i], q, context)) kept.push_back(i);
  }
  std::vector<AddSection> sections;
  AddSection favored;
  for (const std::size_t i : kept)
    if (isFavorite(favorites, presets[i].location)) favored.presets.push_back(i);
  if (!favored.presets.empty()) sections.push_back(std::move(favored));
  for (const ToolCategory category :
       {ToolCategory::import, ToolCategory::normal, ToolCategory::surface, ToolCategory::action, ToolCategory::view}) {
    AddSection section{category, {}, {}};
    // The import kinds offered here belong to no pack, so a pack filter hides them. Their names
    // are matched against the query as a whole, not word by word; an empty query matches each of
    // them.
    if (category == ToolCategory::import && !packFilter) {
      for (const ImportType type : addDialogImportKinds())
        if (localizedName(type, context).toLower().contains(q)) section.imports.push_back(type);
    }
    for (const std::size_t i : kept)
      if (presets[i].tool.category() == category) section.presets.push_back(i);
    if (!section.imports.empty() || !section.presets.empty()) sections.push_back(std::move(section));
  }
  return sections;
}

Tool toolToAdd(const Tool& preset, SRGBColor background) {
  const Tool withId = preset.id() ? preset : preset.withId(createUniqueId());
  return updateToolDefaultColor(withId, background);
}

// An unnamed core preset takes its tool's display name. Other presets show their key, even when
// the tool has a name.
QString presetTitle(const AddPreset& preset, const QObject* context) {
  if (preset.core && preset.tool.name().isEmpty()) return toolDisplayName(preset.tool, context);
  return preset.location.key();
}

// The tool's name is left out where the title already tells it. Key "Red", name "Pen" and caption
// "Thin" give "Pen - Thin".
QString presetSubtitle(const AddPreset& preset, const QObject* context) {
  QStringList parts;
  const QString name = toolLocalizedName(preset.tool, context);
  const bool plainCore = preset.core && preset.tool.name().isEmpty();
  if (!plainCore && name != presetTitle(preset, context)) parts << name;
  const QString caption = toolLocalizedCaption(preset.tool, context);
  if (!caption.isEmpty()) parts << caption;
  return parts.join(QStringLiteral(" - "));
}

}  // namespace quillet
