#include <application/views/canvas/canvas_context_menu.h>

#include <application/renderers/visualizer/icon_font.h>
#include <application/widgets/menus/context_menu.h>
#include <material_vireo/look/vireo_theme.h>

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QPointer>

#include <memory>

namespace quillet {

namespace {

QIcon entryIcon(char32_t glyph, const QString& label, QColor tint) {
  if (glyph == 0) return {};
  // A code point the installed icon font lacks would show as an empty box:
  // such an entry goes without an icon.
  const QString family = iconFontFamily();
  if (!family.isEmpty() && !QFontMetrics(QFont(family)).inFontUcs4(glyph)) return {};
  return iconOf(IconGlyph{glyph, glyph}, tint, 24, label.left(1));
}

// Runs the action after the menu is gone, on the canvas's thread.
void runLater(QWidget* canvas, const std::function<void()>& action) {
  if (action) QMetaObject::invokeMethod(canvas, action, Qt::QueuedConnection);
}

}  // namespace

ContextMenu* openCanvasContextMenu(QWidget* canvas, QPointF localPosition, ContextMenuEntries entries) {
  QWidget* window = canvas->window();
  const QColor tint = VireoTheme::of(canvas).scheme.onSurfaceVariant;
  // The menu is known only once it is built; the entries' actions read it
  // when they run.
  auto opened = std::make_shared<QPointer<ContextMenu>>();
  auto shared = std::make_shared<ContextMenuEntries>(std::move(entries));
  auto actions = std::make_shared<QList<QAction*>>();
  QPointer<QWidget> target(canvas);
  auto builder = [shared, opened, actions, target, tint]() {
    std::vector<ContextMenuEntry> built;
    const auto itemEntry = [&](const ContextMenuItem& item) {
      ContextMenuEntry entry{.label = item.label, .icon = entryIcon(item.icon, item.label, tint)};
      entry.enabled = bool(item.action);
      entry.onPressed = [target, action = item.action](ContextMenu& menu) {
        menu.close();
        if (target) runLater(target, action);
      };
      return entry;
    };
    for (const CanvasMenuEntry& source : *shared) {
      if (const auto* item = std::get_if<ContextMenuItem>(&source)) {
        built.push_back(itemEntry(*item));
        continue;
      }
      const auto& group = std::get<ContextMenuGroup>(source);
      ContextMenuEntry entry{.label = group.label, .icon = entryIcon(group.icon, group.label, tint)};
      for (const ContextMenuItem& inner : group.items) {
        auto* action = new QAction(entryIcon(inner.icon, inner.label, tint), inner.label);
        *actions << action;
        action->setEnabled(bool(inner.action));
        QObject::connect(action, &QAction::triggered, action, [opened, target, run = inner.action] {
          if (*opened) (*opened)->close();
          if (target) runLater(target, run);
        });
        entry.children << action;
      }
      built.push_back(std::move(entry));
    }
    return built;
  };
  auto* menu = new ContextMenu(window, canvas->mapTo(window, localPosition.toPoint()), builder, false);
  menu->setObjectName(QStringLiteral("elementsContextMenu"));
  // The submenus' actions were made before the menu; they go with it.
  for (QAction* action : *actions) action->setParent(menu);
  *opened = menu;
  return menu;
}

}  // namespace quillet
