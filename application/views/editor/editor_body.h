#pragma once

// The editor body below the app bar: the canvas at the bottom, over it a
// listener that only clears an unpinned selection, and over that the tool
// bar, the option bar, the zoom corner, the property card and the navigator
// side panel where `editorBodyLayout` puts them. It lays itself out again
// only when that rule's result changes, not on every document change.

#include <application/views/editor/editor_body_layout.h>
#include <async_state/core/subscription.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QLayout;
class QToolButton;

namespace quillet {

class DocumentBloc;
class DocumentSaveCubit;
class EditToolbar;
class EditorInputCubit;
class EditorViewCubit;
class SettingsCubit;
class ToolCubit;
class WindowCubit;

class EditorBody : public QWidget {
 public:
  // The holders outlive the body.
  struct Sources {
    DocumentBloc& bloc;
    DocumentSaveCubit& save;
    EditorViewCubit& view;
    // None: the defaults of the settings.
    SettingsCubit* settings = nullptr;
    WindowCubit* window = nullptr;
    // None: the page says whether the interface is hidden (setHideUi).
    EditorInputCubit* input = nullptr;
    // None: no selection, no tool bar.
    ToolCubit* tools = nullptr;
  };
  using ToolbarFactory =
      std::function<EditToolbar*(bool compact, Qt::Orientation direction, bool floating, QWidget* parent)>;
  using OptionBarFactory = std::function<QWidget*(bool floating, QWidget* parent)>;
  // The widgets the page makes; the body takes them over.
  struct Parts {
    QWidget* canvas = nullptr;
    QWidget* zoom = nullptr;
    QWidget* penOnly = nullptr;
    // Remade whenever its compact, axis or floating input changes; none: no tool bar.
    ToolbarFactory toolbar;
    // The option bar of the current tool, remade when floating changes; none: no option bar.
    OptionBarFactory optionBar;
    // Tells the zoom panel the layout it sits in: compact only in its corner
    // of a compact body (never in the combined bar), and floating.
    std::function<void(bool compact, bool floating)> zoomMode;
    // Where a one-row inline tool bar sits in the app bar.
    QBoxLayout* appBarSlot = nullptr;
    // The content of the property card, made once; none: an empty card.
    std::function<QWidget*(QWidget* parent)> propertyView;
  };

  EditorBody(Sources sources, Parts parts, QWidget* parent = nullptr);
  ~EditorBody() override;

  EditorBodyInputs inputs() const;
  const EditorBodyLayout& layoutState() const { return layout_; }
  // Times the widgets were laid out again since the body was made.
  int rebuilds() const { return rebuilds_; }

  QWidget* canvas() const { return canvas_; }
  QWidget* selectionListener() const { return listener_; }
  // None while the tool bar is hidden.
  EditToolbar* toolbar() const;
  QWidget* optionBar() const { return optionBar_; }
  QWidget* propertyCard() const { return property_; }
  QWidget* navigatorPanel() const { return navigator_; }
  QToolButton* exitButton() const { return exit_; }

  // Without an input holder: the page's own hidden-interface state.
  void setHideUi(HideState hideUi);
  // Reads the inputs again and lays out when the result changed.
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply(const EditorBodyLayout& layout);
  void makeToolbar(const EditorBodyLayout& layout);
  void makeOptionBar(const EditorBodyLayout& layout);
  void releaseToolbar();
  QLayout* toolbarElement(const EditorBodyLayout& layout);
  QLayout* zoomRow(const EditorBodyLayout& layout);
  QLayout* combinedBar(const EditorBodyLayout& layout);
  QLayout* canvasArea(const EditorBodyLayout& layout);
  void fitZoomPanel();
  void watchWindow();

  Sources sources_;
  Parts parts_;
  QWidget* canvas_ = nullptr;
  QWidget* listener_ = nullptr;
  QWidget* zoom_ = nullptr;
  QWidget* penOnly_ = nullptr;
  // The app bar may take it along when it goes first.
  QPointer<EditToolbar> toolbar_;
  bool toolbarCompact_ = false;
  Qt::Orientation toolbarAxis_ = Qt::Horizontal;
  bool toolbarFloating_ = false;
  bool toolbarInAppBar_ = false;
  QWidget* optionBar_ = nullptr;
  bool optionBarFloating_ = false;
  QWidget* property_ = nullptr;
  QWidget* navigator_ = nullptr;
  QToolButton* exit_ = nullptr;
  QPointer<QWidget> watchedWindow_;
  HideState ownHideUi_ = HideState::visible;
  EditorBodyInputs inputs_;
  EditorBodyLayout layout_;
  bool built_ = false;
  int rebuilds_ = 0;
  std::vector<Subscription> subscriptions_;
};

}  // namespace quillet
