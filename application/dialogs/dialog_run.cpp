/*
 * Builds the small pieces that dialogs share and runs a dialog as a coroutine. runDialog opens the
 * dialog, suspends the caller and resumes it from whichever comes first, the finished signal or
 * the destruction of the dialog. The remaining functions connect the name dialog to naming rules
 * and to localized messages.
 */
#include <application/dialogs/dialog_run.h>

#include <async_state/async/completer.h>
#include <material_vireo/l10n/vireo_localizations.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace quillet {

QPushButton* dialogButton(const QString& text, const char* objectName, bool filled) {
  auto* button = new QPushButton(text);
  button->setObjectName(QLatin1String(objectName));
  // Without this a focused Cancel or No would become the default button and answer Enter in place
  // of the confirming one.
  button->setAutoDefault(false);
  if (filled) {
    // Enter confirms.
    button->setDefault(true);
    button->setProperty("vireoVariant", QStringLiteral("filled"));
  } else {
    button->setFlat(true);
  }
  return button;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  label->setText(text);
  return label;
}

QCoro::Task<int> runDialog(QPointer<QDialog> dialog) {
  // A dialog that is already gone counts as dismissed.
  if (!dialog) co_return QDialog::Rejected;
  Completer<int> done;
  QObject::connect(dialog, &QDialog::finished, [done](int result) mutable { done.complete(result); });
  // Deleted while open (with its parent, say), it never finishes: the waiter
  // goes on after the deletion, not inside it.
  QObject::connect(dialog, &QObject::destroyed, qApp, [done]() mutable {
    QMetaObject::invokeMethod(qApp, [done]() mutable { done.complete(int(QDialog::Rejected)); }, Qt::QueuedConnection);
  });
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  auto waiting = done.wait();
  const int result = co_await waiting;
  // The dialog may have been destroyed during the wait; the QPointer is null then and nothing is
  // left to delete.
  if (dialog) dialog->deleteLater();
  co_return result;
}

QCoro::Task<std::optional<QString>> askName(QWidget* parent, NameDialogOptions options) {
  auto* dialog = new NameDialog(parent, std::move(options));
  auto asking = runDialogReading(dialog, [](NameDialog& d) { return d.text(); });
  co_return co_await asking;
}

std::function<TextCheck(const QString& initial)> nameDialogCheck(NameValidatorFactory validator) {
  // The factory runs once for an initial name, and the check it returns then serves the texts
  // typed after it.
  return [validator = std::move(validator)](const QString& initial) -> TextCheck {
    NameValidator check = validator(initial);
    return [check = std::move(check)](const QString& text) { return check(text); };
  };
}

NameValidatorMessages nameValidatorMessages(const QWidget* widget) {
  const VireoLocalizations& kit = VireoLocalizations::of(widget);
  return {.shouldNotEmpty = kit.shouldNotEmpty(), .alreadyExists = kit.alreadyExists(), .invalidName = kit.invalidName()};
}

}  // namespace quillet
