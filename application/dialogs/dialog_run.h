#pragma once

// What the import and creation dialogs share: their buttons, and showing a
// dialog window-modal while the caller waits without blocking the loop.

#include <material_vireo/dialogs/name_dialog.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <type_traits>

class QLabel;
class QPushButton;

namespace quillet {

// A button of a dialog's action row; filled for the confirming one.
QPushButton* dialogButton(const QString& text, const char* objectName, bool filled = false);
// A label that shows outside text as it is: never as rich text, never a link.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Opens the dialog and completes with its result once it closes; the
// dialog is deleted afterwards. A dialog deleted while open gives Rejected.
QCoro::Task<int> runDialog(QPointer<QDialog> dialog);
// Runs the dialog and, when it is accepted, gives what `read` takes from it
// at that moment; none when it is cancelled or dismissed.
template <class Dialog, class Read>
QCoro::Task<std::optional<std::decay_t<std::invoke_result_t<Read&, Dialog&>>>> runDialogReading(Dialog* dialog,
                                                                                               Read read) {
  std::optional<std::decay_t<std::invoke_result_t<Read&, Dialog&>>> value;
  QPointer<Dialog> shown(dialog);
  QObject::connect(dialog, &QDialog::accepted, dialog, [&value, &read, shown] {
    if (shown) value = read(*shown);
  });
  auto running = runDialog(dialog);
  const int result = co_await running;
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return value;
}

// Asks for a name window-modally; none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askName(QWidget* parent, NameDialogOptions options);
// The name dialog's check made from a validator of the naming rules.
std::function<TextCheck(const QString& initial)> nameDialogCheck(NameValidatorFactory validator);
// The validator's three messages in the widget kit's language of the widget.
NameValidatorMessages nameValidatorMessages(const QWidget* widget);

}  // namespace quillet
