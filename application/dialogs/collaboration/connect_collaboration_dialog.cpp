/*
 * Asks for an invitation link or share address and yields the address to join, together with any
 * options chosen for that session. Button and Return key both lead to submit(), which closes the
 * dialog only when checkConnectText() finds an address; otherwise the message appears under the
 * field and the user can try again. Options chosen in the nested dialog wait in the connect dialog
 * until it is accepted. The coroutine at the end copies both into the request.
 */
#include <application/dialogs/collaboration/connect_collaboration_dialog.h>

#include <application/api/open/launch_links.h>
#include <application/dialogs/collaboration/collaboration_options_dialog.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <async_state/async/detach.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillet {

// Success is told by the address, not by the message: a refusal has no address, a pass has an
// empty message. Blank input such as three spaces trims to nothing and gets the `empty` text,
// while other refusals get `invalid`.
ConnectCheck checkConnectText(const QString& text, const QString& empty, const QString& invalid) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {std::nullopt, empty};
  // Strict mode refuses what QUrl would otherwise repair, such as a stray percent sign.
  if (!QUrl(trimmed, QUrl::StrictMode).isValid()) return {std::nullopt, invalid};
  // A well-formed link may still carry no address, so the parsed result is checked again.
  const QString address = parseConnectUri(trimmed).trimmed();
  if (address.isEmpty()) return {std::nullopt, invalid};
  return {address, QString()};
}

// The builder captures only the parent, since the members are not initialised while the base
// constructor runs. Field and error label are therefore fetched by object name in the body.
ConnectCollaborationDialog::ConnectCollaborationDialog(QWidget* parent, SettingsCubit* settings)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).collaboration(),
                             .headerActions = {collaborationIconButton(parent, "collaboration.options",
                                                                       AppLocalizations::of(parent).collaborationOptions(),
                                                                       "connectOptions"),
                                               collaborationHelpButton(parent, "connectHelp")},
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
                              field->setInputMethodHints(Qt::ImhUrlCharactersOnly);
                              layout->addWidget(plainLabel(AppLocalizations::of(parent).url(), body));
                              layout->addWidget(field);
                              QLabel* error = plainLabel(QString(), body);
                              error->setObjectName(QStringLiteral("urlError"));
                              error->hide();
                              layout->addWidget(error);
                              // The label stays with its field however tall the dialog.
                              layout->addStretch(1);
                              return body;
                            }),
      settings_(settings) {
  setObjectName(QStringLiteral("connectCollaborationDialog"));
  setWindowTitle(AppLocalizations::of(parent).collaboration());
  // The options of the session to join travel with it, none until chosen.
  auto* options = findChild<QToolButton*>(QStringLiteral("connectOptions"));
  options->setVisible(settings_ != nullptr);
  connect(options, &QToolButton::clicked, this, [this] {
    if (!settings_) return;
    // The options dialog finishes asynchronously, so its callback may come after this dialog is
    // gone. The destructor sets the flag to false, and once the members are destroyed lock() gives
    // null; the callback checks both before touching session_.
    std::weak_ptr<bool> alive = alive_;
    // Passing session_ reopens the options with the earlier choice. Saving as default hands back
    // none, which clears that choice so that the join uses the stored default; cancelling leaves
    // session_ as it was.
    detach(showCollaborationOptionsDialog(this, *settings_, session_,
                                          [this, alive](std::optional<CollaborationSettings> chosen) {
                                            auto live = alive.lock();
                                            if (live && *live) session_ = std::move(chosen);
                                          }),
           QStringLiteral("collaboration options"));
  });
  url_ = findChild<QLineEdit*>(QStringLiteral("urlField"));
  error_ = findChild<QLabel*>(QStringLiteral("urlError"));
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("connect")), &QPushButton::clicked, this,
          &ConnectCollaborationDialog::submit);
  connect(url_, &QLineEdit::returnPressed, this, &ConnectCollaborationDialog::submit);
  url_->setFocus();
}

// May run many times while the dialog is open. address_ is written only after a pass and before
// accept(), so a refused text never reaches the request.
void ConnectCollaborationDialog::submit() {
  const ConnectCheck check = checkConnectText(url_->text(), VireoLocalizations::of(this).shouldNotEmpty(),
                                              AppLocalizations::of(parentWidget()).urlNotValid());
  // Also hides the message of an earlier refusal once the text passes.
  error_->setVisible(!check.address);
  error_->setText(check.error);
  if (!check.address) return;
  address_ = *check.address;
  accept();
}

QCoro::Task<std::optional<ConnectRequest>> showConnectCollaborationDialog(QWidget* parent, SettingsCubit* settings) {
  // The request holds its own copies of address and options, because the accessors return
  // references into the dialog.
  auto running = runDialogReading(new ConnectCollaborationDialog(parent, settings), [](ConnectCollaborationDialog& dialog) {
    return ConnectRequest{.address = dialog.address(), .settings = dialog.sessionSettings()};
  });
  co_return co_await running;
}

}  // namespace quillet
