/*
 * Decides from one snapshot of inputs where the bars, the zoom row, the property card and the
 * navigator go. Nothing here touches a widget or keeps state, which lets EditorBody compare a new
 * result with the last one and skip the work when they are equal. The window-size classes and
 * visibility are settled first, because the later choices build on them.
 */
#include <application/views/editor/editor_body_layout.h>

#include <application/views/editor/navigator_placement.h>

namespace quillet {

// The width is for the whole zoom corner, not the panel alone: EditorBody takes the pen toggle's
// share out of it. A value outside the enum gets the widest form's width.
int zoomPanelWidth(ZoomPanelControls controls) {
  switch (controls) {
    case ZoomPanelControls::full: return 440;
    case ZoomPanelControls::sliderAndInput: return 320;
    case ZoomPanelControls::slider: return 200;
    case ZoomPanelControls::inputAndButtons: return 280;
    case ZoomPanelControls::input: return 200;
    case ZoomPanelControls::sliderAndButtons: return 280;
    case ZoomPanelControls::buttons: return 192;
    case ZoomPanelControls::none_: return 120;
  }
  return 440;
}

// Translates the body's inputs for the navigator's rule. Being embedded counts as having the rail,
// and either kind of full screen counts as full screen.
NavigatorPlacementInputs navigatorInputs(const EditorBodyInputs& in) {
  NavigatorPlacementInputs navigator;
  navigator.body = in.available;
  navigator.bottomInset = in.bottomInset;
  navigator.fullScreen = in.windowFullScreen || in.embeddedFullScreen;
  navigator.rail = in.navigationRail || in.embedded;
  navigator.uiVisible = in.hideUi == HideState::visible && !in.presenting;
  navigator.editing = in.loaded;
  navigator.navigatorEnabled = in.navigatorEnabled;
  return navigator;
}

bool onLeft(ZoomPosition position) { return position == ZoomPosition::topLeft || position == ZoomPosition::bottomLeft; }
bool onTop(ZoomPosition position) { return position == ZoomPosition::topLeft || position == ZoomPosition::topRight; }

EditorBodyLayout editorBodyLayout(const EditorBodyInputs& in) {
  EditorBodyLayout out;
  // A body 599 wide is compact, one 600 wide is not.
  out.compact = in.available.width() < 600;
  // The keyboard's height is added back, so opening it doesn't end the large layout: 350 high with
  // a keyboard of 60 counts as 410.
  out.large = in.available.width() >= 1200 && in.available.height() + in.bottomInset >= 400;
  out.floating = in.floatingEditor && in.viewWidth >= 1200;
  out.fullScreen = in.windowFullScreen || in.embeddedFullScreen;
  out.uiVisible = in.hideUi == HideState::visible && !in.presenting;

  // The menu asks the same rule, so the navigator is never out of reach.
  if (navigatorPlacement(navigatorInputs(in)).sidePanelShown) {
    out.sidePanel =
        in.navigatorPosition == NavigatorPosition::left ? EditorSidePanelPlace::left : EditorSidePanelPlace::right;
    out.navigatorOpen = in.navigatorEnabled;
  }

  const ToolbarPosition position = in.toolbarPosition;
  out.toolbarAxis =
      position == ToolbarPosition::left || position == ToolbarPosition::right ? Qt::Vertical : Qt::Horizontal;
  // A hidden interface comes before the compact rule, and that before the user's setting.
  if (!out.uiVisible) {
    out.toolbar = EditorToolbarPlace::hidden;
  } else if (out.compact) {
    // Narrow bodies keep the tools at the bottom, whatever the setting says.
    out.toolbar = EditorToolbarPlace::bottom;
  } else {
    switch (position) {
      case ToolbarPosition::inline_:
        // One inline row sits in the app bar; full screen has no app bar.
        out.toolbar = out.fullScreen || in.toolbarRows >= 2 ? EditorToolbarPlace::top : EditorToolbarPlace::appBar;
        break;
      case ToolbarPosition::top: out.toolbar = EditorToolbarPlace::top; break;
      case ToolbarPosition::bottom: out.toolbar = EditorToolbarPlace::bottom; break;
      case ToolbarPosition::left: out.toolbar = EditorToolbarPlace::left; break;
      case ToolbarPosition::right: out.toolbar = EditorToolbarPlace::right; break;
    }
  }

  out.zoomCorner = in.zoomPosition;
  out.zoomOnLeft = onLeft(in.zoomPosition);
  out.panelWidth = zoomPanelWidth(in.zoomPanelControls);
  // A top tool bar shares its edge with either top corner, a bottom one with either bottom corner.
  // At 900 wide, a top bar and a top right zoom panel join in one row; at 500 wide the body is
  // compact and the zoom row stays in its corner.
  const bool shareEdge = (position == ToolbarPosition::top && onTop(in.zoomPosition)) ||
                         (position == ToolbarPosition::bottom && !onTop(in.zoomPosition));
  // The zoom row joins the tool bar's own edge instead of its corner.
  const bool joined = shareEdge && !out.compact;
  out.combinedBar = joined && out.uiVisible;
  out.zoomRowInCorner = !joined;
  // Leaves out whether the interface is hidden; apply() adds that, along with full screen and a
  // loaded document.
  out.zoomView = in.cameraControlsVisibility != CameraControlsVisibility::hidden && !in.presenting;
  // Only the touch form of hiding offers the button; other hidden states show none.
  out.exitButton = in.hideUi == HideState::touch && !in.presenting;
  out.propertyCorner = in.propertyPosition;
  out.propertyCard = in.selection && out.uiVisible;

  if (out.uiVisible) {
    out.optionBar =
        in.optionsPanelPosition == OptionsPanelPosition::top ? EditorOptionBarPlace::top : EditorOptionBarPlace::bottom;
  }
  // A pinned selection lets events through to the canvas, so a tap beside it doesn't end it.
  out.swallowPointers = in.selection && !in.pinned;
  return out;
}

}  // namespace quillet
