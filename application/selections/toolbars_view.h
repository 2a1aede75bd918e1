#pragma once

// The tool bars stored in the packs of the default connection: which one the
// document uses, applying one (the document's tool bar is replaced whole),
// and saving the document's tool bar into a pack under a new name.

#include <application/services/quillet_file_system.h>
#include <async_state/core/subscription.h>
#include <quillet_api/models/pack/pack_item.h>
#include <quillet_api/models/pack/toolbar.h>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;

namespace quillet {

class AssetDialog;
class DocumentBloc;


struct ToolbarsViewContext {
  DocumentBloc* bloc = nullptr;
  QuilletFileSystem* fileSystem = nullptr;
  // Gives the keyboard back to the canvas after a tool bar is applied.
  std::function<void()> focusCanvas;
};

class ToolbarsView : public QWidget {
 public:
  using Item = PackItem<Toolbar>;
  struct Row {
    QString title;
    QString subtitle;
    bool selected = false;
    bool custom = false;
  };

  explicit ToolbarsView(ToolbarsViewContext context, QWidget* parent = nullptr);
  ~ToolbarsView() override;

  bool isLoading() const { return loading_; }
  const std::vector<Item>& toolbars() const { return toolbars_; }
  // The packs left out because they could not be read.
  const QStringList& unreadablePacks() const { return unreadable_; }
  // What the view says went wrong; empty when nothing did.
  QString errorText() const;
  QLineEdit* searchField() const { return search_; }
  QMenu* packMenu() const { return menu_; }
  // The packs' namespaces the list is narrowed to; empty lets all through.
  const QStringList& chosenPacks() const { return chosen_; }
  void setPackChosen(const QString& namespace_, bool chosen);

  // The stored tool bar the document uses: the first whose tool ids are the document's.
  std::optional<Item> currentToolbar() const;
  std::vector<Row> rows() const;
  // A tap on row i: the custom row saves, an item row applies its tool bar.
  void tapRow(int index);
  void applyToolbar(const Item& item);
  QCoro::Task<> saveCurrentToolbar();
  QCoro::Task<> reloadToolbars();
  // The save's dialog while it is open, for the caller's focus and for tests.
  AssetDialog* openAssetDialog() const;

 private:
  QCoro::Task<> loadToolbars();
  std::vector<Item> shownToolbars() const;
  void rebuild();
  void showError(QString text);

  ToolbarsViewContext context_;
  std::shared_ptr<QuilletFileSystem::NoteDataSystem> packSystem_;
  std::vector<Item> toolbars_;
  QStringList unreadable_;
  QString saveError_;
  bool loading_ = true;
  int generation_ = 0;
  QStringList chosen_;
  QLineEdit* search_ = nullptr;
  QMenu* menu_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QPointer<QDialog> dialog_;
  Subscription documentSubscription_;
};

}  // namespace quillet
