#pragma once

// Asks where a new pack item goes: one of the stored packs and the item's
// name (not blank, no "/" or "\", not "." or ".."). With a way to create a
// pack it offers "Create pack" too, and selects the new pack.

// moc cannot parse the C++20 concepts of the file system's headers.
#ifndef Q_MOC_RUN
#include <application/services/quillet_file_system.h>
#endif
#include <quillet_api/models/pack/pack_asset_location.h>

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillet {

class AssetDialog : public QDialog {
 public:
  struct Answer {
    PackAssetLocation location;
    // The pack as the dialog listed it.
    NoteData pack;
  };
  // Makes a new pack and gives it with its key; none when the user gave up.
  using PackCreator = std::function<QCoro::Task<std::optional<QuilletFileSystem::PackEntry>>(QWidget* parent)>;

  AssetDialog(std::vector<QuilletFileSystem::PackEntry> packs, const QString& initialName, QWidget* parent = nullptr,
              PackCreator createPack = {});

  // None while no pack is chosen or the name is blank.
  std::optional<Answer> answer() const;
  QComboBox* packField() const { return packs_; }
  QLineEdit* nameField() const { return name_; }
  QToolButton* createPackButton() const { return create_; }
  // What "Create pack" does.
  QCoro::Task<> createPack();

 private:
  void refresh();

  std::vector<QuilletFileSystem::PackEntry> entries_;
  PackCreator creator_;
  QComboBox* packs_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* ok_ = nullptr;
  QToolButton* create_ = nullptr;
};

// True when the pack holds no item of that name among `names`, else only
// after the user agreed to replace it.
QCoro::Task<bool> confirmReplaceItem(QWidget* parent, QStringList names, QString name);
// Asks `question` with Yes and No, No the default; true for Yes.
QCoro::Task<bool> confirmReplace(QWidget* parent, QString question, QString objectName);

}  // namespace quillet
