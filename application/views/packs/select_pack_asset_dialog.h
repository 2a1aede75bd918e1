#pragma once

// The chooser of one item of one kind (a colour palette, a text style sheet)
// out of the core pack and the user packs of the local storage.

#include <application/services/quillet_file_system.h>
#include <quillet_api/models/pack/pack_item.h>

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QListWidget;

namespace quillet {

// The dialog itself lists rows and answers with the chosen row's position.
class SelectPackAssetDialog : public QDialog {
 public:
  struct Row {
    QString title;
    QString subtitle;
    bool selected = false;
  };

  explicit SelectPackAssetDialog(QWidget* parent);

  void setRows(const std::vector<Row>& rows);
  QListWidget* list() const { return list_; }
  // The row taken, none after cancel.
  std::optional<int> chosen() const { return chosen_; }

 private:
  QListWidget* list_;
  std::optional<int> chosen_;
};

// Opens the chooser over the packs of `fileSystem` (the items of each pack as
// `getItems` lists them, the pack order kept) and calls `done` with the item
// chosen, or none when it was cancelled. The row whose location or item
// equals the selection is marked. Returns the open dialog.
template <class T>
SelectPackAssetDialog* openSelectPackAssetDialog(QWidget* parent, QuilletFileSystem& fileSystem,
                                                 std::optional<PackAssetLocation> selectedLocation,
                                                 std::optional<NamedItem<T>> selectedItem,
                                                 std::function<std::vector<NamedItem<T>>(const NoteData&)> getItems,
                                                 std::function<void(std::optional<PackItem<T>>)> done);

// Starts `listing` and hands its packs to `listed` while `dialog` is still open; a failure lists none.
void listPacksFor(SelectPackAssetDialog* dialog, QCoro::Task<std::vector<QuilletFileSystem::PackEntry>> listing,
                  std::function<void(const std::vector<QuilletFileSystem::PackEntry>&)> listed);

template <class T>
SelectPackAssetDialog* openSelectPackAssetDialog(QWidget* parent, QuilletFileSystem& fileSystem,
                                                 std::optional<PackAssetLocation> selectedLocation,
                                                 std::optional<NamedItem<T>> selectedItem,
                                                 std::function<std::vector<NamedItem<T>>(const NoteData&)> getItems,
                                                 std::function<void(std::optional<PackItem<T>>)> done) {
  auto* dialog = new SelectPackAssetDialog(parent);
  auto items = std::make_shared<std::vector<PackItem<T>>>();
  listPacksFor(dialog, fileSystem.getCoreAndUserPacks(),
               [dialog, items, selectedLocation, selectedItem,
                getItems](const std::vector<QuilletFileSystem::PackEntry>& packs) {
                 std::vector<SelectPackAssetDialog::Row> rows;
                 for (const QuilletFileSystem::PackEntry& entry : packs) {
                   for (const NamedItem<T>& named : getItems(entry.second)) {
                     PackItem<T> item = toPack(named, entry.second, entry.first);
                     rows.push_back({.title = item.key(),
                                     .subtitle = getPackDisplayName(entry.second, entry.first),
                                     .selected = item.location() == selectedLocation || named == selectedItem});
                     items->push_back(std::move(item));
                   }
                 }
                 dialog->setRows(rows);
               });
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, items, done](int) {
    const std::optional<int> row = dialog->chosen();
    if (row && *row >= 0 && *row < int(items->size())) {
      done((*items)[std::size_t(*row)]);
    } else {
      done(std::nullopt);
    }
  });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

}  // namespace quillet
