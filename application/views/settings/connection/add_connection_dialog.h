#pragma once

#include <application/views/settings/connection/connection_form.h>
#include <material_vireo/dialogs/responsive_dialog.h>

#include <QByteArray>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillet {

class ConnectionIconClient;
class ConnectionIconField;
class SettingsCubit;

// Adds a storage connection. A WebDAV server is tested first (address,
// login, and a certificate the platform does not trust, shown by its
// fingerprint), then named and given its folders; a local folder starts at
// that second stage. The connection is added once its passwords are stored;
// every error leaves the dialog open with what was typed.
class AddConnectionDialog : public ResponsiveAlertDialog {
  Q_OBJECT

 public:
  AddConnectionDialog(QWidget* parent, SettingsCubit& settings, bool dav);
  ~AddConnectionDialog() override;

  bool isDav() const { return dav_; }
  bool isConnected() const { return connected_; }
  bool isBusy() const { return busy_; }
  const std::optional<QString>& acceptedFingerprint() const { return accepted_; }
  ConnectionForm form() const;

  QLineEdit* urlField() const { return url_; }
  QLineEdit* usernameField() const { return username_; }
  QLineEdit* passwordField() const { return password_; }
  QLineEdit* encryptionPasswordField() const { return encryption_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* baseFolderField() const { return base_; }
  QLineEdit* documentsFolderField() const { return documents_; }
  QLineEdit* templatesFolderField() const { return templates_; }
  QLineEdit* packsFolderField() const { return packs_; }
  QCheckBox* syncRootBox() const { return syncRoot_; }
  ConnectionIconField* iconField() const { return icon_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* connectButton() const { return connect_; }
  QPushButton* createButton() const { return create_; }

  // The buttons' actions, for the keyboard and for tests.
  void startConnect();
  void startCreate();
  void cancelStage();

 private:
  static QCoro::Task<> runConnect(QPointer<AddConnectionDialog> self);
  static QCoro::Task<> runCreate(QPointer<AddConnectionDialog> self);
  QWidget* buildContent();
  QWidget* buildConnectStage(QWidget* inner);
  QWidget* buildDetailsStage(QWidget* inner);
  QWidget* buildAdvancedFolders();
  void refreshStage();
  void setBusy(bool busy);

  SettingsCubit& settings_;
  bool dav_;
  bool connected_;
  bool busy_ = false;
  std::optional<QString> accepted_;
  std::optional<QByteArray> chosenIcon_;
  std::unique_ptr<ConnectionIconClient> iconClient_;

  QLineEdit* url_ = nullptr;
  QLineEdit* username_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* encryption_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* base_ = nullptr;
  QLineEdit* documents_ = nullptr;
  QLineEdit* templates_ = nullptr;
  QLineEdit* packs_ = nullptr;
  QCheckBox* syncRoot_ = nullptr;
  ConnectionIconField* icon_ = nullptr;
  QWidget* connectStage_ = nullptr;
  QWidget* detailsStage_ = nullptr;
  QWidget* advanced_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* create_ = nullptr;
};

// Opens the dialog for a new connection of that kind, without waiting for it.
void openAddConnectionDialog(QWidget* parent, SettingsCubit& settings, bool dav);

}  // namespace quillet
