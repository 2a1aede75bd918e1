#include <application/dialogs/collaboration/connect_collaboration_dialog.h>

#include <application/api/open/launch_links.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillet {

ConnectCheck checkConnectText(const QString& text, const QString& empty, const QString& invalid) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {std::nullopt, empty};
  if (!QUrl(trimmed, QUrl::StrictMode).isValid()) return {std::nullopt, invalid};
  const QString address = parseConnectUri(trimmed).trimmed();
  if (address.isEmpty()) return {std::nullopt, invalid};
  return {address, QString()};
}

ConnectCollaborationDialog::ConnectCollaborationDialog(QWidget* parent)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).collaboration(),
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(AppLocalizations::of(parent).connect(), "connect", true)},
                             .constraints = QSize(400, 400)},
                            [parent](bool) {
                              auto* body = new QWidget;
                              auto* layout = new QVBoxLayout(body);
                              layout->setContentsMargins(0, 0, 0, 0);
                              auto* field = new QLineEdit(body);
                              field->setObjectName(QStringLiteral("urlField"));
                              field->setPlaceholderText(AppLocalizations::of(parent).url());
                              layout->addWidget(field);
                              QLabel* error = plainLabel(QString(), body);
                              error->setObjectName(QStringLiteral("urlError"));
                              error->hide();
                              layout->addWidget(error);
                              return body;
                            }) {
  setObjectName(QStringLiteral("connectCollaborationDialog"));
  url_ = findChild<QLineEdit*>(QStringLiteral("urlField"));
  error_ = findChild<QLabel*>(QStringLiteral("urlError"));
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("connect")), &QPushButton::clicked, this,
          &ConnectCollaborationDialog::submit);
  connect(url_, &QLineEdit::returnPressed, this, &ConnectCollaborationDialog::submit);
  url_->setFocus();
}

void ConnectCollaborationDialog::submit() {
  const ConnectCheck check = checkConnectText(url_->text(), VireoLocalizations::of(this).shouldNotEmpty(),
                                              AppLocalizations::of(parentWidget()).urlNotValid());
  error_->setVisible(!check.address);
  error_->setText(check.error);
  if (!check.address) return;
  address_ = *check.address;
  accept();
}

QCoro::Task<std::optional<QString>> showConnectCollaborationDialog(QWidget* parent) {
  auto running = runDialogReading(new ConnectCollaborationDialog(parent),
                                  [](ConnectCollaborationDialog& dialog) { return dialog.address(); });
  co_return co_await running;
}

}  // namespace quillet
