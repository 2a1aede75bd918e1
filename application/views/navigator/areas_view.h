#pragma once

// The navigator's areas page: the current page's areas in folders ("/" in
// their names), or every page's areas at once, to enter, leave, rename,
// select and delete; a page without areas offers to create one.

#include <application/dialogs/areas_initialization_view.h>
#include <application/views/navigator/navigator_sources.h>
#include <application/widgets/lists/multi_select_controller.h>
#include <async_state/core/subscription.h>
#include <quillet_api/models/export/export_preset.h>
#include <quillet_api/models/page/document_page.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class DocumentLoadSuccess;
class EditableListTile;

class AreasView : public QWidget {
  Q_OBJECT

 public:
  AreasView(NavigatorSources sources, QWidget* parent = nullptr);
  ~AreasView() override;

  QLineEdit* searchField() const { return search_; }
  QToolButton* allPagesButton() const { return allPages_; }
  QString folder() const { return folder_; }
  void setFolder(const QString& folder);
  MultiSelectController<AreaPreset>& selection() { return selection_; }
  // The creation form, shown while the page has no areas.
  AreasInitializationView* createForm() const { return createForm_; }

  void enter(const Area& area, const QString& pageName);
  void leave();
  void rename(const Area& area, const QString& pageName, const QString& text);
  // Creates the area on the current page, at the origin or centred in the
  // visible part of the page, and makes it the current area.
  void createArea(const AreaConfig& config);
  // Steps to the current area's neighbour in that direction, or creates it.
  void navigate(int dx, int dy);

 private:
  // An area as a row shows it, with the page it lies on.
  struct AreaRecord {
    Area area;
    bool isCurrentPage = false;
    QString pageName;
    QString pageDisplayName;
  };
  struct AreaListing;
  struct AreaRowContext;

  // The page rebuilt whole: the creation form when the page has no areas,
  // else the selection bar, the folder's head, the list and the navigator bar.
  void rebuild();
  QWidget* buildCreateForm(const DocumentPage& page);
  QWidget* buildSelectionBar();
  QWidget* buildFolderHead();
  AreaListing listAreas(const DocumentLoadSuccess& editing, bool all) const;
  QWidget* buildAreaList(const std::shared_ptr<const DocumentLoadSuccess>& editing, const AreaListing& listing,
                         bool selecting, bool all);
  bool areaRowHighlighted(const AreaRowContext& context, const AreaRecord& record, bool isCurrent,
                          const AreaPreset& preset) const;
  EditableListTile* buildAreaRow(const AreaRowContext& context, const AreaRecord& record, int row, QWidget* inner);
  QWidget* buildAreaRowLeading(const AreaRowContext& context, const AreaRecord& record, bool isCurrent,
                               const AreaPreset& preset, QWidget* inner);
  QList<QAction*> buildAreaRowActions(const DocumentLoadSuccess& editing, const AreaRecord& record,
                                      const AreaPreset& preset, QWidget* inner);
  QWidget* buildNavigatorBar(const DocumentPage& page, const Area& current);

  NavigatorSources sources_;
  MultiSelectController<AreaPreset> selection_;
  // The row a Shift click selects from: the last one clicked.
  int clickAnchor_ = -1;
  QLineEdit* search_ = nullptr;
  QToolButton* allPages_ = nullptr;
  QWidget* header_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  QPointer<AreasInitializationView> createForm_;
  QString folder_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace quillet
