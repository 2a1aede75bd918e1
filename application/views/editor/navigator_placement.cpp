#include <application/views/editor/navigator_placement.h>

namespace quillet {

NavigatorPlacement navigatorPlacement(const NavigatorPlacementInputs& in) {
  NavigatorPlacement out;
  const bool large = in.body.width() >= 1200 && in.body.height() + in.bottomInset >= 400;
  out.sidePanelFits = large && in.editing && in.uiVisible;
  // With the rail the panel is always there, except in full screen, where
  // it follows the navigator's switch as it does without the rail.
  const bool wanted = (in.rail && !in.fullScreen) || in.navigatorEnabled;
  out.sidePanelShown = out.sidePanelFits && wanted;
  // The menu lists the pages whenever the rail does not keep them on screen.
  out.menuEntries = !(out.sidePanelFits && in.rail && !in.fullScreen);
  // An entry may switch the panel on only where the panel can show.
  out.entryOpensSidePanel = out.sidePanelFits;
  return out;
}

}  // namespace quillet
