#pragma once

// The property card: a header with the selection's icon, name and buttons
// (save preset, delete, help, pin, close) and below it the rows its panel
// builds. It follows the tool runtime's selection and pinned flag and is
// rebuilt only when one of them changes. It slides in from its side and
// fades in when something is selected, and out with its last content when
// the selection ends; its resize handle widens it.

#include <application/cubits/tool_selection.h>
#include <application/selections/selection_context.h>
#include <async_state/core/subscription.h>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

class QFrame;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace quillet {

class HandlerHost;
class SelectionPanel;
class ToolCubit;

class PropertyView : public QWidget {
 public:
  static constexpr int kInitialWidth = 500;
  static constexpr int kMinimumWidth = 480;
  static constexpr int kMaximumHeight = 500;
  static constexpr int kSlideMilliseconds = 200;

  PropertyView(ToolCubit& tools, HandlerHost& host, QWidget* parent = nullptr);
  ~PropertyView() override;

  // The panel shown; none without a selection.
  SelectionPanel* panel() const { return panel_.get(); }
  // Below 480 by 400 the card is compact: no pin button, no resize handle.
  static bool isCompact(QSize space) { return space.width() < 480 || space.height() < 400; }
  // Times the content was rebuilt.
  int rebuilds() const { return rebuilds_; }

  // The card's width; the handle's drags change it, it is not saved.
  int cardWidth() const { return cardWidth_; }
  // A drag of the resize handle by dx: leftwards widens, never below 480.
  void resizeBy(int dx);
  // 0 when shown, 1 when slid out; between while sliding.
  double hiddenAmount() const { return hidden_; }
  // Where the card stands while sliding: by how much it is moved sideways.
  int slideOffset() const;
  // The height the content asks for; the card's own height moves towards it
  // over 200 ms when the shown card changes.
  int targetHeight() const;
  bool isResizing() const;
  QFrame* frame() const { return frame_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }
  // What the document's panel needs of the editor; the shown panel is built again.
  void setDocumentPanelContext(std::shared_ptr<const DocumentPanelContext> document);

  // Saves the tool as a preset into a pack the user picks, asking before a
  // preset of the same name is replaced; the stored preset has no id.
  QCoro::Task<> saveToolPreset(Tool tool);
  // The preset's dialog while it is open, for tests and the caller's focus.
  QDialog* openPresetDialog() const { return presetDialog_.data(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void rebuild();
  void dropContent();
  void slideTo(double target);
  void slideEnded();
  void applySlide();
  void followHeight();
  QWidget* space() const;
  QWidget* buildHeader(QWidget* parent);
  QWidget* buildIcon(QWidget* parent, bool several);
  QWidget* buildHeaderName(QWidget* header);
  void addHeaderActions(QWidget* header, QHBoxLayout* row);
  void addHeaderCardButtons(QWidget* header, QHBoxLayout* row);
  QScrollArea* buildBody(QWidget* content);

  ToolCubit& tools_;
  HandlerHost& host_;
  SelectionContext context_;
  std::optional<std::vector<SelectionItem>> shownItems_;
  std::optional<TableSelectionTarget> shownTableTarget_;
  bool shownPinned_ = false;
  bool shownCompact_ = false;
  bool pending_ = false;
  int rebuilds_ = 0;
  int cardWidth_ = kInitialWidth;
  double hidden_ = 1;
  std::shared_ptr<SelectionPanel> panel_;
  // The kind of panel shown last (the plain panel's before any).
  std::type_index shownKind_ = typeid(void);
  QFrame* frame_ = nullptr;
  QHBoxLayout* frameRow_ = nullptr;
  QGraphicsOpacityEffect* fade_ = nullptr;
  QVariantAnimation* slide_ = nullptr;
  QVariantAnimation* sizing_ = nullptr;
  // The height the card has now, while sizing_ runs.
  int shownHeight_ = 0;
  QPointer<QWidget> content_;
  QPointer<QWidget> watchedSpace_;
  QPointer<QDialog> presetDialog_;
  Subscription subscription_;
};

}  // namespace quillet
