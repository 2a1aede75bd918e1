#pragma once

// Asks for a password, optionally twice; the caller decides what it opens
// or protects. Empty is refused, blanks are a password like any other.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace quillet {

struct PasswordDialogOptions {
  QString title;
  QString label;
  bool confirm = false;
  std::optional<QString> warning;
  // Why the password given before was refused, shown under the field.
  std::optional<QString> error;
};

class PasswordDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  PasswordDialog(QWidget* parent, PasswordDialogOptions options);

  QLineEdit* passwordField() const { return password_; }
  QLineEdit* confirmField() const { return confirmation_; }
  QLabel* passwordError() const { return passwordError_; }
  QLabel* confirmError() const { return confirmError_; }
  QString password() const;
  // Checks both fields and closes with the password when they pass.
  void submit();

 private:
  QLineEdit* password_ = nullptr;
  QLineEdit* confirmation_ = nullptr;
  QLabel* passwordError_ = nullptr;
  QLabel* confirmError_ = nullptr;
};

// Hides the field's text behind a button at its end that shows and hides
// it; the field's object name, with "Visibility", names the button.
void addRevealButton(QLineEdit* field);

// The entered password; none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showPasswordDialog(QWidget* parent, PasswordDialogOptions options);

}  // namespace quillet
