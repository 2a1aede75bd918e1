#pragma once

#include <QString>

#include <span>
#include <string_view>

namespace quillet {

// One icon of the application's icon font: the code point of its light form
// (buttons that are off) and of its filled form (the selected tool, several
// items at once). The font has no light face, so the light form is an
// outlined glyph where the font has one and the same glyph otherwise.
struct IconGlyph {
  char32_t light = 0;
  char32_t filled = 0;

  char32_t codePoint(bool filledForm) const { return filledForm ? filled : light; }
  QString text(bool filledForm) const;
  bool operator==(const IconGlyph&) const = default;
};

// The one table of icons, by name ("tool.pen", "element.image",
// "importType.camera", "sync.conflict", ...). An unknown name gives the
// placeholder glyph, so a missing entry shows as a question mark, not as
// nothing.
IconGlyph iconGlyph(std::string_view name);
bool hasIconGlyph(std::string_view name);

struct IconTableEntry {
  std::string_view name;
  IconGlyph glyph;
};
// Every entry, for checks against the font.
std::span<const IconTableEntry> iconTable();

}  // namespace quillet
