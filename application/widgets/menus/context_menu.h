#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QAction;
class QKeyEvent;
class QVariantAnimation;

namespace quillet {

class ContextMenu;

// An entry of a context menu: an item runs its action, which decides whether
// the menu closes (`menu.close(result)`); a group shows its children, ready
// actions, as a submenu.
struct ContextMenuEntry {
  QString label;
  QIcon icon;
  std::function<void(ContextMenu& menu)> onPressed;  // items
  QList<QAction*> children;                          // groups
  bool enabled = true;                               // shown greyed when false
  bool isGroup() const { return !onPressed && !children.isEmpty(); }
  bool isItem() const { return bool(onPressed); }
};

// The control of one entry: on desktop a menu item button (icon, label and,
// for a group with `showSubmenuIndicator`, a caret); compact, a square icon
// button with the label as its tooltip. None for an entry of neither kind.
QWidget* buildMenuItem(const ContextMenuEntry& entry, ContextMenu& menu, bool compact, bool showSubmenuIndicator,
                       QWidget* parent);

// The small menu that opens at a point of a window, over a dimming barrier
// that a press dismisses: a vertical menu at most 300 by 400 on desktop
// layouts, a row of icon buttons at most 60 high on mobile ones, kept on
// screen and sliding in from half its height above.
class ContextMenu : public QWidget {
  Q_OBJECT

 public:
  using Builder = std::function<std::vector<ContextMenuEntry>()>;
  // `position` in the window's coordinates.
  ContextMenu(QWidget* window, QPoint position, Builder builder, bool compact, int maxWidth = 300, int maxHeight = 400);

  // Ends the menu with that result (none: dismissed); once.
  void close(std::optional<QVariant> result = std::nullopt);
  bool isClosed() const { return closed_; }
  QWidget* box() const { return box_; }
  bool isCompact() const { return compact_; }
  // Where the menu's box sits in the window once the slide has ended.
  QRect boxGeometry() const { return target_; }

 Q_SIGNALS:
  void finished(std::optional<QVariant> result);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place(QPoint position);
  bool keyPressed(QObject* watched, QKeyEvent* event);
  static bool ownsKey(int key);

  QWidget* box_;
  QList<QPointer<QAbstractButton>> entries_;
  QRect target_;
  bool compact_;
  bool closed_ = false;
  QVariantAnimation* slide_;
  double opacity_ = 0;
};

// Opens the menu over the context's window at `position` (in the context's
// coordinates) and ends with the result it closes with, none when dismissed.
QCoro::Task<std::optional<QVariant>> showContextMenu(QWidget* context, QPoint position, ContextMenu::Builder builder,
                                                     bool compact);

}  // namespace quillet
