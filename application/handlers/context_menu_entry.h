#pragma once

// The entries a handler hands to the editor's context menu: plain items and
// groups of items shown as a submenu. Icons are code points of the icon font.
// They carry no widgets, so handlers stay free of the toolkit; the canvas
// turns them into the shell's context menu entries.

#include <QString>

#include <functional>
#include <variant>
#include <vector>

namespace quillet {

struct ContextMenuItem {
  QString label;
  char32_t icon = 0;
  std::function<void()> action;
};

struct ContextMenuGroup {
  QString label;
  char32_t icon = 0;
  std::vector<ContextMenuItem> items;
};

using CanvasMenuEntry = std::variant<ContextMenuItem, ContextMenuGroup>;
using ContextMenuEntries = std::vector<CanvasMenuEntry>;

}  // namespace quillet
