/*
 * Lays a dimmed barrier over the whole window and shows a box of entries on it, as a child widget
 * and not a popup window. showContextMenu creates the menu and awaits its answer; the constructor
 * turns the builder's entries into buttons, places the box and starts the opening animation. Since
 * focus sits on the box or on an entry, the event filter on these catches the keys, while presses
 * beside the box reach the barrier itself. Dismissals go through close, which emits finished once
 * and then deletes the menu, and that signal resumes the waiting caller.
 */
#include <application/widgets/menus/context_menu.h>

#include <async_state/async/completer.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/menu_button.h>

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>

namespace quillet {

namespace {

// The canvas-coloured, rounded surface of the entries.
class ContextMenuBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel in on each side, so the one-pixel outline lies wholly inside the widget and is
    // not cut at its edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const ColorScheme& scheme = VireoTheme::of(this).scheme;
    p.fillPath(path, scheme.surfaceContainerHigh);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.drawPath(path);
  }
};

// The compact form has no text, so the label moves to the tooltip and the accessible name.
QToolButton* contextMenuIconButton(const ContextMenuEntry& entry, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(entry.icon);
  button->setIconSize(QSize(30, 30));
  button->setFixedSize(48, 48);
  button->setToolTip(entry.label);
  button->setAccessibleName(entry.label);
  button->setEnabled(entry.enabled);
  return button;
}

}  // namespace

// Gives null for an entry that is neither an item nor a group; the constructor leaves such entries
// out. A click runs the item's action and does not close the menu by itself.
QWidget* buildMenuItem(const ContextMenuEntry& entry, ContextMenu& menu, bool compact, bool showSubmenuIndicator,
                       QWidget* parent) {
  if (!entry.isItem() && !entry.isGroup()) return nullptr;
  if (compact) {
    QToolButton* button = contextMenuIconButton(entry, parent);
    if (entry.isItem()) {
      // The action is copied, so the connection does not depend on the entry outliving this call.
      // The menu is the context object, so the connection ends with it and the reference cannot
      // dangle.
      QObject::connect(button, &QToolButton::clicked, &menu, [&menu, action = entry.onPressed] { action(menu); });
    } else {
      auto* submenu = new QMenu(button);
      submenu->addActions(entry.children);
      QObject::connect(button, &QToolButton::clicked, button, [submenu, button] { toggleMenu(submenu, button); });
    }
    return button;
  }
  auto* button = new QToolButton(parent);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setIcon(entry.icon);
  button->setText(entry.label);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  button->setMinimumHeight(40);
  button->setFocusPolicy(Qt::StrongFocus);
  button->setEnabled(entry.enabled);
  if (entry.isItem()) {
    QObject::connect(button, &QToolButton::clicked, &menu, [&menu, action = entry.onPressed] { action(menu); });
  } else {
    auto* submenu = new QMenu(button);
    // addActions does not take ownership: the submenu goes away with its button, the actions do
    // not.
    submenu->addActions(entry.children);
    if (showSubmenuIndicator) button->setText(entry.label + QStringLiteral("  \u203a"));
    // The submenu opens toward the bottom right, beside the entry.
    QObject::connect(button, &QToolButton::clicked, button,
                     [submenu, button] { toggleMenu(submenu, button, QPoint(button->width(), 0)); });
  }
  return button;
}

// The position is in window coordinates, which are also this widget's own, as it covers the window
// from its origin.
ContextMenu::ContextMenu(QWidget* window, QPoint position, Builder builder, bool compact, int maxWidth, int maxHeight)
    : QWidget(window), compact_(compact) {
  setObjectName(QStringLiteral("contextMenu"));
  setGeometry(window->rect());
  window->installEventFilter(this);
  box_ = new ContextMenuBox(this);
  box_->setObjectName(QStringLiteral("contextMenuBox"));
  auto* list = new QBoxLayout(compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, box_);
  list->setContentsMargins(4, 4, 4, 4);
  list->setSpacing(0);
  for (const ContextMenuEntry& entry : builder())
    if (QWidget* control = buildMenuItem(entry, *this, compact, true, box_)) {
      list->addWidget(control);
      if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // Kept in layout order, which is the order in which the arrow keys walk.
        entries_ << button;
        button->installEventFilter(this);
      }
    }
  box_->installEventFilter(this);
  QSize size = box_->sizeHint();
  if (compact) {
    // The width and height limits apply to the full form only. A compact row of 48-pixel buttons
    // with margins of 4 above and below is 56 high, within the 60 allowed.
    size.setHeight(std::min(size.height(), 60));
  } else {
    size = size.boundedTo(QSize(maxWidth, maxHeight));
  }
  box_->resize(size);
  // Must follow the resize, because place works from the box's current size.
  place(position);

  slide_ = new QVariantAnimation(this);
  slide_->setDuration(200);
  slide_->setStartValue(0.0);
  slide_->setEndValue(1.0);
  slide_->setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double t = value.toDouble();
    // The barrier is fully dark once the eased value reaches 0.75, before the box has come to
    // rest.
    opacity_ = std::min(1.0, t * 200 / 150);
    // The box slides down into place: with a height of 200 it starts 100 above its target, is 50
    // above at t = 0.5 and arrives at t = 1.
    box_->move(target_.topLeft() - QPoint(0, int((1 - t) * target_.height() / 2)));
    update();
  });
  box_->move(target_.topLeft() - QPoint(0, target_.height() / 2));
  slide_->start();
  show();
  raise();
  // No entry is current while the box has the focus, so the first arrow press picks one end of the
  // list.
  box_->setFocus();
}

void ContextMenu::place(QPoint position) {
  // Kept on the window's screen: moved left and up by what would stick out.
  QRect area = rect();
  if (QScreen* screen = this->screen())
    area &= QRect(mapFromGlobal(screen->availableGeometry().topLeft()), screen->availableGeometry().size());
  QRect geometry(position, box_->size());
  // Right and bottom are corrected first, left and top last, so a box larger than the area keeps
  // its top left corner in view. In an area 800 wide, a box of 200 at x = 700 ends at 899 and is
  // moved back to start at 600.
  if (geometry.right() > area.right()) geometry.moveRight(area.right());
  if (geometry.bottom() > area.bottom()) geometry.moveBottom(area.bottom());
  if (geometry.left() < area.left()) geometry.moveLeft(area.left());
  if (geometry.top() < area.top()) geometry.moveTop(area.top());
  target_ = geometry;
}

void ContextMenu::close(std::optional<QVariant> result) {
  // A second dismissal, such as another press before the deferred deletion, must not emit finished
  // again.
  if (closed_) return;
  closed_ = true;
  hide();
  Q_EMIT finished(std::move(result));
  // Deferred, as close is called from the menu's own event handlers. finished has gone out by
  // then, so the result arrives ahead of the destroyed signal.
  deleteLater();
}

void ContextMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The alpha grows with the animation up to int(137.7) = 137.
  p.fillRect(rect(), QColor(0, 0, 0, int(0.54 * 255 * opacity_)));
}

// A press on the barrier dismisses the menu.
void ContextMenu::mousePressEvent(QMouseEvent* event) {
  // A press on the box's own padding keeps the menu open. Accepting every press keeps it from
  // passing on to the window below.
  if (!box_->geometry().contains(event->position().toPoint())) close();
  event->accept();
}

bool ContextMenu::eventFilter(QObject* watched, QEvent* event) {
  // Only follows the window's size; the event itself still goes on to the window.
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  const bool entry = watched->parent() == box_ && qobject_cast<QAbstractButton*>(watched);
  if (event->type() == QEvent::ShortcutOverride && (watched == box_ || entry)) {
    // The menu's own keys reach it before a shortcut of the window (Escape
    // also ends the editor's selection).
    if (ownsKey(static_cast<QKeyEvent*>(event)->key())) {
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && (watched == box_ || entry))
    return keyPressed(watched, static_cast<QKeyEvent*>(event));
  return QWidget::eventFilter(watched, event);
}

// Has to list each key that keyPressed handles: one left out could be taken by a shortcut of the
// window before it gets there.
bool ContextMenu::ownsKey(int key) {
  return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
         key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// The keys of a menu: the arrows walk the enabled entries (the first press
// from the box takes the first or the last), Return chooses, Escape dismisses.
bool ContextMenu::keyPressed(QObject* watched, QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    close();
    return true;
  }
  auto* current = qobject_cast<QAbstractButton*>(watched);
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Return on the box itself chooses nothing but is still consumed.
    if (current && current->isEnabled()) current->click();
    return true;
  }
  const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
  // Other keys go on to the focused widget, so Space still clicks a button.
  if (!forward && key != Qt::Key_Up && key != Qt::Key_Left) return false;
  const qsizetype count = entries_.size();
  // The start lies just outside the list when no entry is current. With 3 entries, forward goes
  // from -1 to 0 and backward from 3 to (3 - 1 + 3) % 3 = 2; forward from 2 wraps to 0.
  qsizetype at = current ? entries_.indexOf(current) : (forward ? -1 : count);
  // At most one full round, so it ends when all entries are disabled; with no entries the body
  // never runs and nothing is divided by zero.
  for (qsizetype step = 0; step < count; ++step) {
    at = forward ? (at + 1) % count : (at - 1 + count) % count;
    if (entries_[at] && entries_[at]->isEnabled()) {
      entries_[at]->setFocus(Qt::TabFocusReason);
      break;
    }
  }
  return true;
}

// The position is relative to context, which is used only before the wait and may go away while
// the menu is open. The menu belongs to the window.
QCoro::Task<std::optional<QVariant>> showContextMenu(QWidget* context, QPoint position, ContextMenu::Builder builder,
                                                     bool compact) {
  QWidget* window = context->window();
  auto* menu = new ContextMenu(window, context->mapTo(window, position), std::move(builder), compact);
  Completer<std::optional<QVariant>> answer;
  QObject::connect(menu, &ContextMenu::finished, menu,
                   [answer](std::optional<QVariant> result) mutable { answer.complete(std::move(result)); });
  // If the window is destroyed with the menu still open, finished is never emitted; this ends the
  // wait with no result, so the caller is not left suspended.
  QObject::connect(menu, &QObject::destroyed, [answer]() mutable { answer.complete(std::nullopt); });
  auto waiting = answer.wait();
  co_return co_await waiting;
}

}  // namespace quillet
