#pragma once

// The search of the open document (Ctrl+K): a search icon in the app bar
// that opens a view anchored below it. Typing searches the pages, areas,
// waypoints, texts and tools on a worker, over the editor's unsaved page;
// at most 20 results are listed, and choosing one goes to its page and
// place, or makes the tool current.

#include <application/bloc/document_state.h>
#include <quillet_api/helpers/search/search_result.h>
#include <quillet_api/protocol/page_events.h>

#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace quillet {

class Workers;

inline constexpr int kMaxSearchResults = 20;

// The first 20 results for the query: the state's document with its present
// info, its current page as edited. None for a state that holds no document.
// Throws what the search throws (a damaged archive entry).
std::optional<std::vector<SearchResult>> searchDocumentState(const DocumentStatePtr& state, const QString& query);

// What the search reaches of the editor.
struct DocumentSearchSources {
  std::function<DocumentStatePtr()> state;
  std::function<void(PageChanged)> changePage;
  std::function<void(int index)> changeTool;
  // Runs the search off the UI thread; none: on it.
  Workers* workers = nullptr;
};

class DocumentSearchView;

class DocumentSearchButton : public QToolButton {
  Q_OBJECT

 public:
  DocumentSearchButton(DocumentSearchSources sources, QWidget* parent = nullptr);
  ~DocumentSearchButton() override;
  // What pressing the button and the search intent do.
  void openView();
  // None while closed.
  DocumentSearchView* view() const { return view_; }

 private:
  friend class DocumentSearchView;
  DocumentSearchSources sources_;
  QPointer<DocumentSearchView> view_;
};

// The view: the field and the list of results or a message.
class DocumentSearchView : public QFrame {
  Q_OBJECT

 public:
  enum class Phase { empty, noDocument, loading, failed, noResults, results };

  DocumentSearchView(DocumentSearchSources sources, QWidget* anchor);
  QLineEdit* field() const { return field_; }
  Phase phase() const { return phase_; }
  const std::vector<SearchResult>& results() const { return results_; }
  // The result tiles, in order.
  QList<QWidget*> tiles() const;
  // Goes to the result and closes the view.
  void openResult(const SearchResult& result);
  // The result Enter opens: the first until the arrows choose another.
  int current() const { return current_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void queryChanged();
  void submit();
  void startSearch();
  static QCoro::Task<> runSearch(QPointer<DocumentSearchView> self, std::uint64_t generation, DocumentStatePtr state,
                                 QString query);
  void showPhase(Phase phase);
  void fitHeight();
  void showMessage(const QString& glyph, const QString& title, const QString& help);
  QWidget* buildTile(const SearchResult& result);
  void clearList();
  void setCurrent(int index);

  DocumentSearchSources sources_;
  QLineEdit* field_;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QTimer* debounce_;
  Phase phase_ = Phase::empty;
  // The search shown or under way: its query and the state it searched.
  QString cachedQuery_;
  DocumentStatePtr cachedState_;
  std::uint64_t generation_ = 0;
  bool openFirstWhenDone_ = false;
  int current_ = -1;
  std::vector<SearchResult> results_;
};

}  // namespace quillet
