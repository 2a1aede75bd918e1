#pragma once

// Where the navigator lives: the side panel of the editor body or the main
// menu's entries (which open it as a side panel or a dialog). The body and
// the menu both ask this one rule, so the navigator is always reachable
// from exactly one of them.

#include <QSizeF>

namespace quillet {

struct NavigatorPlacementInputs {
  // The editor body's size and the on-screen keyboard's height.
  QSizeF body;
  double bottomInset = 0;
  bool fullScreen = false;
  // The navigation rail is on, or the editor is embedded.
  bool rail = false;
  bool uiVisible = true;
  // The document is plainly edited (not loading, failed or presented).
  bool editing = true;
  bool navigatorEnabled = false;
};

struct NavigatorPlacement {
  // The body has room for the side panel.
  bool sidePanelFits = false;
  bool sidePanelShown = false;
  // The main menu lists the navigator's pages.
  bool menuEntries = false;
  // A menu entry switches the side panel on; otherwise it opens a dialog.
  bool entryOpensSidePanel = false;
};

NavigatorPlacement navigatorPlacement(const NavigatorPlacementInputs& in);

}  // namespace quillet
