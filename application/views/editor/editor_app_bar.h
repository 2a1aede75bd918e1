#pragma once

// The bar above the canvas: the main menu button, the document title (or
// the current area's name) with the file path beneath it, the save button
// and the window's own part (drag strip and window buttons).

#include <application/views/navigation/page_navigator.h>
#include <async_state/core/subscription.h>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace quillet {

class EditorActions;
class EditorRuntime;
class SettingsCubit;
class Area;
class DocumentPage;

// An area's new name: trimmed; none when empty or when another area of the
// page has it already.
std::optional<QString> acceptedAreaName(const DocumentPage& page, const QString& oldName, const QString& typed);

// What the page puts into the bar: the main menu's button (none: no menu).
struct EditorAppBarParts {
  std::function<QWidget*(QWidget* parent)> menu;
  // The document search's button, before the save button (none: no search).
  std::function<QWidget*(QWidget* parent)> search;
};

class EditorAppBar : public QWidget {
  Q_OBJECT

 public:
  EditorAppBar(EditorRuntime& runtime, const EditorActions& actions, const AppBarFactory& windowPart,
               EditorAppBarParts parts, QWidget* parent = nullptr);

  QLineEdit* titleField() const { return title_; }
  QLabel* pathLabel() const { return path_; }
  QToolButton* saveButton() const { return save_; }
  QWidget* menuButton() const { return menuButton_; }
  // Where a one-row inline tool bar sits, between the title and the window's part.
  QBoxLayout* toolbarSlot() const { return toolbarSlot_; }
  // Whether the title field edits the current area's name.
  bool editsArea() const { return editsArea_; }

  // The title field's text as if Enter was pressed.
  void submitTitle();

 protected:
  // The whole bar is the window's title bar: one surface-container colour
  // under the title, the tool bar and the window buttons alike.
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshFromDocument();
  void refreshFromSaveState();
  static QCoro::Task<> submit(QPointer<EditorAppBar> self, QString value);

  EditorRuntime& runtime_;
  QWidget* menuButton_ = nullptr;
  QBoxLayout* toolbarSlot_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLabel* path_ = nullptr;
  QToolButton* save_ = nullptr;
  const EditorActions* actions_ = nullptr;
  Subscription documentSubscription_;
  Subscription saveSubscription_;
  bool editsArea_ = false;
  bool submitting_ = false;
};

}  // namespace quillet
