/*
 * Converts entries to Qt actions in entry order, handing ownership to the given parent, directly
 * or through a submenu.
 */
#include <application/views/navigator/context_menu_actions.h>

#include <QAction>
#include <QMenu>

namespace quillet {

namespace {

QAction* actionOf(const ContextMenuItem& item, QObject* parent) {
  auto* action = new QAction(item.label, parent);
  action->setEnabled(bool(item.action));
  // The callback is copied into the connection, so the entries may be gone when the action fires.
  QObject::connect(action, &QAction::triggered, action, [run = item.action] {
    if (run) run();
  });
  return action;
}

}  // namespace

QList<QAction*> contextMenuActions(const ContextMenuEntries& entries, QWidget* parent) {
  QList<QAction*> actions;
  for (const CanvasMenuEntry& entry : entries) {
    if (const auto* item = std::get_if<ContextMenuItem>(&entry)) {
      actions.push_back(actionOf(*item, parent));
      continue;
    }
    const auto& group = std::get<ContextMenuGroup>(entry);
    auto* menu = new QMenu(group.label, parent);
    for (const ContextMenuItem& inner : group.items) menu->addAction(actionOf(inner, menu));
    // The submenu owns this action, so deleting the menu also removes it from the row.
    actions.push_back(menu->menuAction());
  }
  return actions;
}

}  // namespace quillet
