#pragma once

// What the add dialog lists: the import kinds it offers, the tool presets of
// the packs, and the favourites among them, narrowed by a search and a pack
// filter and grouped into sections. Pure but for the localized names.

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/pack/pack_asset_location.h>
#include <quillet_api/models/tool/tool.h>
#include <quillet_api/models/tool/placing_tools.h>
#include <record_kit/color/srgb_color.h>
#include <record_kit/core/list.h>

#include <QString>

#include <optional>
#include <vector>

class QObject;

namespace quillet {

struct AddPreset {
  PackAssetLocation location;
  Tool tool;
  // From the core pack (the first one), which falls back on the built-in pack.
  bool core = false;
};

struct AddSection {
  // None: the favourites.
  std::optional<ToolCategory> category;
  std::vector<ImportType> imports;
  // Indexes into the presets.
  std::vector<std::size_t> presets;
};

// The import kinds the dialog offers itself; the others come as presets.
std::vector<ImportType> addDialogImportKinds();

std::vector<AddSection> addDialogSections(const std::vector<AddPreset>& presets,
                                          const List<PackAssetLocation>& favorites, const QString& search,
                                          const std::optional<QString>& packFilter, const QObject* context);

// Whether the location is among the favourites (same namespace and key).
bool isFavorite(const List<PackAssetLocation>& favorites, const PackAssetLocation& location);

// The copy that goes onto the tool bar: its id (a new one when it has
// none), and its opaque black turned into the default colour of the page.
Tool toolToAdd(const Tool& preset, SRGBColor background);

// The tile's title and subtitle.
QString presetTitle(const AddPreset& preset, const QObject* context);
QString presetSubtitle(const AddPreset& preset, const QObject* context);

}  // namespace quillet
