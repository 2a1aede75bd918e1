#pragma once

// The context menu of the select tool: Paste alone without a selection,
// otherwise the clipboard entries, duplicate, delete, the z-order moves, the
// operations the selected renderers offer (always the two flips) and the
// property panel.

#include <application/handlers/context_menu_entry.h>

#include <QPointF>

namespace quillet {

class HandlerHost;
class SelectHandler;

// `localPosition` is the view point the menu opens at; Paste lands at its
// document point. Each action acts only while `handler` is still the
// editor's live handler and the document is still being edited.
ContextMenuEntries buildElementsContextMenu(HandlerHost& host, SelectHandler& handler, QPointF localPosition);

}  // namespace quillet
