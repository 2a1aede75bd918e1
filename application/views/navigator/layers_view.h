#pragma once

// The navigator's layers page: the current page's layers, topmost first, to
// choose the current one, show or hide, rename, create, duplicate, delete,
// reorder and merge, one at a time or as a selection.

#include <application/views/navigator/navigator_sources.h>
#include <application/widgets/lists/multi_select_controller.h>
#include <async_state/core/subscription.h>
#include <quillet_api/models/page/document_page.h>

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace quillet {

class EditableListTile;
class ReorderableList;

class LayersView : public QWidget {
  Q_OBJECT

 public:
  LayersView(NavigatorSources sources, QWidget* parent = nullptr);
  ~LayersView() override;

  ReorderableList* list() const { return list_; }
  QPushButton* createButton() const { return create_; }
  MultiSelectController<QString>& selection() { return selection_; }
  QWidget* selectionBar() const { return bar_; }

  void createLayer();
  void reorder(int from, int to);
  void mergeSelection(bool duplicate);
  // The merge dialog of that layer while it is open.
  QWidget* openMergeDialog(const QString& id);

 private:
  // The list rebuilt whole when its layers, the current one or what is
  // hidden changed (or when forced): a row a layer.
  void rebuild(bool force = false);
  QWidget* buildLayerLeading(const QString& id, bool visible, bool selecting);
  QList<QAction*> buildLayerActions(int row, int count, const QString& id, bool removable);
  QMenu* buildMergeMenu(int row, int count, const QString& id);
  EditableListTile* buildLayerTile(const DocumentLayer& layer, int row, bool selected, QWidget* leading,
                                   const QList<QAction*>& actions);
  void rebuildBar();
  QString pageName() const;

  NavigatorSources sources_;
  MultiSelectController<QString> selection_;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  ReorderableList* list_ = nullptr;
  QPointer<QWidget> bar_;
  QPushButton* create_ = nullptr;
  std::vector<DocumentLayer> shown_;
  QString shownCurrent_;
  QSet<QString> shownHidden_;
  bool built_ = false;
  // The row a Shift click selects from: the last one clicked.
  int clickAnchor_ = -1;
  std::vector<Subscription> subscriptions_;
};

}  // namespace quillet
