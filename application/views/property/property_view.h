#pragma once

// The property card's content: a header with the selection's icon, name
// and buttons (delete, help, pin, close) and below it the rows its panel
// builds. It follows the tool runtime's selection and pinned flag and is
// rebuilt only when one of them changes.

#include <application/cubits/tool_selection.h>
#include <application/selections/selection_context.h>
#include <async_state/core/subscription.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class HandlerHost;
class SelectionPanel;
class ToolCubit;

class PropertyView : public QWidget {
 public:
  PropertyView(ToolCubit& tools, HandlerHost& host, QWidget* parent = nullptr);
  ~PropertyView() override;

  // The panel shown; none without a selection.
  SelectionPanel* panel() const { return panel_.get(); }
  // Below 480 by 400 the card is compact: no pin button.
  static bool isCompact(QSize space) { return space.width() < 480 || space.height() < 400; }
  // Times the content was rebuilt.
  int rebuilds() const { return rebuilds_; }

  QSize sizeHint() const override;
  // What the document's panel needs of the editor; the shown panel is built again.
  void setDocumentPanelContext(std::shared_ptr<const DocumentPanelContext> document);

 private:
  void follow();
  void rebuild();
  QWidget* buildHeader(QWidget* parent);

  ToolCubit& tools_;
  HandlerHost& host_;
  SelectionContext context_;
  std::optional<std::vector<SelectionItem>> shownItems_;
  std::optional<TableSelectionTarget> shownTableTarget_;
  bool shownPinned_ = false;
  bool pending_ = false;
  int rebuilds_ = 0;
  std::shared_ptr<SelectionPanel> panel_;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> content_;
  Subscription subscription_;
};

}  // namespace quillet
