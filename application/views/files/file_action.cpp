/*
 * Turns exceptions from file actions into a log entry and a user message, either awaited with a
 * result or started and left alone. It also builds the options for the dialog that asks for a file
 * name.
 */
#include <application/views/files/file_action.h>

#include <application/api/messages/user_messages.h>
#include <application/i18n/app_localizations.h>
#include <async_state/core/failure.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QWidget>

#include <exception>

namespace quillet {

// `messages` and `context` are read after the await, so they must outlive the action. Null
// `messages` leaves a failure logged but not shown.
QCoro::Task<bool> guardFileAction(QString what, QCoro::Task<> action, UserMessages* messages,
                                  const QWidget* context) {
  std::exception_ptr error;
  try {
    co_await action;
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return true;
  handleFailure(what, error, FailurePolicy::LogOnly);
  if (messages) {
    messages->show(UserMessage{.text = AppLocalizations::of(context).error() + QStringLiteral(": ") + describeException(error),
                               .duration = kReadingDuration});
  }
  co_return false;
}

// The result is dropped, so a caller that needs to know the outcome must await guardFileAction.
void runFileAction(QString what, QCoro::Task<> action, UserMessages* messages, const QWidget* context) {
  // Eager: it runs on after its task object goes.
  guardFileAction(std::move(what), std::move(action), messages, context);
}

NameDialogOptions fileNameDialogOptions(const QString& title, const QString& value) {
  // Both lambdas capture by value because the dialog calls them after this function has returned.
  NameValidatorFactory check = defaultFileNameValidator(NameValidatorMessages{});
  return NameDialogOptions{.validator =
                               [check](const QString& initial) -> TextCheck {
                                 NameValidator validate = check(initial);
                                 return [validate](const QString& text) { return validate(text); };
                               },
                           .value = value,
                           .title = title,
                           .button = QString()};
}

}  // namespace quillet
