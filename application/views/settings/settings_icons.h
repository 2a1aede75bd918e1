#pragma once

#include <material_vireo/settings/settings_vireo_node.h>

namespace quillet {

// The line glyphs of the settings pages, drawn in the kit's style.
enum class SettingsGlyph {
  general,
  data,
  behaviors,
  persistence,
  inputs,
  mouse,
  touch,
  keyboard,
  stylus,
  personalization,
  view,
  connections,
  experiments,
  logs
};

// The icon of a page, drawn in its context's on-surface colour.
SettingsVireoIcon settingsIcon(SettingsGlyph glyph);

}  // namespace quillet
