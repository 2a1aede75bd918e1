#pragma once

// The catalogue from which the user puts tools on the tool bar and starts
// imports: the import kinds, the tool presets of every pack and the
// favourites among them, narrowed by a search and a pack filter.

#include <application/dialogs/add_dialog_model.h>

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;

namespace quillet {

// What the dialog asks of the open editor.
class AddDialogHost {
 public:
  virtual ~AddDialogHost() = default;
  // The packs, the core pack first: (key, pack).
  virtual QCoro::Task<std::vector<std::pair<QString, NoteData>>> loadPacks() = 0;
  virtual List<PackAssetLocation> favorites() const = 0;
  virtual void toggleFavorite(const PackAssetLocation& location) = 0;
  // Appends the tool to the tool bar (and makes it current unless it acts
  // once); false when no document is loaded.
  virtual bool addTool(const Tool& tool) = 0;
  // Runs a one-shot tool once without adding it.
  virtual void playTool(const Tool& tool) = 0;
  virtual void startImport(ImportType type) = 0;
  // The pack's name as the user knows it.
  virtual QString packDisplayName(const QString& key) const { return key; }
};

class AddDialog : public ResponsiveDialog {
  Q_OBJECT
 public:
  AddDialog(QWidget* parent, std::shared_ptr<AddDialogHost> host);

  // Loads the presets; the dialog shows a progress text until then.
  QCoro::Task<> load();
  const std::vector<AddPreset>& presets() const { return presets_; }
  QLineEdit* searchField() const { return search_; }
  void setPackFilter(std::optional<QString> pack);
  // The tiles shown, by section title, for the tests and the real-window check.
  std::vector<std::pair<QString, QStringList>> shownTiles() const;
  // Taps a tile by its title (the first one found), as a user would.
  bool tapTile(const QString& title);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void rebuildFilters();
  QWidget* presetTile(std::size_t index, bool inFavorites);
  QWidget* importTile(ImportType type);

  std::shared_ptr<AddDialogHost> host_;
  std::vector<AddPreset> presets_;
  bool loaded_ = false;
  std::optional<QString> packFilter_;
  QLineEdit* search_ = nullptr;
  QWidget* filters_ = nullptr;
  QScrollArea* body_ = nullptr;
  int columns_ = 0;
};

// Opens the dialog over the parent; it closes itself.
void openAddDialog(QWidget* parent, std::shared_ptr<AddDialogHost> host);

}  // namespace quillet
