/*
 * Builds the two-stage dialog that adds a storage connection and runs the coroutines behind its
 * buttons. The fields of both stages exist from construction on; refreshStage derives what is
 * visible and enabled from dav_, connected_ and busy_, so a change to one of these has to be
 * followed by a call to it. Connect tests the server in runConnect and sets connected_ on success,
 * which opens the second stage. Create takes a snapshot with form(), checks it, looks for an icon
 * and adds the record through SettingsCubit. Both coroutines hold the dialog by QPointer and test
 * it after a wait before touching it again.
 */
#include <application/views/settings/connection/add_connection_dialog.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/api/open/help_links.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/password_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <application/views/settings/connection/connection_alerts.h>
#include <application/views/settings/connection/connection_icon_field.h>
#include <application/views/settings/connection/connection_network.h>
#include <application/views/settings/connection/connection_password.h>
#include <application/views/settings/connection/directory_field.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/list_tile.h>
#include <tov_file_system/dav/dav_remote_directory_file_system.h>
#include <tov_file_system/dav/dav_transport.h>
#include <tov_file_system/models/password_storage.h>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Handed to the certificate probe only; the connectivity check that follows it is not given this
// limit.
constexpr auto kHandshakeTimeout = std::chrono::seconds(15);

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The connection a form describes, or why it is refused.
struct FormConnection {
  // Set only when nothing was refused: on return either this or `refused` has a value, not both.
  std::optional<ExternalStorage> record;
  // A WebDAV connection's address as the test reached it, not as typed.
  std::optional<QString> url;
  // The exception's own text, shown as the detail below a general message.
  std::optional<QString> refused;
};

// Turns what the builders throw into a value, so runCreate can await an alert outside a catch
// block, where co_await is not allowed. For a local folder the address is not read and `url` stays
// empty.
FormConnection connectionOfForm(const ConnectionForm& form, bool dav) {
  FormConnection out;
  try {
    if (dav) {
      out.url = connectionTestUrl(form.url);
      // Caught a few lines below, so a bad address takes the same way out as a builder that
      // throws.
      if (!out.url) throw std::invalid_argument("URL not valid");
      out.record = ExternalStorage(buildDavRemoteStorage(form, *out.url));
    } else {
      out.record = ExternalStorage(buildLocalStorage(form));
    }
  } catch (const std::exception& e) {
    out.refused = errorText(e);
  }
  return out;
}

// Made without a parent because it is an argument of the base class constructor, before the dialog
// exists. `parent` only supplies the language and the theme; the dialog's constructor finds the
// button again by its object name.
QToolButton* helpButton(QWidget* parent) {
  auto* help = new QToolButton;
  help->setObjectName(QStringLiteral("addConnectionHelp"));
  help->setAutoRaise(true);
  help->setToolTip(AppLocalizations::of(parent).help());
  help->setIcon(iconOf(iconGlyph("property.help"), VireoTheme::of(parent).scheme.onSurfaceVariant, 24, QStringLiteral("?")));
  return help;
}

// A field under its label, with the help button beside the label.
QWidget* labelledField(const QString& label, const QString& help, QWidget* field, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(label, box), 1);
  top->addWidget(VireoListTile::helpButtonFor(label, help, box));
  column->addLayout(top);
  // The field was created under another widget; from here on the row owns it and shows or hides it
  // with itself.
  field->setParent(box);
  column->addWidget(field);
  return box;
}

// The field hides its text; a button at its end shows and hides it.
QWidget* passwordWithEye(QLineEdit* field, QWidget*) {
  addRevealButton(field);
  return field;
}

}  // namespace

// A local folder has nothing to test, so connected_ starts as true for it and the dialog opens at
// the details stage.
AddConnectionDialog::AddConnectionDialog(QWidget* parent, SettingsCubit& settings, bool dav)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).addConnection(),
                             .headerActions = {helpButton(parent)},
                             .actions = {dialogButton(KitTexts::cancel(), "connectionCancel"),
                                         dialogButton(AppLocalizations::of(parent).connect(), "connectionConnect", true),
                                         dialogButton(VireoLocalizations::of(parent).create(), "connectionCreate", true)},
                             .constraints = QSize(640, 800)},
                            [](bool) -> QWidget* {
                              // Only an empty shell: the base class is constructed before dav_ and
                              // the field pointers, which buildContent needs. The constructor body
                              // fills it.
                              auto* body = new QWidget;
                              body->setObjectName(QStringLiteral("addConnectionBody"));
                              auto* layout = new QVBoxLayout(body);
                              layout->setContentsMargins(0, 0, 0, 0);
                              return body;
                            }),
      settings_(settings),
      dav_(dav),
      connected_(!dav) {
  setObjectName(QStringLiteral("addConnectionDialog"));
  auto* body = findChild<QWidget*>(QStringLiteral("addConnectionBody"));
  body->layout()->addWidget(buildContent());
  cancel_ = findChild<QPushButton*>(QStringLiteral("connectionCancel"));
  connect_ = findChild<QPushButton*>(QStringLiteral("connectionConnect"));
  create_ = findChild<QPushButton*>(QStringLiteral("connectionCreate"));
  const bool davKind = dav_;
  connect(findChild<QToolButton*>(QStringLiteral("addConnectionHelp")), &QToolButton::clicked, this, [this, davKind] {
    openHelp(this, {QStringLiteral("storage")}, davKind ? QStringLiteral("remote") : QStringLiteral("local"));
  });
  connect(cancel_, &QPushButton::clicked, this, &AddConnectionDialog::cancelStage);
  connect(connect_, &QPushButton::clicked, this, &AddConnectionDialog::startConnect);
  connect(create_, &QPushButton::clicked, this, &AddConnectionDialog::startCreate);
  // Create needs at least one folder, so each edit of the four re-evaluates the buttons. Connected
  // only after buildContent has set the default folder names: before that, the signal would reach
  // refreshStage while connect_ and create_ are still null.
  for (QLineEdit* folder : {base_, documents_, templates_, packs_})
    connect(folder, &QLineEdit::textChanged, this, &AddConnectionDialog::refreshStage);
  // Both stages are laid out by now; this first pass hides the one that does not apply.
  refreshStage();
}

// Defined here because the header only forward declares ConnectionIconClient, and unique_ptr needs
// the complete type to delete it.
AddConnectionDialog::~AddConnectionDialog() {
  // An icon download in flight ends with the dialog.
  if (iconClient_) iconClient_->close();
}

// Creates the line edits for either kind of connection, so form() and the accessors never meet a
// null pointer; a field the kind has no use for is hidden instead of left out.
QWidget* AddConnectionDialog::buildContent() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("addConnectionContent"));
  // Lets the content follow the width of the viewport; otherwise it would keep its own size inside
  // the scroll area.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Wide enough for the address and the help buttons beside each label.
  scroll->setMinimumSize(480, 420);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(inner);

  url_ = new QLineEdit(inner);
  url_->setObjectName(QStringLiteral("connectionUrl"));
  username_ = new QLineEdit(inner);
  username_->setObjectName(QStringLiteral("connectionUsername"));
  password_ = new QLineEdit(inner);
  password_->setObjectName(QStringLiteral("connectionPassword"));
  encryption_ = new QLineEdit(inner);
  encryption_->setObjectName(QStringLiteral("connectionEncryptionPassword"));
  name_ = new QLineEdit(inner);
  name_->setObjectName(QStringLiteral("connectionName"));

  // For a local folder the address is in no layout, so unless hidden it would be drawn over the
  // top left corner of the content.
  if (!dav_) url_->hide();
  if (dav_) {
    url_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    column->addWidget(labelledField(l.url(), l.webDavUrlDescription(), url_, inner));
    auto* divider = new QFrame(inner);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
  }

  // The stages sit one below the other and refreshStage shows exactly one of them.
  column->addWidget(buildConnectStage(inner));
  column->addWidget(buildDetailsStage(inner));
  column->addStretch(1);
  return scroll;
}

// The user name, the password and whether to sync the whole server, asked
// before connecting.
QWidget* AddConnectionDialog::buildConnectStage(QWidget* inner) {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  // Built for a local folder too, where it stays hidden: form() reads the user name, the password
  // and the check box whatever the kind.
  connectStage_ = new QWidget(inner);
  auto* connectColumn = new QVBoxLayout(connectStage_);
  connectColumn->setContentsMargins(0, 0, 0, 0);
  connectColumn->addWidget(labelledField(l.username(), l.connectionUsernameDescription(), username_, connectStage_));
  connectColumn->addWidget(
      labelledField(l.password(), l.connectionPasswordDescription(), passwordWithEye(password_, connectStage_), connectStage_));
  auto* syncRow = new QWidget(connectStage_);
  auto* syncLayout = new QHBoxLayout(syncRow);
  syncLayout->setContentsMargins(0, 0, 0, 0);
  syncRoot_ = new QCheckBox(l.syncRootDirectory(), syncRow);
  syncRoot_->setObjectName(QStringLiteral("connectionSyncRoot"));
  syncLayout->addWidget(syncRoot_, 1);
  syncLayout->addWidget(VireoListTile::helpButtonFor(l.syncRootDirectory(), l.connectionSyncRootDescription(), syncRow));
  connectColumn->addWidget(syncRow);
  return connectStage_;
}

// What is asked once connected: the encryption password, the name, the icon,
// the folder and, behind "Advanced", the folders of each kind.
QWidget* AddConnectionDialog::buildDetailsStage(QWidget* inner) {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  // Set before buildAdvancedFolders runs, which uses it as the parent of its own widget.
  detailsStage_ = new QWidget(inner);
  auto* details = new QVBoxLayout(detailsStage_);
  details->setContentsMargins(0, 0, 0, 0);
  if (dav_) {
    details->addWidget(labelledField(l.documentEncryptionPassword(), l.documentEncryptionPasswordDescription(),
                                     passwordWithEye(encryption_, detailsStage_), detailsStage_));
  } else {
    // Outside every layout, like the address of a local folder, and therefore hidden explicitly.
    encryption_->hide();
  }
  details->addWidget(labelledField(VireoLocalizations::of(parentWidget()).name(), l.connectionNameDescription(), name_,
                                   detailsStage_));
  // The callback keeps the choice in chosenIcon_. While that is empty, runCreate looks for an icon
  // on a WebDAV server.
  icon_ = new ConnectionIconField(std::nullopt, connectionKindIcon(dav_, parentWidget()),
                                  [this](std::optional<QByteArray> icon) { chosenIcon_ = std::move(icon); },
                                  detailsStage_);
  details->addWidget(icon_);
  auto* baseField = new DirectoryField(l.directory(),
                                       dav_ ? l.connectionDirectoryDescription() : l.localConnectionDirectoryDescription(),
                                       !dav_, detailsStage_);
  base_ = baseField->field();
  base_->setObjectName(QStringLiteral("connectionBaseFolder"));
  details->addWidget(baseField);
  auto* advancedToggle = new QToolButton(detailsStage_);
  advancedToggle->setObjectName(QStringLiteral("connectionAdvanced"));
  advancedToggle->setText(l.advanced());
  advancedToggle->setCheckable(true);
  advancedToggle->setAutoRaise(true);
  advancedToggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
  details->addWidget(advancedToggle);
  // Has to come before the connect below, because this call is what sets advanced_, the receiver
  // of the toggle.
  details->addWidget(buildAdvancedFolders());
  connect(advancedToggle, &QToolButton::toggled, advanced_, &QWidget::setVisible);
  return detailsStage_;
}

QWidget* AddConnectionDialog::buildAdvancedFolders() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  advanced_ = new QWidget(detailsStage_);
  auto* advancedColumn = new QVBoxLayout(advanced_);
  advancedColumn->setContentsMargins(16, 0, 0, 0);
  // `target` points at the member pointer itself, so one loop can fill documents_, templates_ and
  // packs_.
  struct Kind {
    QString label;
    QString value;
    QLineEdit** target;
    const char* name;
  };
  // These defaults are not empty, so Create is enabled from the start even without a base folder.
  // For a local connection runCreate then refuses that state: with an empty base, "Documents" is
  // not an absolute path.
  const Kind kinds[] = {{l.documentsDirectory(), QStringLiteral("Documents"), &documents_, "connectionDocumentsFolder"},
                        {l.templatesDirectory(), QStringLiteral("Templates"), &templates_, "connectionTemplatesFolder"},
                        {l.packsDirectory(), QStringLiteral("Packs"), &packs_, "connectionPacksFolder"}};
  for (const Kind& kind : kinds) {
    auto* field = new DirectoryField(kind.label, l.connectionPathDescription(), !dav_, advanced_);
    *kind.target = field->field();
    (*kind.target)->setObjectName(QLatin1String(kind.name));
    (*kind.target)->setText(kind.value);
    advancedColumn->addWidget(field);
  }
  // Matches the unchecked toggle. Hidden does not mean ignored: form() reads these folders whether
  // or not they were ever shown.
  advanced_->hide();
  return advanced_;
}

// Gives the texts as typed; the connection_form functions trim the name and the folders, while the
// user name and the passwords keep their spaces.
ConnectionForm AddConnectionDialog::form() const {
  ConnectionForm f;
  f.name = name_->text();
  f.url = url_->text();
  f.username = username_->text();
  f.password = password_->text();
  f.encryptionPassword = dav_ ? encryption_->text() : QString();
  f.baseFolder = base_->text();
  f.documentsFolder = documents_->text();
  f.templatesFolder = templates_->text();
  f.packsFolder = packs_->text();
  f.syncRoot = syncRoot_->isChecked();
  // Carries the accepted certificate into the record, so the saved connection is tied to the same
  // one as the test.
  f.acceptedFingerprint = accepted_;
  return f;
}

// The one place that maps state to widgets. It only reads the flags, so calling it again is
// harmless.
void AddConnectionDialog::refreshStage() {
  connectStage_->setVisible(dav_ && !connected_);
  detailsStage_->setVisible(connected_);
  // Create reads the address from this field again, so it must not change between the test and the
  // saving.
  url_->setReadOnly(connected_);
  connect_->setVisible(!connected_);
  create_->setVisible(connected_);
  connect_->setEnabled(!busy_);
  // Spaces alone do not count as a folder, so clearing all four fields disables Create.
  create_->setEnabled(!busy_ && hasConnectionFolder(form()));
  cancel_->setEnabled(!busy_);
}

// busy_ also guards startConnect, startCreate and cancelStage, which can be called without going
// through the disabled buttons.
void AddConnectionDialog::setBusy(bool busy) {
  busy_ = busy;
  refreshStage();
}

// Goes back one stage at a time: after a successful WebDAV test the first Cancel returns to the
// login and the second closes the dialog. A local folder has no earlier stage, so Cancel closes it
// at once.
void AddConnectionDialog::cancelStage() {
  if (busy_) return;
  if (dav_ && connected_) {
    // Back to the test; a certificate is asked for again.
    connected_ = false;
    accepted_.reset();
    refreshStage();
    return;
  }
  reject();
}

void AddConnectionDialog::startConnect() {
  // Repeats what the buttons enforce, since this is public and may be called in any state.
  if (busy_ || connected_) return;
  // Not awaited, so the dialog can be gone before the test ends; hence the QPointer made from
  // `this`.
  detach(runConnect(this), QStringLiteral("Test a connection"));
}

void AddConnectionDialog::startCreate() {
  if (busy_ || !connected_ || !hasConnectionFolder(form())) return;
  detach(runCreate(this), QStringLiteral("Create a connection"));
}

// Static, with the dialog passed as a QPointer: a member coroutine would go on using `this` after
// the dialog was deleted during a wait. The checks run from cheap to costly: the address, plain
// HTTP, the certificate, then the login.
QCoro::Task<> AddConnectionDialog::runConnect(QPointer<AddConnectionDialog> self) {
  const AppLocalizations& l = AppLocalizations::of(self->parentWidget());
  const std::optional<QString> url = connectionTestUrl(self->url_->text());
  if (!url) {
    co_await showCreatingError(self, l.urlNotValid());
    co_return;
  }
  const QUrl parsed(*url);
  // Decided before anything is sent, because over plain HTTP the login would cross the network
  // unencrypted.
  if (isPlainHttpToOtherHost(parsed)) {
    co_await showCreatingError(self, l.plainHttpConnectionRefused());
    co_return;
  }
  // Set before the first network wait, so a second click cannot start a parallel test.
  self->setBusy(true);
  // The platform's verdict on the certificate first: one it refuses is shown
  // by its fingerprint, and only that one is then accepted.
  auto probing = untrustedCertificateOf(parsed, kHandshakeTimeout);
  const std::optional<QByteArray> untrusted = co_await probing;
  if (!self) co_return;
  if (untrusted) {
    // The comparable form of the fingerprint, used for accepted_; the alert shows the same digest
    // as hex pairs.
    const QString fingerprint = DavTransport::pinOf(*untrusted);
    // An acceptance outlives a failed login: after a mistyped password the next test finds the
    // same fingerprint in accepted_ and does not ask again.
    if (!self->accepted_) {
      // Released while the question is open, so that a refusal can simply return and leaves the
      // dialog usable.
      self->setBusy(false);
      auto asking = showConnectionAlert(self, {.title = l.unsecureConnectionTitle(),
                                               .text = l.unsecureConnectionMessage(formatSha1Digest(*untrusted)),
                                               .yes = l.continueAnyway(),
                                               .no = KitTexts::cancel(),
                                               .yesIsDestructive = true,
                                               .objectName = "unsecureConnection"});
      const bool accepted = co_await asking;
      if (!self || !accepted) co_return;
      self->accepted_ = fingerprint;
      self->setBusy(true);
    } else if (*self->accepted_ != fingerprint) {
      // The server now shows another certificate than the accepted one. That ends the test without
      // a new question.
      self->setBusy(false);
      co_await showCreatingError(self, l.cannotConnect());
      co_return;
    }
  }
  // The form is read only now, after accepted_ may have been set, so that the storage carries the
  // fingerprint.
  const DavRemoteStorage storage = buildDavRemoteStorage(self->form(), *url);
  // The test takes the password from memory, filed under the identifier of this same storage;
  // nothing is saved before Create.
  auto passwords = std::make_shared<InMemoryPasswordStorage>(
      QHash<QString, QString>{{ExternalStorage(storage).identifier(), self->password_->text()}});
  auto checking = DavRemoteDirectoryFileSystem::checkConnectivity(passwords, storage, self->accepted_);
  const bool reached = co_await checking;
  if (!self) co_return;
  self->setBusy(false);
  // A failure changes neither the stage nor the fields nor accepted_, so the user can correct the
  // login and try again.
  if (!reached) {
    co_await showCreatingError(self, l.cannotConnect());
    co_return;
  }
  self->connected_ = true;
  self->refreshStage();
}

// Creates in an order that leaves nothing behind on failure: the checks and the icon search store
// nothing, then the encryption password is written, then the connection is added. An encryption
// password that was written is removed again if adding fails.
QCoro::Task<> AddConnectionDialog::runCreate(QPointer<AddConnectionDialog> self) {
  const AppLocalizations& l = AppLocalizations::of(self->parentWidget());
  // One snapshot for the whole run, so the later steps agree with each other and still have their
  // values if the dialog is closed.
  const ConnectionForm form = self->form();
  if (!self->dav_ && !hasAbsoluteLocalPaths(form)) {
    co_await showCreatingError(self, l.connectionPathRequired());
    co_return;
  }
  const FormConnection described = connectionOfForm(form, self->dav_);
  if (described.refused) {
    co_await showCreatingError(self, l.urlNotValid(), described.refused);
    co_return;
  }
  std::optional<ExternalStorage> record = described.record;
  const std::optional<QString> url = described.url;
  // Taken out of the dialog because it is still used after waits in which the dialog may go; the
  // cubit itself has to outlive this coroutine.
  SettingsCubit& settings = self->settings_;
  // A duplicate is refused before the busy state and before any write, so the existing
  // connection's stored passwords are not touched.
  if (settings.state().hasRemote(record->identifier())) {
    co_await showCreatingError(self, l.connectionAlreadyExists());
    co_return;
  }
  self->setBusy(true);
  std::optional<QByteArray> icon = self->chosenIcon_;
  if (!icon && self->dav_) {
    // Held by the dialog and not by this coroutine, so that the destructor can close a search
    // still running.
    self->iconClient_ = std::make_unique<ConnectionIconClient>(QUrl(*url), form.username, form.password, self->accepted_);
    auto searching = self->iconClient_->findIcon();
    try {
      icon = co_await searching;
    } catch (const std::exception&) {
      // An icon is optional: a failed search adds the connection without one.
      icon.reset();
    }
    // Closing the dialog during the search gives the creation up; nothing has been stored so far.
    if (!self) co_return;
  }
  record = record->withIcon(icon);
  // Points into `record`, so `record` must not be assigned again after this line. Null for a local
  // folder.
  const DavRemoteStorage* dav = record->as<DavRemoteStorage>();
  const bool encrypted = dav && !form.encryptionPassword.isEmpty();
  std::optional<QString> failure;
  bool keyringMissing = false;
  try {
    // Written first: if this throws, addRemote is not reached and no connection exists that is
    // marked as encrypted but has no password.
    if (encrypted) {
      auto writing = connectionEncryptionPasswordStorage().write(*dav, form.encryptionPassword);
      co_await writing;
    }
    auto adding = settings.addRemote(*record, form.password);
    co_await adding;
  } catch (const KeyringUnavailableError& e) {
    // The encryption password cannot be kept for a run: documents made
    // with it could not be opened after the next start.
    keyringMissing = !encrypted;
    // Also set when the keyring is missing; it is cleared only if the user agrees to keep the
    // password for this run.
    failure = errorText(e);
  } catch (const std::exception& e) {
    failure = errorText(e);
  }
  if (keyringMissing && self) {
    // Said plainly, and the password stays in memory for this run if the
    // user wants; it is never written anywhere in the clear.
    auto asking = askToKeepForThisRun(self.data(), *record);
    const bool keep = co_await asking;
    // A second attempt replaces the first failure: it either succeeds, leaving `failure` empty, or
    // sets its own error.
    if (keep && self) {
      failure.reset();
      try {
        auto adding = settings.addRemote(*record, form.password, PasswordKeeping::thisRunOnly);
        co_await adding;
      } catch (const std::exception& e) {
        failure = errorText(e);
      }
    } else if (self) {
      // The user has just declined, so the dialog stays open without a further error message.
      self->setBusy(false);
      co_return;
    }
  }
  if (failure) {
    // Comes before the test of `self`, so the clean-up happens even if the dialog has been closed.
    if (encrypted) {
      // The connection was not added, so its encryption password goes too.
      try {
        // An error here is swallowed, so that the user sees why the creation failed and not why
        // the clean-up did.
        auto removing = connectionEncryptionPasswordStorage().remove(*dav);
        co_await removing;
      } catch (...) {
      }
    }
    if (!self) co_return;
    self->setBusy(false);
    co_await showCreatingError(self, *failure);
    co_return;
  }
  // The connection has been added at this point even if the dialog is gone; there is just nothing
  // left to close.
  if (!self) co_return;
  // The flag alone is enough, as the dialog closes on the next line and needs no refreshed
  // buttons.
  self->busy_ = false;
  self->accept();
}

void openAddConnectionDialog(QWidget* parent, SettingsCubit& settings, bool dav) {
  auto* dialog = new AddConnectionDialog(parent, settings, dav);
  // The dialog deletes itself once accepted or rejected, which turns the QPointers held by running
  // coroutines null.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
}

}  // namespace quillet
