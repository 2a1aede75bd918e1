/*
 * Implements the item replacement shared by the panels and the names and icons of the area and
 * document panels.
 */
#include <application/selections/selection.h>

#include <application/i18n/app_localizations.h>

namespace quillet {

// If the list makes no selection, the panel keeps the one it had.
void SelectionPanel::replaceItems(std::vector<SelectionItem> items) {
  if (std::optional<Selection> next = Selection::fromList(std::move(items))) selection_ = std::move(*next);
}

QString AreaSelection::getLocalizedName(const SelectionContext& context) const { return context.texts().area(); }
IconGlyph AreaSelection::icon() const { return iconGlyph("selection.area"); }

QString DocumentSelection::getLocalizedName(const SelectionContext& context) const {
  return context.texts().document();
}
IconGlyph DocumentSelection::icon() const { return iconGlyph("selection.document"); }

}  // namespace quillet
