#pragma once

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
// Renderers and tools match by identity, areas by value.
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
    return Selection(std::move(items));
  }
  // None when the item was the only one.
  std::optional<Selection> remove(const SelectionItem& item) const {
    std::vector<SelectionItem> items;
    for (const SelectionItem& own : items_)
      if (!(own == item)) items.push_back(own);
    return fromList(std::move(items));
  }

 private:
  explicit Selection(std::vector<SelectionItem> items) : items_(std::move(items)) {}
  std::vector<SelectionItem> items_;
};

}  // namespace quillet
