/*
 * Ties a menu to a button that opens and closes it. The button mirrors the menu's show and hide
 * signals in its checked state, while toggleMenu() decides by visibility what a click does.
 * ContextRegion creates both and lets a builder place the button in its content.
 */
#include <material_vireo/widgets/menu_button.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace quillet {

void toggleMenu(QMenu* menu, QWidget* anchor, std::optional<QPoint> position) {
  if (menu->isVisible()) {
    menu->close();
    return;
  }
  menu->popup(anchor->mapToGlobal(position.value_or(QPoint(0, anchor->height()))));
}

MenuButton::MenuButton(QMenu* menu, const QIcon& icon, const QString& tooltip, bool enabled, bool calculateOffset,
                       QWidget* anchor, QWidget* parent)
    : QToolButton(parent), menu_(menu) {
  setAutoRaise(true);
  setCheckable(true);
  setIcon(icon.isNull() ? KitIcons::icon(KitIcons::Glyph::more, VireoTheme::of(parent).scheme.onSurfaceVariant) : icon);
  setToolTip(tooltip);
  setEnabled(enabled);
  // The press that closes an open menu must not reach the button and open it again.
  setAttribute(Qt::WA_NoMouseReplay);
  connect(menu_, &QMenu::aboutToShow, this, [this] { setChecked(true); });
  connect(menu_, &QMenu::aboutToHide, this, [this] { setChecked(false); });
  connect(this, &QToolButton::clicked, this, [this, calculateOffset, anchor] {
    // A checkable button has already flipped itself when this runs, so the real menu state is put
    // back first.
    setChecked(menu_->isVisible());
    QWidget* target = anchor ? anchor : this;
    if (calculateOffset) {
      // toggleMenu() expects the anchor's coordinates: a button 32 high at (100, 10) in the target
      // gives (100, 42).
      toggleMenu(menu_, target, target->mapFromGlobal(mapToGlobal(QPoint(0, height()))));
    } else {
      toggleMenu(menu_, target);
    }
  });
}

ContextRegion::ContextRegion(Builder builder, QList<QAction*> menuChildren, const QString& tooltip, QWidget* parent)
    : QWidget(parent) {
  menu_ = new QMenu(this);
  menu_->setProperty("vireoMenuBackground", VireoTheme::of(parent).scheme.surfaceContainerHighest);
  menu_->addActions(menuChildren);
  // The menu must exist first, because the button connects to its signals.
  button_ = new MenuButton(menu_, {}, tooltip, true, true, this, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The builder has to put the button into its content; a null result leaves the layout empty.
  if (QWidget* content = builder(button_, menu_)) layout->addWidget(content);
}

void ContextRegion::contextMenuEvent(QContextMenuEvent* event) {
  // Always opened, also when it is open already: that moves it.
  menu_->popup(event->globalPos());
  event->accept();
}

}  // namespace quillet
