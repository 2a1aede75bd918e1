#pragma once

// Joins someone else's session: takes the pasted invitation link (or the
// bare share address) and gives the address to connect to.

#include <application/cubits/settings/collaboration_settings.h>
#include <material_vireo/dialogs/responsive_dialog.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace quillet {

class SettingsCubit;

// The address to join for the pasted text, or the message that refuses it.
struct ConnectCheck {
  std::optional<QString> address;
  QString error;
};
ConnectCheck checkConnectText(const QString& text, const QString& empty, const QString& invalid);

// What the dialog closes with: the address and the options chosen for
// this session only (none: the stored default).
struct ConnectRequest {
  QString address;
  std::optional<CollaborationSettings> settings;
};

class ConnectCollaborationDialog : public ResponsiveAlertDialog {
  Q_OBJECT

 public:
  // Without settings no options are offered.
  explicit ConnectCollaborationDialog(QWidget* parent, SettingsCubit* settings = nullptr);

  QLineEdit* urlField() const { return url_; }
  const QString& address() const { return address_; }
  const std::optional<CollaborationSettings>& sessionSettings() const { return session_; }
  // Checks the field and closes with its address when it passes.
  void submit();
  ~ConnectCollaborationDialog() override { *alive_ = false; }

 private:
  QLineEdit* url_ = nullptr;
  QLabel* error_ = nullptr;
  QString address_;
  SettingsCubit* settings_;
  std::optional<CollaborationSettings> session_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What to join; none when cancelled.
QCoro::Task<std::optional<ConnectRequest>> showConnectCollaborationDialog(QWidget* parent,
                                                                          SettingsCubit* settings = nullptr);

}  // namespace quillet
