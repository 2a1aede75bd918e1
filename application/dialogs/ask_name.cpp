/*
 * Runs the widget kit's name dialog with a validator from the file system API, adapting one's
 * interface to the other. The caller awaits the result while the dialog is open.
 */
#include <application/dialogs/ask_name.h>

#include <application/dialogs/dialog_run.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>

namespace quillet {

NameValidatorMessages nameValidatorMessages(const QWidget* context) {
  const VireoLocalizations& kit = VireoLocalizations::of(context);
  return {.shouldNotEmpty = kit.shouldNotEmpty(), .alreadyExists = kit.alreadyExists(), .invalidName = kit.invalidName()};
}

QCoro::Task<std::optional<QString>> askCheckedName(QWidget* parent, NameValidatorFactory validator, QString value,
                                                   QString button, QString objectName) {
  // The validator is made in two steps: the factory receives the initial name and yields the
  // check, which then runs on each text handed to it. Both lambdas hold copies, so they do not
  // depend on this function's parameters.
  auto* dialog = new NameDialog(parent, {.validator = [validator](const QString& initial) -> TextCheck {
                                           const NameValidator check = validator(initial);
                                           return [check](const QString& text) { return check(text); };
                                         },
                                         .value = std::move(value),
                                         .button = std::move(button)});
  dialog->setObjectName(objectName);
  auto asking = runDialogReading(dialog, [](NameDialog& d) { return d.text(); });
  co_return co_await asking;
}

}  // namespace quillet
