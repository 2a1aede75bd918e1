/*
 * Asks yes-or-no questions before something is deleted and turns the answer into a bool. Each
 * confirm function creates its dialog on the heap, hands it to runDialog, which shows it and
 * deletes it after it closes, and compares the result with QDialog::Accepted. The dialogs look up
 * their own buttons by object name, so the names given when the buttons are made and those used in
 * the lookup must stay equal.
 */
#include <application/dialogs/delete_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>

#include <material_vireo/widgets/kit_texts.h>

#include <QLabel>
#include <QPushButton>

namespace quillet {

// The content callback captures its own copy of the question, since the reference need not outlive
// the constructor call.
AreYouSureDialog::AreYouSureDialog(QWidget* parent, const QString& question, const QString& prefix)
    : ResponsiveAlertDialog(parent, 0,
                            {.title = AppLocalizations::of(parent).areYouSure(),
                             .actions = {dialogButton(AppLocalizations::of(parent).no(), (prefix + QStringLiteral("No")).toLatin1().constData()),
                                         dialogButton(AppLocalizations::of(parent).yes(), (prefix + QStringLiteral("Yes")).toLatin1().constData(),
                                                      true)}},
                            [question](bool) { return plainLabel(question); }) {
  setObjectName(prefix + QStringLiteral("Dialog"));
  // The base constructor already holds the buttons, so they can be found as children here; the
  // prefix "delete" finds "deleteNo" and "deleteYes".
  connect(findChild<QPushButton*>(prefix + QStringLiteral("No")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(prefix + QStringLiteral("Yes")), &QPushButton::clicked, this, &QDialog::accept);
}

DeleteDialog::DeleteDialog(QWidget* parent)
    : AreYouSureDialog(parent, AppLocalizations::of(parent).reallyDelete(), QStringLiteral("delete")) {}

// Question and prefix are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<bool> confirmYesNo(QWidget* parent, QString question, QString prefix) {
  auto running = runDialog(new AreYouSureDialog(parent, question, prefix));
  co_return co_await running == QDialog::Accepted;
}

QCoro::Task<bool> confirmDelete(QWidget* parent) {
  auto running = runDialog(new DeleteDialog(parent));
  co_return co_await running == QDialog::Accepted;
}

RemoveDialog::RemoveDialog(QWidget* parent, const QString& title)
    : ResponsiveAlertDialog(parent, 0,
                            {.title = title,
                             .actions = {dialogButton(KitTexts::cancel(), "removeCancel"),
                                         dialogButton(AppLocalizations::of(parent).delete_(), "removeDelete", true)}},
                            [parent](bool) { return plainLabel(AppLocalizations::of(parent).removeConfirm()); }) {
  setObjectName(QStringLiteral("removeDialog"));
  connect(findChild<QPushButton*>(QStringLiteral("removeCancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("removeDelete")), &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> confirmRemove(QWidget* parent, QString title) {
  auto running = runDialog(new RemoveDialog(parent, title));
  co_return co_await running == QDialog::Accepted;
}

}  // namespace quillet
