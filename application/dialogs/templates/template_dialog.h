#pragma once

// Where a new document gets its template and where stored templates are
// managed: the templates of one store (the default connection's at first)
// with the built-in ones of one tone, searched, grouped by directory, shown
// as a list (compact) or a grid with a details pane (wide), selected for
// export, tool override and deletion, and, in the editor, the open document
// stored as a new template.

// moc reads no further than these declarations and cannot parse the C++20
// concepts of the file system's headers.
#ifndef Q_MOC_RUN
#include <application/dialogs/templates/template_actions.h>
#include <application/views/navigation/open_new_document.h>
#endif
#include <material_vireo/dialogs/responsive_dialog.h>
#include <quillet_api/models/texture/pattern_template.h>

#include <async_state/core/subscription.h>

#include <QPointer>
#include <QStringList>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class EditorController;
class SettingsCubit;
class TemplateDetailsView;

struct TemplateDialogContext {
  SettingsCubit* settings = nullptr;
  QuilletFileSystem* fileSystem = nullptr;
  // Opens the new document's route: in place of the current page with a
  // bloc (the editor's own opener asks about unsaved work first), over it
  // without one.
  RouteOpener navigate;
  // The open document, only in the editor: it adds the create-template
  // button, tool override and the entries that act on the document.
  DocumentBloc* bloc = nullptr;
  EditorController* controller = nullptr;
};

// The stored templates whose metadata name contains the search text (both
// lower-cased); one without metadata or name always stays.
std::vector<TemplateFile> filterTemplates(const std::vector<TemplateFile>& files, const QString& search);
// The templates by parent directory ("/" for the root, also for "."),
// sorted by directory.
std::vector<std::pair<QString, std::vector<TemplateFile>>> groupTemplates(const std::vector<TemplateFile>& files);

class TemplateDialog : public ResponsiveAlertDialog {
  Q_OBJECT

 public:
  TemplateDialog(QWidget* parent, TemplateDialogContext context);
  ~TemplateDialog() override;

  // Reads the store and the built-in templates of the tone again.
  QCoro::Task<> load();
  bool isLoaded() const { return loaded_; }
  // Shows another connection's templates (none: the local storage).
  void useConnection(const std::optional<ExternalStorage>& connection);
  void toggleBackground();
  PatternBackground background() const { return background_; }

  void select(const QString& path);
  void unselect(const QString& path);
  void invertSelection();
  // Selects every listed stored template, or clears when all are selected.
  void toggleSelectAll();
  const QStringList& selection() const { return selection_; }
  QCoro::Task<> deleteSelection();
  QCoro::Task<> overrideSelectedTools();
  QCoro::Task<> exportTemplates(bool useSelected, bool textBased);
  // Shows the template in the details pane.
  void showTemplate(const NoteData& templ);
  // Makes the document and leaves for it; the dialog closes.
  void createDocument(const NoteData& templ, std::optional<Area> area);
  void showCreateDialog();

  bool isCompact() const;
  QLineEdit* searchField() const { return search_; }
  // The listed entries (stored by path, built-in by name) and group headers, in order.
  QStringList listedEntries() const;
  QStringList groupHeaders() const;
  QWidget* selectionBar() const { return selectionBar_; }
  TemplateDetailsView* detailsView() const { return details_; }
  QLabel* emptyDetails() const { return emptyDetails_; }
  QToolButton* createTemplateButton() const { return createButton_; }
  const std::shared_ptr<TemplateStore>& store() const { return store_; }

 protected:
  // As large as its constraints and the screen allow.
  QSize sizeHint() const override { return {1200, 800}; }
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildContent();
  void rebuild();
  QWidget* buildHeader(const std::optional<QString>& key, QWidget* parent);
  QWidget* buildItem(const TemplateFile& file, bool isCore, QWidget* parent);
  void buildSelectionBar();
  std::vector<TemplateFile> filteredStored() const;
  std::vector<NoteData> filteredCore() const;
  std::optional<NoteData> shownTemplate() const;
  void openNew(NoteData templ, std::optional<Area> area);

  TemplateDialogContext context_;
  std::shared_ptr<TemplateStore> store_;
  std::vector<TemplateFile> stored_;
  std::vector<NoteData> core_;
  std::optional<QString> failure_;
  bool loaded_ = false;
  int generation_ = 0;
  QStringList selection_;
  std::optional<NoteData> current_;
  // The load the current template was chosen from: only its cards can be it.
  int currentGeneration_ = -1;
  std::optional<QString> currentKey_;
  PatternBackground background_ = PatternBackground::light;
  Subscription settingsSubscription_;
  int columns_ = 0;
  QLineEdit* search_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  QWidget* pane_ = nullptr;
  QVBoxLayout* paneLayout_ = nullptr;
  TemplateDetailsView* details_ = nullptr;
  QLabel* emptyDetails_ = nullptr;
  QWidget* selectionBar_ = nullptr;
  QToolButton* createButton_ = nullptr;
};

// Opens the template dialog over `parent` and returns at once; the dialog
// deletes itself when it closes.
TemplateDialog* showTemplateDialog(QWidget* parent, TemplateDialogContext context);

}  // namespace quillet
