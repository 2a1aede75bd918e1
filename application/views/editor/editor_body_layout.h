#pragma once

// Where each part of the editor body sits: the tool bar, the option bar,
// the zoom corner, the property card and the navigator side panel, decided
// from the settings, the body's size and the full-screen and hidden-UI
// states. A pure rule, so the body widget and its tests share it.

#include <application/cubits/editor_input_state.h>
#include <application/cubits/settings/settings_enums.h>
#include <application/views/editor/navigator_placement.h>

#include <QSizeF>

namespace quillet {

// The tool bar's place: in the app bar (one inline row), at an edge of the
// body, or nowhere while the interface is hidden.
enum class EditorToolbarPlace { hidden, appBar, top, bottom, left, right };
enum class EditorOptionBarPlace { none, top, bottom };
enum class EditorSidePanelPlace { none, left, right };

struct EditorBodyInputs {
  // The body's size and the on-screen keyboard's height.
  QSizeF available;
  double bottomInset = 0;
  // The width of the view the page is shown in (the window), not the body's.
  double viewWidth = 0;
  // The document is plainly edited: not loading, failed or presented.
  bool loaded = true;
  // A presentation plays: the canvas alone fills the body.
  bool presenting = false;
  HideState hideUi = HideState::visible;
  bool embedded = false;
  bool windowFullScreen = false;
  // The embedding's own full screen.
  bool embeddedFullScreen = false;
  bool navigatorEnabled = false;
  // The property panel shows a selection, and whether it is pinned.
  bool selection = false;
  bool pinned = false;

  ToolbarPosition toolbarPosition = ToolbarPosition::inline_;
  int toolbarRows = 1;
  bool navigationRail = true;
  NavigatorPosition navigatorPosition = NavigatorPosition::left;
  OptionsPanelPosition optionsPanelPosition = OptionsPanelPosition::top;
  ZoomPosition zoomPosition = ZoomPosition::bottomRight;
  ZoomPosition propertyPosition = ZoomPosition::topRight;
  CameraControlsVisibility cameraControlsVisibility = CameraControlsVisibility::mobile;
  ZoomPanelControls zoomPanelControls = ZoomPanelControls::full;
  bool floatingEditor = false;

  bool operator==(const EditorBodyInputs&) const = default;
};

struct EditorBodyLayout {
  bool compact = false;
  bool large = false;
  bool floating = false;
  bool fullScreen = false;
  bool uiVisible = true;
  EditorSidePanelPlace sidePanel = EditorSidePanelPlace::none;
  // The side panel's page card is open beside its switcher.
  bool navigatorOpen = false;
  EditorToolbarPlace toolbar = EditorToolbarPlace::hidden;
  // The axis the tool bar is made with (it is horizontal anyway when compact).
  Qt::Orientation toolbarAxis = Qt::Horizontal;
  // The top or bottom bar carries the zoom row beside the tools.
  bool combinedBar = false;
  EditorOptionBarPlace optionBar = EditorOptionBarPlace::none;
  ZoomPosition zoomCorner = ZoomPosition::bottomRight;
  bool zoomOnLeft = false;
  int panelWidth = 0;
  // The zoom row sits in its corner (not in the combined bar).
  bool zoomRowInCorner = true;
  // The zoom panel is part of the zoom row.
  bool zoomView = true;
  // Hidden for touch: the one button that brings the interface back.
  bool exitButton = false;
  ZoomPosition propertyCorner = ZoomPosition::topRight;
  // The property card shows the selection (not while the interface is hidden).
  bool propertyCard = false;
  // A shown, unpinned selection: pointers on the canvas only clear it.
  bool swallowPointers = false;

  bool operator==(const EditorBodyLayout&) const = default;
};

// The navigator's placement inputs as the body sees them, for the main menu.
NavigatorPlacementInputs navigatorInputs(const EditorBodyInputs& in);

// The width of the zoom corner for the parts the zoom panel shows.
int zoomPanelWidth(ZoomPanelControls controls);

EditorBodyLayout editorBodyLayout(const EditorBodyInputs& in);

// Whether a corner lies by the window's left or top edge.
bool onLeft(ZoomPosition position);
bool onTop(ZoomPosition position);

}  // namespace quillet
