#pragma once

// The small card over a corner of the canvas that shows and changes the
// camera's zoom (in percent of the display's real size) and, when wanted,
// its rotation (in degrees). The controls setting picks the parts of each
// row; the card fades out after a quiet while where the settings ask for it.

#include <application/cubits/settings/settings_enums.h>
#include <async_state/core/subscription.h>

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <vector>

class QFrame;
class QToolButton;

namespace quillet {

class DocumentBloc;
class DocumentSaveCubit;
class EditorActions;
class EditorInputCubit;
class EditorViewCubit;
class FadingView;
class SettingsCubit;
class TransformCubit;
class WindowCubit;
class ZoomControlRow;
struct CameraConstraints;

// The camera zoom as a percentage of the display zoom, rounded: "100 %".
QString zoomPercentText(double cameraZoom, double displayZoom);

// What the panel follows; every holder is optional and outlives the panel.
struct ZoomPanelSources {
  // Shown only while it edits a document; none counts as editing.
  DocumentBloc* bloc = nullptr;
  SettingsCubit* settings = nullptr;
  // Window full screen.
  WindowCubit* window = nullptr;
  // Full screen of an embedded editor.
  DocumentSaveCubit* save = nullptr;
  // The hidden interface.
  EditorInputCubit* input = nullptr;
  // The display calibration.
  EditorViewCubit* view = nullptr;
  // The canvas viewport, whose centre zoom and rotation keep in place.
  std::function<QSizeF()> viewportSize;
  // A new baked image of the viewport, once per finished change.
  std::function<void()> bake;
  // The view locks and limits that every route of the camera obeys; none: no limits.
  std::function<CameraConstraints()> constraints;
};

class ZoomPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHideDelayMs = 5000;
  static constexpr int kFadeMs = 500;

  // `displayZoom` stands for 100 % until sources with settings and a view say otherwise.
  ZoomPanel(TransformCubit& transform, const EditorActions& actions, double displayZoom = 1, QWidget* parent = nullptr);
  ~ZoomPanel() override;

  void setSources(ZoomPanelSources sources);
  // A compact editor body fades the card for the visibility `mobile`.
  void setCompact(bool compact);
  // The floating editor layout gives the card a margin of 8.
  void setFloating(bool floating);

  // The width of the card for each choice of controls.
  static int panelWidth(ZoomPanelControls controls);

  // The rules of when the panel shows and when it fades.
  struct Visibility {
    bool loaded = true;
    CameraControlsVisibility visibility = CameraControlsVisibility::mobile;
    bool windowFullScreen = false;
    bool embeddedFullScreen = false;
    bool uiVisible = true;
  };
  static bool isShown(const Visibility& v) {
    return v.loaded && v.visibility != CameraControlsVisibility::hidden && !v.windowFullScreen &&
           !v.embeddedFullScreen && v.uiVisible;
  }
  static bool fades(CameraControlsVisibility visibility, bool compact) {
    return visibility == CameraControlsVisibility::temporary ||
           (visibility == CameraControlsVisibility::mobile && compact);
  }
  static bool showsRotation(RotationDisplay display, double rotationRadians, bool focused, bool dragging);

  // Zoom to a percentage of the display zoom, rotate to an angle in degrees;
  // both at the viewport's centre, within the view locks and limits (a
  // locked quantity stays, and its row is disabled).
  void zoomTo(double percent);
  void rotateTo(double degrees);

  double displayZoom() const;
  // False while the panel is an empty box (hidden by the rules above).
  bool takesSpace() const { return shown_; }
  ZoomControlRow* zoomRow() const { return zoomRow_; }
  // None while the rotation row is not shown.
  ZoomControlRow* rotationRow() const;
  FadingView* fadingView() const { return fading_; }
  bool fadingEnabled() const { return fadingEnabled_; }

  // The zoom row's step buttons and its reset button.
  QToolButton* zoomOutButton() const;
  QToolButton* zoomInButton() const;
  QToolButton* valueButton() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  // The panel grew, shrank, appeared or went: its place needs a new look.
  void sizeChanged();

 private:
  void refresh();
  void rebuildRows(ZoomPanelControls controls);
  QPointF center() const;
  CameraConstraints constraints() const;
  void bake();
  bool loaded() const;

  TransformCubit& transform_;
  double fixedDisplayZoom_;
  ZoomPanelSources sources_;
  bool compact_ = false;
  bool floating_ = false;
  bool shown_ = true;
  bool fadingEnabled_ = false;
  bool rotationFocused_ = false;
  bool rotationDragging_ = false;
  bool hasControls_ = false;
  ZoomPanelControls controls_ = ZoomPanelControls::full;
  FadingView* fading_ = nullptr;
  QFrame* card_ = nullptr;
  ZoomControlRow* zoomRow_ = nullptr;
  ZoomControlRow* rotationRow_ = nullptr;
  std::vector<Subscription> subscriptions_;
};

}  // namespace quillet
