#pragma once

#include <application/renderers/elements/table_hit_target.h>
#include <application/selections/elements/element_selection.h>
#include <quillet_api/models/table/table_element.h>

#include <optional>
#include <vector>

namespace quillet {

// Tables. Without a table part (chosen with the select tool) the panel has
// the generic rows, then rows and columns, the default border and the fill
// of every selected table. With a part (opened by the table tool) it edits
// only that part of the first table: a cell range's sizes, colour and
// borders, a line's border or one segment's.
class TableElementSelection : public ElementSelection {
 public:
  explicit TableElementSelection(Selection selection);

  std::vector<TableElement> tables() const;
  // The part shown, fitted into the first table; none for whole tables.
  const std::optional<TableSelectionTarget>& target() const { return target_; }

  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
  QString getLocalizedName(const SelectionContext& context) const override;

 private:
  std::optional<TableSelectionTarget> target_;
};

}  // namespace quillet
