#pragma once

// The pack manager: the packs of one storage connection as cards, searched
// by name, author and description; creating, editing, deleting, importing
// and exporting them, re-installing the built-in core pack and copying a
// pack into the open document. Its companion lists the packs the open
// document carries, installs one into the store and removes them.
// Deleting a pack and replacing a customised core pack ask first; every
// failure is shown and the dialog stays usable.

#include <application/dialogs/packs/pack_section_views.h>
#include <async_state/core/subscription.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class PackDialog;

struct PacksDialogOptions {
  // Leaves out "Bundled packs" and "Bundle pack in document".
  bool hideDocumentActions = false;
  PackEditorContext context;
};

class PacksDialog : public ResponsiveDialog {
  Q_OBJECT

 public:
  PacksDialog(QWidget* parent, PacksDialogOptions options);
  ~PacksDialog() override;

  const std::optional<ExternalStorage>& connection() const { return connection_; }
  bool isLoading() const { return loading_; }
  const std::optional<QString>& loadError() const { return loadError_; }
  // The readable packs of the store, in its order.
  const std::vector<QuilletFileSystem::PackEntry>& packs() const { return packs_; }
  // The keys of the cards, in grid order.
  QStringList shownKeys() const;
  QWidget* card(const QString& key) const;
  // The entries of a card's menu (also its secondary click).
  QMenu* cardMenu(const QString& key) const;
  int gridColumns() const { return columns_; }

  QLineEdit* searchField() const { return search_; }
  QComboBox* connectionBox() const { return connections_; }
  QPushButton* createButton() const { return create_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* bundledButton() const { return bundled_; }
  QToolButton* exportButton() const { return export_; }
  QLabel* leftOutLabel() const { return leftOut_; }
  PackDialog* openEditor() const;
  QWidget* openBundledPacks() const { return bundledDialog_.data(); }

  // What the controls do; each shows its own failure.
  QCoro::Task<> refresh();
  void setConnection(std::optional<ExternalStorage> connection);
  QCoro::Task<> makeNewPack();
  QCoro::Task<> openPackEditor(QString key);
  QCoro::Task<> deletePack(QString key);
  QCoro::Task<> importPack();
  QCoro::Task<> importCorePack();
  QCoro::Task<> exportPacks(bool textBased);
  QCoro::Task<> exportPack(QString key, bool textBased);
  void bundlePack(const QString& key);
  void showBundledPacks();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The manager from its parts: the header with its actions, the search,
  // the list of packs and the footer's buttons.
  QWidget* buildLayout();
  QHBoxLayout* buildHeader(QWidget* column);
  void buildSearch(QWidget* column);
  QWidget* buildPackList(QWidget* column);
  QHBoxLayout* buildFooter();
  std::shared_ptr<QuilletFileSystem::NoteDataSystem> store() const;
  QCoro::Task<> addPack(NoteData pack, std::optional<QString> name);
  std::optional<NoteData> packOf(const QString& key) const;
  void showPacks();
  QWidget* makeCard(const QuilletFileSystem::PackEntry& entry);
  // Windowed: as wide as the number of packs allows, as high as the list needs.
  void fitSize();
  void tell(const QString& reason);
  // Runs an operation, showing what it throws.
  void launch(QCoro::Task<> task, const QString& what);

  PacksDialogOptions options_;
  std::optional<ExternalStorage> connection_;
  std::vector<QuilletFileSystem::PackEntry> packs_;
  QStringList unreadable_;
  bool loading_ = false;
  std::optional<QString> loadError_;
  // Only the newest listing is shown.
  int generation_ = 0;
  int columns_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QLineEdit* search_ = nullptr;
  QComboBox* connections_ = nullptr;
  QPushButton* create_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* bundled_ = nullptr;
  QToolButton* export_ = nullptr;
  QLabel* leftOut_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* area_ = nullptr;
  QVBoxLayout* areaLayout_ = nullptr;
  QWidget* shown_ = nullptr;
  std::vector<std::pair<QString, QWidget*>> cards_;
  std::map<QString, QMenu*> menus_;
  QPointer<PackDialog> editor_;
  QPointer<QWidget> bundledDialog_;
  Subscription settingsSubscription_;
};

// The packs the open document carries: a tap installs one into the default
// connection's store (after the same question as an import), the delete
// button removes it from the document.
class BundledPacksDialog : public ResponsiveDialog {
  Q_OBJECT

 public:
  BundledPacksDialog(QWidget* parent, PackEditorContext context, std::function<void()> onInstalled);

  QListWidget* list() const { return list_; }
  const QStringList& names() const { return names_; }
  QCoro::Task<> install(QString name);
  void remove(const QString& name);

 private:
  void rebuild();

  PackEditorContext context_;
  std::function<void()> onInstalled_;
  QStringList names_;
  QListWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  Subscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~BundledPacksDialog() override { *alive_ = false; }
};

// Shows the pack manager over the parent's window; it deletes itself when closed.
PacksDialog* openPacksDialog(QWidget* parent, PacksDialogOptions options);

}  // namespace quillet
