/*
 * Builds the alerts used around storage connections and turns the button pressed into a bool.
 * showConnectionAlert does the work: it makes the buttons and the text body, runs the dialog and
 * waits for its result. The other two functions only fill in a ConnectionAlert and await it, one
 * dropping the answer and one passing it on.
 */
#include <application/views/settings/connection/connection_alerts.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

// The alert is taken by value because callers create the task first and await it later. A
// temporary passed by reference would be gone by the time the coroutine resumes.
QCoro::Task<bool> showConnectionAlert(QWidget* parent, ConnectionAlert alert) {
  QList<QWidget*> actions;
  // Stays null for an alert with a single answer, and is tested again below before its click is
  // connected.
  QPushButton* no = nullptr;
  if (alert.no) {
    no = dialogButton(*alert.no, "alertNo");
    actions << no;
  }
  QPushButton* yes = dialogButton(alert.yes, "alertYes", !alert.yesIsDestructive);
  yes->setProperty("vireoDestructive", alert.yesIsDestructive);
  actions << yes;
  // The body builder captures its own copies, so it does not depend on this coroutine's
  // parameters.
  const QString text = alert.text;
  const std::optional<QString> detail = alert.detail;
  auto* dialog = new ResponsiveAlertDialog(parent, 0, {.title = alert.title, .actions = actions},
                                           [text, detail](bool) -> QWidget* {
                                             auto* body = new QWidget;
                                             auto* column = new QVBoxLayout(body);
                                             column->setContentsMargins(0, 0, 0, 0);
                                             QLabel* main = plainLabel(text, body);
                                             main->setObjectName(QStringLiteral("alertText"));
                                             column->addWidget(main);
                                             // Without a detail no second label is made, so the
                                             // text is not followed by an empty line.
                                             if (detail) {
                                               QLabel* small = plainLabel(*detail, body);
                                               small->setObjectName(QStringLiteral("alertDetail"));
                                               QFont font = small->font();
                                               font = scaledFont(font, 0.85);
                                               small->setFont(font);
                                               column->addWidget(small);
                                             }
                                             return body;
                                           });
  dialog->setObjectName(QLatin1String(alert.objectName));
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  if (no) QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  auto running = runDialog(dialog);
  // Compares with Accepted rather than testing for a rejection, so any other way of closing counts
  // as a no.
  co_return co_await running == QDialog::Accepted;
}

// There is only one button, so the result carries no information and is ignored. Awaiting this
// returns once the user has closed the alert.
QCoro::Task<> showCreatingError(QWidget* parent, QString message, std::optional<QString> error) {
  auto showing = showConnectionAlert(parent, {.title = AppLocalizations::of(parent).errorWhileCreatingConnection(),
                                              .text = std::move(message),
                                              .detail = std::move(error),
                                              .yes = KitTexts::ok(),
                                              .objectName = "connectionError"});
  co_await showing;
}

// Only asks. The caller has to carry out the removal when the result is true.
QCoro::Task<bool> showDeleteConnectionDialog(QWidget* parent, QString label) {
  const AppLocalizations& l = AppLocalizations::of(parent);
  auto asking = showConnectionAlert(parent, {.title = l.deleteConnection(),
                                             .text = l.deleteConnectionDescription(label),
                                             .yes = l.delete_(),
                                             .no = KitTexts::cancel(),
                                             .yesIsDestructive = true,
                                             .objectName = "deleteConnection"});
  co_return co_await asking;
}

}  // namespace quillet
