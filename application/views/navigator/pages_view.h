#pragma once

// The navigator's pages page: the document's pages as a folder tree ("/" in
// a page name separates folders), to switch, create at four places,
// duplicate, rename (which also moves a page between folders), reorder and
// delete pages, and to select several by ticks or by page numbers.

#include <application/bloc/document_state.h>
#include <application/views/navigator/navigator_sources.h>
#include <application/views/navigator/page_entities.h>
#include <application/widgets/lists/multi_select_controller.h>
#include <async_state/core/subscription.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class EditableListTile;
struct EditableListTileOptions;
class PagePreviewView;
class ReorderableList;
struct PagePreviewSource;

class PagesView : public QWidget {
  Q_OBJECT

 public:
  PagesView(NavigatorSources sources, QWidget* parent = nullptr);
  ~PagesView() override;

  QLineEdit* locationField() const { return location_; }
  QLineEdit* rangeField() const { return range_; }
  QLabel* rangeError() const { return rangeError_; }
  ReorderableList* list() const { return list_; }
  QWidget* bottomBar() const { return bar_; }
  MultiSelectController<QString>& selection() { return selection_; }
  const std::vector<PageEntity>& rows() const { return rows_; }

  // Adds an empty page at that place of the page order (last without one).
  void addPage(std::optional<std::int64_t> index = std::nullopt);
  void duplicate(const PageEntity& row);
  // A refused name is said at the row, which shows the stored name again.
  void rename(const PageEntity& row, const QString& text, EditableListTile* tile = nullptr);
  void reorder(int from, int to);
  void applyRangeSelection(const QString& text, bool normalizeText = false);
  void toggleAllPages();
  void clearSelection();
  void togglePageNumbers();

 private:
  void rebuild(bool force = false);
  void addRows(std::size_t from);
  void setPageRowOptions(EditableListTileOptions& options, const DocumentLoadSuccessPtr& editing, const PageEntity& row,
                         std::size_t index, const std::shared_ptr<QPointer<EditableListTile>>& tileHolder);
  void setBrowsedPageOptions(EditableListTileOptions& options, const DocumentLoadSuccessPtr& editing,
                             const PageEntity& row, const std::shared_ptr<QPointer<EditableListTile>>& tileHolder);
  void scheduleRows(std::size_t from, int delayMs);
  // The bar below the list: the create bar, or the selection bar with its
  // range field when page numbers are shown.
  void rebuildBar();
  void fillCreateBar(QFrame* bar, QHBoxLayout* line, const DocumentLoadSuccess& editing);
  void fillSelectionBar(QFrame* bar, QHBoxLayout* line);
  void addRangeField(QFrame* bar, QVBoxLayout* rows);
  std::vector<PageEntity> pageRows() const;
  // The page's place among the pages of the folder shown; -1: not there.
  int pagePosition(const QString& key) const;
  PagePreviewSource previewSource(const DocumentLoadSuccessPtr& state, const QString& page) const;
  void setRangeText(const QString& text);
  void syncRangeText();

  NavigatorSources sources_;
  MultiSelectController<QString> selection_;
  QLineEdit* location_ = nullptr;
  QToolButton* numbers_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  ReorderableList* list_ = nullptr;
  QPointer<QWidget> bar_;
  QPointer<QLineEdit> range_;
  QPointer<QLabel> rangeError_;
  QString rangeText_;
  std::optional<QString> error_;
  bool pageNumbers_ = false;
  // The page a Shift click selects from: the last one clicked.
  int clickAnchor_ = -1;
  bool writingRange_ = false;
  std::vector<PageEntity> rows_;
  std::vector<PageName> builtPages_;
  QString builtPage_;
  QString builtLocation_;
  bool built_ = false;
  bool builtPreviews_ = false;
  std::vector<QPointer<PagePreviewView>> previews_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace quillet
