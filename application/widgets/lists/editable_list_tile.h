#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class ContextRegion;
class ElidedLabel;

struct EditableListTileOptions {
  QString initialValue;
  // Called with the edited text when editing ends; none: the tile cannot be edited.
  std::function<void(const QString&)> onSaved;
  bool showEditButton = false;
  bool selected = false;
  // The actions menu (a rename item goes first); empty: no menu.
  QList<QAction*> actions;
  QWidget* leading = nullptr;
  QWidget* subtitle = nullptr;
  std::optional<QFont> font;
  std::function<void()> onTap;
  std::function<void()> onLongPress;
  // A click with Ctrl or Shift held, given the modifiers: it selects, so
  // it goes here instead of onTap. None: such a click is a tap.
  std::function<void(Qt::KeyboardModifiers)> onSelectClick;
  // Changes only what is shown; a null result shows the raw text.
  std::function<QString(const QString&)> textFormatter;
  QMargins contentPadding{16, 0, 8, 0};
};

// A named row whose one-line title turns into a text field on request (a
// double tap, the rename item of its menu or the edit button) and saves the
// edited text once, by whichever way editing ends: done, the save button or
// a press outside the field. There is no cancel.
class EditableListTile : public QWidget {
  Q_OBJECT

 public:
  explicit EditableListTile(EditableListTileOptions options, QWidget* parent = nullptr);
  ~EditableListTile() override;

  QString text() const { return text_; }
  void setText(const QString& text);
  bool isEditing() const { return editing_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }

  void startEditing();
  void saveAndClose(std::optional<QString> text = std::nullopt);

  ElidedLabel* titleLabel() const { return title_; }
  // Only while editing.
  QLineEdit* field() const;
  QToolButton* editButton() const { return editButton_; }
  // The actions menu and its button; none without actions.
  QMenu* menu() const;
  QWidget* menuButton() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildRow(QWidget* trailing);
  void refreshTitle();
  void refreshEditButton();
  bool selectsOnClick(const QMouseEvent* event) const;

  EditableListTileOptions options_;
  QString text_;
  bool editing_ = false;
  bool selected_ = false;
  bool longPressed_ = false;
  ElidedLabel* title_ = nullptr;
  QPointer<QLineEdit> field_;
  QVBoxLayout* titleArea_ = nullptr;
  QToolButton* editButton_ = nullptr;
  ContextRegion* region_ = nullptr;
  QTimer* longPress_ = nullptr;
};

}  // namespace quillet
