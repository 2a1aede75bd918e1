#pragma once

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillet {

// A check of a text: an error message, or none when the text is fine.
using TextCheck = std::function<std::optional<QString>(const QString& text)>;

struct NameDialogOptions {
  // Receives the starting value and gives the check of the field.
  std::function<TextCheck(const QString& initial)> validator;
  QString value;
  QString title;   // "Please enter a name" when empty
  QString hint;    // "Name" when empty
  QString button;  // "Create" when empty
  bool obscureText = false;
};

// Asks for a name; the check runs only when submitting.
class NameDialog : public ResponsiveAlertDialog {
  Q_OBJECT

 public:
  NameDialog(QWidget* parent, NameDialogOptions options);
  static std::optional<QString> ask(QWidget* parent, NameDialogOptions options);

  QString text() const;
  QLineEdit* field() const { return field_; }
  QLabel* errorLabel() const { return error_; }
  QPushButton* submitButton() const { return submit_; }
  // Runs the check and accepts the dialog when it passes.
  void submit();

 private:
  TextCheck check_;
  QLineEdit* field_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* submit_ = nullptr;
};

}  // namespace quillet
