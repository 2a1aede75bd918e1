#pragma once

// Joins someone else's session: takes the pasted invitation link (or the
// bare share address) and gives the address to connect to.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;

namespace quillet {

// The address to join for the pasted text, or the message that refuses it.
struct ConnectCheck {
  std::optional<QString> address;
  QString error;
};
ConnectCheck checkConnectText(const QString& text, const QString& empty, const QString& invalid);

class ConnectCollaborationDialog : public ResponsiveAlertDialog {
  Q_OBJECT

 public:
  explicit ConnectCollaborationDialog(QWidget* parent);

  QLineEdit* urlField() const { return url_; }
  const QString& address() const { return address_; }
  // Checks the field and closes with its address when it passes.
  void submit();

 private:
  QLineEdit* url_ = nullptr;
  QLabel* error_ = nullptr;
  QString address_;
};

// The address to join; none when cancelled.
QCoro::Task<std::optional<QString>> showConnectCollaborationDialog(QWidget* parent);

}  // namespace quillet
