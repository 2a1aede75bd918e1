#pragma once

// The canvas's context menu: the entries a handler offers, shown as the
// shell's context menu at a point of the canvas.

#include <application/handlers/context_menu_entry.h>

#include <QPointF>

class QWidget;

namespace quillet {

class ContextMenu;

// Opens the menu over the canvas's window. A chosen entry acts once the
// menu has closed, so it meets the canvas as the user sees it.
ContextMenu* openCanvasContextMenu(QWidget* canvas, QPointF localPosition, ContextMenuEntries entries);

}  // namespace quillet
