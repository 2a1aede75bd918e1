#pragma once

// The navigator's waypoints page: the page's origin, then its named
// waypoints (filtered by the search field) to jump to, rename, replace,
// delete and reorder, and an "Add" button for a new one.

#include <application/views/navigator/navigator_sources.h>
#include <async_state/core/subscription.h>
#include <quillet_api/models/page/waypoint.h>

#include <QPointer>
#include <QWidget>

#include <vector>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quillet {

class DocumentPage;
class EditableListTile;
class ReorderableList;

class WaypointsView : public QWidget {
  Q_OBJECT

 public:
  WaypointsView(NavigatorSources sources, QWidget* parent = nullptr);
  ~WaypointsView() override;

  QLineEdit* searchField() const { return search_; }
  EditableListTile* originTile() const { return origin_; }
  ReorderableList* list() const { return list_; }
  QPushButton* addButton() const { return add_; }
  // The dialog of "Add" or "Replace" while it is open.
  QWidget* openDialog() const { return dialog_; }

  void openCreateDialog();
  void openReplaceDialog(const Waypoint& waypoint);
  // A drop of the waypoint at that place of the shown list.
  void reorder(const QString& name, int shownIndex);

 private:
  // The list rebuilt whole when the page's waypoints or the search changed:
  // the origin's row, then the named waypoints.
  void rebuild();
  EditableListTile* buildOriginTile(const DocumentPage& page);
  ReorderableList* buildWaypointList(const DocumentPage& page);
  EditableListTile* buildWaypointTile(const Waypoint& waypoint);
  void refreshHighlight();
  void jumpTo(const Waypoint& waypoint);
  void rename(const QString& oldName, const QString& text, EditableListTile* tile);

  NavigatorSources sources_;
  QLineEdit* search_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QWidget* body_ = nullptr;
  EditableListTile* origin_ = nullptr;
  ReorderableList* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPointer<QWidget> dialog_;
  // What the list was built from: rebuilt only when it changes.
  std::vector<Waypoint> builtFrom_;
  QString builtPage_;
  QString builtSearch_;
  bool built_ = false;
  std::vector<std::pair<EditableListTile*, QPointF>> positions_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace quillet
