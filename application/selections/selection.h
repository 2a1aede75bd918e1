#pragma once

// The panel side of a selection: what the property card shows for the
// items the tool runtime holds (`Selection`, cubits/tool_selection.h). The
// tool runtime keeps the items and their order; a panel object is made for
// them on every rebuild of the card, its kind decided by the items (all of
// one element or tool kind: that kind's panel; mixed: the plain one).

#include <application/cubits/tool_selection.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <application/selections/selection_context.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QWidget;

namespace quillet {

class SelectionPanel {
 public:
  explicit SelectionPanel(Selection selection) : selection_(std::move(selection)) {}
  virtual ~SelectionPanel() = default;
  SelectionPanel(const SelectionPanel&) = delete;
  SelectionPanel& operator=(const SelectionPanel&) = delete;

  // The panel of that kind of items (see panel_registry.cpp).
  static std::unique_ptr<SelectionPanel> from(const Selection& selection);

  const std::vector<SelectionItem>& selected() const { return selection_.selected(); }
  std::size_t size() const { return selected().size(); }

  // The controls of the panel, top to bottom, made under the context's widget.
  virtual std::vector<QWidget*> buildProperties(SelectionContext& context) {
    (void)context;
    return {};
  }
  // Help page ids for the help button; empty: no button.
  virtual QStringList help() const { return {}; }
  virtual QString getLocalizedName(const SelectionContext& context) const = 0;
  virtual QString getLocalizedCaption(const SelectionContext& context) const {
    (void)context;
    return {};
  }
  virtual IconGlyph icon() const = 0;
  // Removes the items from the document.
  virtual void onDelete(SelectionContext& context) { (void)context; }
  virtual bool nameEditable() const { return false; }
  virtual bool deletable() const { return true; }
  virtual void setName(SelectionContext& context, const QString& name) { (void)context, (void)name; }
  // The text the name field shows for a name.
  virtual QString nameFormatter(const SelectionContext& context, const QString& name) const {
    (void)context;
    return name;
  }

 protected:
  // Edits write the new items in place, so a rebuilt control shows them
  // before the tool runtime hands over the rebuilt selection.
  void replaceItems(std::vector<SelectionItem> items);

 private:
  Selection selection_;
};

// Areas of the current page: the panel edits the first one's colour,
// position, size and initial flag (area_selection.cpp); deleting removes
// every selected area.
class AreaSelection : public SelectionPanel {
 public:
  using SelectionPanel::SelectionPanel;
  QString getLocalizedName(const SelectionContext& context) const override;
  IconGlyph icon() const override;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
  void onDelete(SelectionContext& context) override;

  std::vector<Area> areas() const;
  // Sends AreaChanged for the first area, named by its current name.
  void changeFirst(SelectionContext& context, const Area& changed, bool moveContents);
};

class DocumentSelection : public SelectionPanel {
 public:
  using SelectionPanel::SelectionPanel;
  QString getLocalizedName(const SelectionContext& context) const override;
  IconGlyph icon() const override;
  QStringList help() const override { return {QStringLiteral("utilities")}; }
  bool deletable() const override { return false; }
  // The document panel (document_selection.cpp).
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

}  // namespace quillet
