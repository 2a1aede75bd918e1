#pragma once

// The editor's tool bar: the document's tools in a scrolling grid, an add
// button, the document button, the lock menu and, in full screen, the main
// menu. Buttons are kept by tool id and reused across rebuilds; a document
// change only updates what changed.

#include <application/cubits/settings/input_configuration.h>
#include <application/views/chrome/tool_icon_cache.h>
#include <application/views/chrome/toolbar_metrics.h>
#include <async_state/core/subscription.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <quillet_api/models/tool/tool.h>

#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QBoxLayout;
class QGridLayout;
class QMenu;
class QScrollArea;
class QToolButton;

namespace quillet {

class DocumentBloc;
class EditorViewCubit;
class SettingsCubit;
class ToolCubit;
class ToolSlotButton;

// What the bar asks of the editor around it.
class EditToolbarHost {
 public:
  virtual ~EditToolbarHost() = default;
  // The tool at the slot becomes current, toggles, or runs its action.
  virtual void changeTool(int index) = 0;
  virtual void openAddDialog() = 0;
  // The window or the embedding is in full screen: the main menu ends the bar.
  virtual bool fullScreen() const { return false; }
  // The main menu's button, made when the bar shows it.
  virtual QWidget* createMainMenu(QWidget* parent, bool floating) {
    (void)parent;
    (void)floating;
    return nullptr;
  }
  // False in an embedding that may not edit: the bar stays empty.
  virtual bool editable() const { return true; }
  // The document's own entry of the property panel.
  virtual const void* editorIdentity() const { return this; }
};

class EditToolbar : public QWidget {
 public:
  struct Options {
    // Narrow windows: always horizontal, the caret points up.
    bool compact = false;
    Qt::Orientation direction = Qt::Horizontal;
    bool floating = false;
  };
  // The holders and the host outlive the bar.
  struct Sources {
    DocumentBloc& bloc;
    ToolCubit& tools;
    EditToolbarHost& host;
    // None: the default sizes, one row, no bound slots.
    SettingsCubit* settings = nullptr;
    // None: no lock menu.
    EditorViewCubit* view = nullptr;
  };

  EditToolbar(Sources sources, Options options, QWidget* parent = nullptr);
  ~EditToolbar() override;

  Qt::Orientation direction() const { return options_.compact ? Qt::Horizontal : options_.direction; }
  const ToolbarMetrics& metrics() const { return metrics_; }
  // Rebuilds from the current states; the bar calls it on each change it follows,
  // the host after its own full-screen or editable state changed.
  void rebuild();

  // The parts, for the page's layout and for inspection.
  int toolCount() const { return int(shown_.size()); }
  ToolSlotButton* toolButton(int index) const;
  ToolSlotButton* temporaryButton() const { return temporary_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* documentButton() const { return document_; }
  QToolButton* lockButton() const { return lock_; }
  QWidget* mainMenu() const { return mainMenu_; }
  bool isPlaceholder() const { return placeholder_; }
  // How long a press is held before it drags or counts as a long press.
  void setHoldDelay(int ms);
  QScrollArea* toolScroll() const { return scroll_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ToolsSnapshot;
  void followSources();
  void updateSlot(ToolSlotButton* button, const Tool& tool, int index, bool current, bool toggled, bool highlighted,
                  bool outlined);
  void updateTemporary(const std::optional<Tool>& tool, bool highlighted);
  void updateTrailing();
  void placeCell(QWidget* cell, int index);
  int cellAt(QPoint global) const;
  void tapTool(ToolSlotButton* button, Qt::KeyboardModifiers modifiers);
  void dropTool(ToolSlotButton* button, QPoint global);
  std::optional<Tool> toolAt(int index) const;
  bool holdsTool(const Tool& tool) const;
  QString labelOf(const Tool& tool) const;
  void buildLockMenu();
  ToolSlotButton* makeSlot();

  Sources sources_;
  Options options_;
  ToolbarMetrics metrics_;
  ToolbarPosition position_ = ToolbarPosition::inline_;
  ToolbarSize metricsSize_ = ToolbarSize::normal;
  int rows_ = 1;
  InputConfiguration input_;
  ToolIconCache icons_;

  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QBoxLayout* contentLayout_ = nullptr;
  QWidget* grid_ = nullptr;
  QGridLayout* gridLayout_ = nullptr;
  QWidget* trailing_ = nullptr;
  QBoxLayout* trailingLayout_ = nullptr;
  ToolSlotButton* temporary_ = nullptr;
  QWidget* divider_ = nullptr;
  QToolButton* add_ = nullptr;
  QToolButton* document_ = nullptr;
  QToolButton* lock_ = nullptr;
  QMenu* lockMenu_ = nullptr;
  QWidget* mainMenu_ = nullptr;
  std::vector<std::pair<QAction*, const bool& (PersistentLockState::*)() const>> lockFlags_;

  // The buttons by tool id ("#<slot>" for a tool without one), and the tools shown.
  QHash<QString, ToolSlotButton*> slots_;
  std::vector<Tool> shown_;
  std::vector<ToolSlotButton*> order_;
  std::optional<Tool> temporaryTool_;
  QHash<QWidget*, int> placed_;
  bool placeholder_ = true;
  int holdDelay_ = -1;
  std::unique_ptr<ToolsSnapshot> toolsSeen_;

  Subscription documentSubscription_;
  Subscription toolsSubscription_;
  Subscription settingsSubscription_;
  Subscription viewSubscription_;
};

}  // namespace quillet
