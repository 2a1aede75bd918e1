#pragma once

// Asks where a new pack item goes: one of the stored packs and the item's name.

#include <application/services/quillet_file_system.h>
#include <quillet_api/models/pack/pack_asset_location.h>

#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quillet {

class AssetDialog : public QDialog {
 public:
  struct Answer {
    PackAssetLocation location;
    // The pack as the dialog listed it.
    NoteData pack;
  };

  AssetDialog(std::vector<QuilletFileSystem::PackEntry> packs, const QString& initialName, QWidget* parent = nullptr);

  // None while no pack is chosen or the name is blank.
  std::optional<Answer> answer() const;
  QComboBox* packField() const { return packs_; }
  QLineEdit* nameField() const { return name_; }

 private:
  std::vector<QuilletFileSystem::PackEntry> entries_;
  QComboBox* packs_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace quillet
