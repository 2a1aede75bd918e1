#pragma once

// A handler's context menu entries as the actions of a row's menu: an item
// becomes an action, a group a submenu of them.

#include <application/handlers/context_menu_entry.h>

#include <QList>

class QAction;
class QWidget;

namespace quillet {

// The actions belong to `parent`; each runs its entry's action once chosen.
QList<QAction*> contextMenuActions(const ContextMenuEntries& entries, QWidget* parent);

}  // namespace quillet
