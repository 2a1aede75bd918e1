/*
 * Builds the table panel either for whole tables or for one part of the first table. The part is
 * fitted to the table when the panel is constructed, and its presence then decides which rows
 * appear and how many tables an edit reaches. The rows come from a panel description, and each
 * edit in it is a function from one table to its changed copy.
 */
#include <application/selections/elements/table_element_selection.h>

#include <application/handlers/table_panels.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/elements/table_renderer.h>
#include <application/selections/properties/panel_description_rows.h>

namespace quillet {

namespace {

std::optional<TableSelectionTarget> fittedTarget(const Selection& selection) {
  std::optional<TableSelectionTarget> target = selection.tableTarget();
  // An empty selection must end here, since front below needs an item.
  if (!target || selection.selected().empty()) return std::nullopt;
  const auto* renderer = std::get_if<std::shared_ptr<RendererBase>>(&selection.selected().front());
  const auto table = renderer && *renderer ? std::dynamic_pointer_cast<TableRenderer>(*renderer) : nullptr;
  if (!table) return std::nullopt;
  // A row or column the panel was opened on may have gone since (an undo,
  // a peer's change): the part is held to what the table has.
  const std::int64_t rows = table->rowCount(), columns = table->columnCount();
  target->target = clampTableTarget(target->target, rows, columns);
  // The far end of a range is clamped on its own. The get relies on a clamped cell still being a
  // cell; it throws on another kind of target.
  if (target->rangeEnd) target->rangeEnd = std::get<TableCellTarget>(clampTableTarget(*target->rangeEnd, rows, columns));
  return target;
}

}  // namespace

TableElementSelection::TableElementSelection(Selection selection)
    : ElementSelection(selection), target_(fittedTarget(selection)) {}

std::vector<TableElement> TableElementSelection::tables() const {
  std::vector<TableElement> result;
  for (const PadElement& element : elements())
    if (const TableElement* table = element.as<TableElement>()) result.push_back(*table);
  return result;
}

std::vector<QWidget*> TableElementSelection::buildProperties(SelectionContext& context) {
  const std::vector<TableElement> all = tables();
  // A selected item that yields no table makes the two counts differ, and the panel falls back to
  // the generic rows.
  if (all.empty() || all.size() != size()) return ElementSelection::buildProperties(context);
  std::vector<QWidget*> rows = target_ ? std::vector<QWidget*>() : ElementSelection::buildProperties(context);
  const bool whole = !target_;
  // Called by the rows later on, so this object and the context have to outlive them.
  auto apply = [this, &context, whole](const TableEdit& edit) {
    // Whole tables: every selected one; a part: the first table only.
    std::vector<PadElement> changed;
    for (const TableElement& table : tables()) {
      // The list is empty only for the first table. With three tables and a part, the first is
      // edited and the other two are passed on as they are; without a part all three are edited.
      changed.push_back(PadElement(changed.empty() || whole ? edit(table) : table));
    }
    updateElements(context, changed);
  };
  const auto panel = tableElementPanel(context.texts(), all.front(),
                                       target_ ? std::optional<TableHitTarget>(target_->target) : std::nullopt,
                                       target_ ? target_->rangeEnd : std::nullopt, apply);
  for (QWidget* row : panelDescriptionRows(context, QStringLiteral("tableRow"), panel->controls)) rows.push_back(row);
  return rows;
}

QString TableElementSelection::getLocalizedName(const SelectionContext& context) const { return context.texts().table(); }

}  // namespace quillet
