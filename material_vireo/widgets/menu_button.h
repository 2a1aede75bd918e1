#pragma once

#include <QIcon>
#include <QList>
#include <QToolButton>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace quillet {

// Opens the menu when it is closed and closes it when it is open; at
// `position` in the anchor's coordinates, else just below the anchor's start.
void toggleMenu(QMenu* menu, QWidget* anchor, std::optional<QPoint> position = std::nullopt);

// The icon button that opens a drop-down menu, shown selected while it is open.
class MenuButton : public QToolButton {
  Q_OBJECT

 public:
  // With `calculateOffset` the menu opens at the button's bottom-left corner,
  // else at the anchor's default place (its own bottom-left when no anchor).
  MenuButton(QMenu* menu, const QIcon& icon = {}, const QString& tooltip = {}, bool enabled = true,
             bool calculateOffset = false, QWidget* anchor = nullptr, QWidget* parent = nullptr);
  QMenu* menu() const { return menu_; }

 private:
  QMenu* menu_;
};

// A region whose content carries a menu button, and whose secondary click
// opens the same menu where the pointer is.
class ContextRegion : public QWidget {
  Q_OBJECT

 public:
  using Builder = std::function<QWidget*(MenuButton* button, QMenu* menu)>;
  ContextRegion(Builder builder, QList<QAction*> menuChildren, const QString& tooltip = {}, QWidget* parent = nullptr);
  QMenu* menu() const { return menu_; }
  MenuButton* button() const { return button_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QMenu* menu_;
  MenuButton* button_;
};

}  // namespace quillet
