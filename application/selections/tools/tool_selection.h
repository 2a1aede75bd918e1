#pragma once

#include <application/selections/selection.h>
#include <quillet_api/models/tool/tool.h>

#include <functional>
#include <optional>
#include <vector>

namespace quillet {

// The selection of tools of the tool bar. Every edit of a tool panel maps
// each selected tool to a copy with one field replaced and hands the list
// to `update`, the one road by which tool edits reach the document.
class ToolSelection : public SelectionPanel {
 public:
  using SelectionPanel::SelectionPanel;

  std::vector<Tool> tools() const;
  // Every tool of the same kind as the first.
  bool allOfOneKind() const;

  // Sends one ToolsChanged with the list and makes it the selection's list;
  // nothing while the document is not being edited, and nothing when the
  // list equals the selected tools (no change, no event).
  void update(SelectionContext& context, std::vector<Tool> tools);
  // Every selected tool mapped by the edit, in order, through `update`.
  void updateEach(SelectionContext& context, const std::function<Tool(const Tool&)>& edit);

  void setName(SelectionContext& context, const QString& name) override;
  void onDelete(SelectionContext& context) override;
  bool nameEditable() const override { return true; }
  QString getLocalizedName(const SelectionContext& context) const override;
  QString getLocalizedCaption(const SelectionContext& context) const override;
  QString nameFormatter(const SelectionContext& context, const QString& name) const override;
  IconGlyph icon() const override;
  QStringList help() const override;
  // The runtime rows of the one selected tool's live handler.
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// The selected tools of one kind T, for the kinds' panels.
template <class T>
class ToolKindSelection : public ToolSelection {
 public:
  using ToolSelection::ToolSelection;

  std::vector<T> kindTools() const {
    std::vector<T> result;
    for (const Tool& tool : tools())
      if (const T* typed = tool.as<T>()) result.push_back(*typed);
    return result;
  }
  T first() const { return kindTools().front(); }
  // Every tool of the kind mapped by the edit, in order, through `update`.
  void updateKind(SelectionContext& context, const std::function<T(const T&)>& edit) {
    updateEach(context, [&edit](const Tool& tool) -> Tool {
      if (const T* typed = tool.as<T>()) return edit(*typed);
      return tool;
    });
  }
};

}  // namespace quillet
