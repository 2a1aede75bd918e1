#pragma once

#include <application/renderers/elements/table_hit_target.h>
#include <quillet_api/models/page/area.h>
#include <quillet_api/models/tool/tool.h>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quillet {

class RendererBase;

// The document itself as what the property panel shows.
struct DocumentSelectionItem {
  const void* editor = nullptr;
  bool operator==(const DocumentSelectionItem&) const = default;
};

// One thing the property panel can show: an element (by its renderer), a
// tool record, an area or the document.
using SelectionItem = std::variant<std::shared_ptr<RendererBase>, Tool, Area, DocumentSelectionItem>;

// What the property panel shows: one or more items of one kind, in order.
// Renderers and tools match by identity, areas by value. A selection of
// tables may name the part of the first table whose panel shows (set by the
// table tool); it stays while the items are replaced or added to.
class Selection {
 public:
  static Selection from(SelectionItem item) { return Selection({std::move(item)}); }
  static std::optional<Selection> fromList(std::vector<SelectionItem> items) {
    if (items.empty()) return std::nullopt;
    return Selection(std::move(items));
  }

  const std::vector<SelectionItem>& selected() const { return items_; }
  bool contains(const SelectionItem& item) const {
    for (const SelectionItem& own : items_)
      if (own == item) return true;
    return false;
  }
  // The items with this one appended when it is of the selection's kind,
  // else a selection of it alone.
  Selection insert(SelectionItem item) const {
    if (item.index() != items_.front().index()) return from(std::move(item));
    std::vector<SelectionItem> items = items_;
    items.push_back(std::move(item));
    return Selection(std::move(items), tableTarget_);
  }
  // None when the item was the only one.
  std::optional<Selection> remove(const SelectionItem& item) const {
    std::vector<SelectionItem> items;
    for (const SelectionItem& own : items_)
      if (!(own == item)) items.push_back(own);
    return withItems(std::move(items));
  }
  // These items in place of the selected ones, the table part kept; none
  // for no items.
  std::optional<Selection> withItems(std::vector<SelectionItem> items) const {
    if (items.empty()) return std::nullopt;
    return Selection(std::move(items), tableTarget_);
  }

  const std::optional<TableSelectionTarget>& tableTarget() const { return tableTarget_; }
  Selection withTableTarget(std::optional<TableSelectionTarget> target) const {
    return Selection(items_, std::move(target));
  }

 private:
  explicit Selection(std::vector<SelectionItem> items, std::optional<TableSelectionTarget> tableTarget = std::nullopt)
      : items_(std::move(items)), tableTarget_(std::move(tableTarget)) {}
  std::vector<SelectionItem> items_;
  std::optional<TableSelectionTarget> tableTarget_;
};

}  // namespace quillet
