/*
 * Shows one connection's settings and carries out the changes made there. The page builds its rows
 * from the current settings record and builds them again for each record the settings cubit emits,
 * so a row's handler changes the cubit and leaves the widgets alone. Tasks that need a dialog or a
 * server run as detached coroutines, which hold the page as a QPointer because it may be deleted
 * while they wait. A WebDAV connection gets a second tab with its cached paths; another kind gets
 * a single view without tabs.
 */
#include <application/views/settings/connection/connection_settings_page.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/password_dialog.h>
#include <application/services/content_reencryption.h>
#include <application/services/quillet_file_system.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <application/views/navigation/page_navigator.h>
#include <application/views/settings/connection/connection_alerts.h>
#include <application/views/settings/connection/connection_deletion.h>
#include <application/views/settings/connection/connection_password.h>
#include <application/views/settings/connection/connection_icon_field.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_frame.h>
#include <async_state/async/detach.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/settings/settings_vireo_generated_page_base.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <tov_file_system/dav/dav_remote_directory_file_system.h>
#include <tov_file_system/models/password_storage.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kSavedMs = 4000;
// For the re-encryption messages and the errors of the two password stores, which take longer to
// read.
constexpr int kLongMessageMs = 8000;

// Returns a copy, so a coroutine can keep the record across its waits while the settings change.
// None for an unknown identifier and for a connection that is not WebDAV.
std::optional<DavRemoteStorage> davOf(const SettingsCubit& settings, const QString& identifier) {
  const std::optional<ExternalStorage> connection = settings.state().getRemote(identifier);
  if (!connection || !connection->is<DavRemoteStorage>()) return std::nullopt;
  return *connection->as<DavRemoteStorage>();
}

VireoListTile* actionTile(const QString& title, const char* name, QWidget* parent) {
  auto* tile = new VireoListTile(title, parent);
  tile->setObjectName(QLatin1String(name));
  return tile;
}

// Centred, at most 600 wide.
QWidget* centred(QWidget* content) {
  auto* outer = new QScrollArea;
  // Lets the holder follow the width of the viewport; the stretches below have an effect only
  // because of this.
  outer->setWidgetResizable(true);
  outer->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->addStretch(1);
  content->setMaximumWidth(600);
  // With stretches of 1, 100 and 1 the content takes nearly the whole width until it meets its
  // maximum. Margins aside, a width of 510 gives it 500 and each side 5; a width of 1000 gives it
  // 600 and each side 200.
  row->addWidget(content, 100);
  row->addStretch(1);
  outer->setWidget(holder);
  return outer;
}

// Tries the new password against the server first and stores it only when the server accepts the
// connection. Each wait is followed by a test of self before the page is used again.
QCoro::Task<> runReauthenticate(QPointer<ConnectionSettingsPage> self, SettingsCubit* settings) {
  const AppLocalizations& l = AppLocalizations::of(self);
  const std::optional<DavRemoteStorage> dav = davOf(*settings, self->identifier());
  if (!dav) co_return;
  auto asking = showPasswordDialog(self, {.title = l.reauthenticate(), .label = l.authenticationPassword()});
  const std::optional<QString> password = co_await asking;
  if (!password || !self) co_return;
  // A storage of its own that holds just the typed password under this connection's identifier.
  // The check therefore uses the new password and not the stored one, and a failed check leaves
  // the stored one as it was.
  auto passwords =
      std::make_shared<InMemoryPasswordStorage>(QHash<QString, QString>{{ExternalStorage(*dav).identifier(), *password}});
  auto checking = DavRemoteDirectoryFileSystem::checkConnectivity(passwords, *dav);
  const bool reached = co_await checking;
  if (!self) co_return;
  if (!reached) {
    showSnackBar(self, l.cannotConnect(), kSavedMs);
    co_return;
  }
  bool kept = false;
  try {
    auto storing = storeLoginPassword(self.data(), ExternalStorage(*dav), *password);
    kept = co_await storing;
  } catch (const std::exception& e) {
    if (self) showSnackBar(self, QString::fromUtf8(e.what()), kLongMessageMs);
    co_return;
  }
  // False without an exception means that no keyring runs and the user declined to keep the
  // password; that was their own choice, so no message follows.
  if (!kept || !self) co_return;
  // Asked after storing, since only then is it known whether the password went to the keyring or
  // stays for this run only.
  const bool forThisRun = passwordStorage()->isKeptForThisRun(ExternalStorage(*dav).identifier());
  showSnackBar(self, forThisRun ? l.passwordKeptForThisRun() : l.saved(), kSavedMs);
}

// Sets the first document encryption password or replaces an existing one. The first case asks
// once, writes and marks the connection; the second asks for the current password too and ends by
// moving the stored content to the new one.
QCoro::Task<> runEncryptionPassword(QPointer<ConnectionSettingsPage> self, SettingsCubit* settings) {
  const AppLocalizations& l = AppLocalizations::of(self);
  const std::optional<DavRemoteStorage> dav = davOf(*settings, self->identifier());
  if (!dav) co_return;
  // Decided once, before the first wait: marking the connection further down changes what the
  // settings say, but this run has to stay on the path it began.
  const bool enable = !isConnectionEncryptionEnabled(*dav);
  const QString title = enable ? l.addDocumentEncryptionPassword() : l.changeDocumentEncryptionPassword();
  // Filled only when a password is being changed. The re-encryption below may dereference it
  // because the enabling path has returned by then and a cancelled question ends the coroutine.
  std::optional<QString> current;
  if (!enable) {
    // A new password over the old one without the old one would lock the
    // user out of what is stored; the current one must be known first.
    auto asking = showPasswordDialog(self, {.title = title, .label = l.currentDocumentEncryptionPassword()});
    current = co_await asking;
    if (!current || !self) co_return;
    const std::optional<QString> stored = connectionEncryptionPasswordStorage().read(*dav);
    if (stored && *stored != *current) {
      showSnackBar(self, l.wrongDocumentEncryptionPassword(), kSavedMs);
      co_return;
    }
  }
  auto asking = showPasswordDialog(self, {.title = title, .label = l.documentEncryptionPassword(), .confirm = true});
  const std::optional<QString> password = co_await asking;
  if (!password || !self) co_return;
  try {
    // The write comes before the mark: if it throws, the connection is not marked as encrypted
    // without a password having been stored for it.
    auto writing = connectionEncryptionPasswordStorage().write(*dav, *password);
    co_await writing;
    if (enable) {
      auto marking = settings->enableConnectionEncryption(ExternalStorage(*dav).identifier());
      co_await marking;
    }
  } catch (const std::exception& e) {
    if (self) showSnackBar(self, QString::fromUtf8(e.what()), kLongMessageMs);
    co_return;
  }
  if (!self) co_return;
  if (enable) {
    showSnackBar(self, l.saved(), kSavedMs);
    co_return;
  }
  // What is stored moves to the new password too; otherwise it would open
  // only with a password that is no longer kept anywhere.
  QuilletFileSystem* fileSystem = self->fileSystem();
  if (!fileSystem) co_return;
  showSnackBar(self, l.reencryptingDocuments(), kLongMessageMs);
  const ExternalStorage connection(*dav);
  // Needs both passwords, the current one to open what is stored and the new one to write it
  // again.
  auto reencrypting = reencryptStoredContent(connectionReencryptionStores(*fileSystem, connection), *current, *password);
  const ReencryptionResult result = co_await reencrypting;
  if (!self) co_return;
  // Items that did not open and items that failed are told to the user as one number. With 2 not
  // opened and 1 failed, kept is 3 and a second sentence is added; with 0 the message is the first
  // sentence alone.
  const int kept = int(result.notOpened.size() + result.failed.size());
  QString message = l.documentEncryptionPasswordChanged(result.reencrypted);
  if (kept > 0) message += u' ' + l.documentsKeptTheirPassword(kept);
  showSnackBar(self, message, kLongMessageMs);
}

// The question to the user is part of deleteConnectionAsked. The page closes only after a real
// deletion, and only if it still exists by then.
QCoro::Task<> runDelete(QPointer<ConnectionSettingsPage> self) {
  auto deleting = deleteConnectionAsked(self.data(), self->identifier());
  const bool deleted = co_await deleting;
  if (deleted && self) self->closePage();
}

// Asks for a path and adds it to the connection's caches. Pressing Return in the field does the
// same as the create button.
QCoro::Task<> runCreateCache(QPointer<ConnectionSettingsPage> self) {
  const AppLocalizations& l = AppLocalizations::of(self);
  QLineEdit* path = nullptr;
  auto* dialog = new ResponsiveAlertDialog(
      self->window(), 0,
      {.title = l.createCache(),
       .actions = {dialogButton(KitTexts::cancel(), "cacheCancel"),
                   dialogButton(VireoLocalizations::of(self).create(), "cacheCreate", true)}},
      [&path, &l](bool) -> QWidget* {
        // Written through the captured reference to the local variable. The connections below use
        // path straight after the constructor, so the dialog has to call this builder before its
        // constructor returns.
        path = new QLineEdit;
        path->setObjectName(QStringLiteral("cachePath"));
        path->setPlaceholderText(l.path());
        return path;
      });
  dialog->setObjectName(QStringLiteral("createCacheDialog"));
  QObject::connect(dialog->findChild<QPushButton*>(QStringLiteral("cacheCancel")), &QPushButton::clicked, dialog,
                   &QDialog::reject);
  QObject::connect(dialog->findChild<QPushButton*>(QStringLiteral("cacheCreate")), &QPushButton::clicked, dialog,
                   &QDialog::accept);
  QObject::connect(path, &QLineEdit::returnPressed, dialog, &QDialog::accept);
  // The field belongs to the dialog and can be destroyed with it. This pointer then turns null,
  // and the text is read only while the field exists.
  QPointer<QLineEdit> field(path);
  auto running = runDialog(dialog);
  const int result = co_await running;
  if (result != QDialog::Accepted || !self || !field) co_return;
  const QString chosen = field->text();
  // Looked up after the wait, so the settings used are those the page has now and not those from
  // before the dialog opened.
  const SettingsEnvironment* environment = settingsEnvironmentOf(self);
  if (!environment || !environment->settings) co_return;
  try {
    // A refused path is said here: it never reaches the record.
    auto adding = environment->settings->addCache(self->identifier(), chosen);
    co_await adding;
  } catch (const std::exception& e) {
    if (self) showSnackBar(self, QString::fromUtf8(e.what()), kSavedMs);
  }
}

}  // namespace

ConnectionSettingsPage::ConnectionSettingsPage(const SettingsEnvironment& environment, QString identifier,
                                               bool inDialog, QWidget* parent)
    : QWidget(parent), environment_(environment), identifier_(std::move(identifier)), inDialog_(inDialog) {
  setObjectName(QStringLiteral("connectionSettingsPage"));
  const AppLocalizations& l = AppLocalizations::of(parent);
  // Fixed for the life of the page: it decides whether there are tabs, and rebuild follows it when
  // it adds the second view.
  dav_ = environment_.settings && davOf(*environment_.settings, identifier_).has_value();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The window's own title bar is used only outside the dialog and only when the environment
  // supplies one; otherwise the standard bar takes its place.
  QWidget* bar = inDialog_ || !environment_.windowTitleBar
                     ? SettingsVireoGeneratedPageBase::standardTitleBar(identifier_, {}, true, this)
                     : environment_.windowTitleBar(identifier_, {}, this);
  layout->addWidget(bar);
  if (dav_) {
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("connectionTabs"));
    tabs_->addTab(l.general());
    tabs_->addTab(l.caches());
    tabs_->setExpanding(true);
    layout->addWidget(tabs_);
  }
  views_ = new QStackedWidget(this);
  layout->addWidget(views_, 1);
  // Tab and view are matched by index alone: 0 is general, 1 is caches. rebuild has to add the
  // views in the order in which the tabs were added.
  if (tabs_) connect(tabs_, &QTabBar::currentChanged, views_, &QStackedWidget::setCurrentIndex);
  // Without settings the page keeps its bar and an empty stack; there is nothing to show or to
  // subscribe to.
  if (!environment_.settings) return;
  rebuild(environment_.settings->state());
  subscription_ = environment_.settings->subscribe([this](const QuilletSettings& next) { rebuild(next); });
}

// The subscription's callback captures this page as a bare pointer, so it must not be called once
// the page is gone.
ConnectionSettingsPage::~ConnectionSettingsPage() { subscription_.cancel(); }

void ConnectionSettingsPage::rebuild(const QuilletSettings& settings) {
  // Read before the views are taken out, since removing them changes the index.
  const int current = views_->currentIndex();
  // Rows are made afresh from each record; the old ones go once the event
  // that changed the record is over, since it may come from one of them.
  for (QWidget* old : {general_, caches_}) {
    if (!old) continue;
    // Only takes the view out of the stack and does not delete it, hence the deleteLater below.
    views_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  general_ = buildGeneral(settings);
  views_->addWidget(general_);
  // Cleared because the old view is already due for deletion; a stale pointer here would be
  // removed a second time by the next rebuild.
  caches_ = nullptr;
  if (dav_) {
    caches_ = buildCaches(settings);
    views_->addWidget(caches_);
  }
  // The stack is empty on the first build and reports -1, which becomes 0. Later an open caches
  // view, index 1, is shown again, so the view still agrees with the selected tab.
  views_->setCurrentIndex(std::max(0, current));
}

// Builds the first view from the given record. The icon row needs a connection and the WebDAV rows
// a WebDAV one; the delete row is there in either case.
QWidget* ConnectionSettingsPage::buildGeneral(const QuilletSettings& settings) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("connectionGeneral"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 16, 16, 16);
  auto* heading = new QLabel(l.manage(), card);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  column->addWidget(heading);
  column->addSpacing(16);
  const std::optional<ExternalStorage> connection = settings.getRemote(identifier_);
  // Points into the local optional above and is valid only until this method returns. The handlers
  // below therefore capture the identifier by value and never this pointer.
  const DavRemoteStorage* dav = connection ? connection->as<DavRemoteStorage>() : nullptr;
  const QString identifier = identifier_;
  if (connection) {
    column->addWidget(new ConnectionIconField(
        connection->icon(), connectionKindIcon(dav != nullptr, this),
        [this, identifier](std::optional<QByteArray> icon) {
          changeSettings(this, QStringLiteral("Change the connection icon"),
                         [identifier, icon](SettingsCubit& cubit) { return cubit.changeConnectionIcon(identifier, icon); });
        },
        card));
  }
  if (dav) {
    auto* syncRoot = new QCheckBox(l.syncRootDirectory(), card);
    syncRoot->setObjectName(QStringLiteral("connectionSyncRoot"));
    const List<QString> paths = dav->getPinnedPaths(QStringLiteral("documents"));
    // The whole directory counts as kept offline when "/" is among the pinned document paths;
    // "/notes" alone leaves the box unchecked.
    const bool pinned = std::find(paths.begin(), paths.end(), QStringLiteral("/")) != paths.end();
    syncRoot->setChecked(pinned);
    // The handler keeps the state the row was built with: pinned removes "/", not pinned adds it.
    // After the change, rebuild makes a new box with the new state.
    connect(syncRoot, &QCheckBox::clicked, this, [this, identifier, pinned] {
      changeSettings(this, QStringLiteral("Change the offline copy"), [identifier, pinned](SettingsCubit& cubit) {
        return pinned ? cubit.removeCache(identifier, QStringLiteral("/")) : cubit.addCache(identifier, QStringLiteral("/"));
      });
    });
    column->addWidget(syncRoot);
    VireoListTile* reauth = actionTile(l.reauthenticate(), "reauthenticate-connection", card);
    connect(reauth, &VireoListTile::tapped, this, &ConnectionSettingsPage::reauthenticate);
    column->addWidget(reauth);
    const bool encrypted = isConnectionEncryptionEnabled(*dav);
    VireoListTile* encryption =
        encrypted ? actionTile(l.changeDocumentEncryptionPassword(), "change-document-encryption-password", card)
                  : actionTile(l.addDocumentEncryptionPassword(), "add-document-encryption-password", card);
    connect(encryption, &VireoListTile::tapped, this, &ConnectionSettingsPage::setDocumentEncryptionPassword);
    column->addWidget(encryption);
    VireoListTile* clear = actionTile(l.clearCaches(), "clear-caches", card);
    connect(clear, &VireoListTile::tapped, this, [this, identifier] {
      changeSettings(this, QStringLiteral("Clear caches"),
                     [identifier](SettingsCubit& cubit) { return cubit.clearCaches(identifier); });
    });
    column->addWidget(clear);
  }
  VireoListTile* remove = actionTile(l.delete_(), "delete-connection", card);
  connect(remove, &VireoListTile::tapped, this, &ConnectionSettingsPage::deleteConnection);
  column->addWidget(remove);
  column->addStretch(1);
  return centred(card);
}

// Builds the second view: a row for each pinned document path, or a centred note when there are
// none. A root pinned through the checkbox of the first view appears here as "/", because both
// read the same list.
QWidget* ConnectionSettingsPage::buildCaches(const QuilletSettings& settings) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("connectionCaches"));
  auto* column = new QVBoxLayout(box);
  const std::optional<DavRemoteStorage> dav = [&]() -> std::optional<DavRemoteStorage> {
    const std::optional<ExternalStorage> connection = settings.getRemote(identifier_);
    if (!connection || !connection->is<DavRemoteStorage>()) return std::nullopt;
    return *connection->as<DavRemoteStorage>();
  }();
  // Empty both when nothing is pinned and when the record no longer holds this WebDAV connection.
  const List<QString> paths = dav ? dav->getPinnedPaths(QStringLiteral("documents")) : List<QString>();
  if (paths.empty()) {
    auto* none = new QLabel(l.noElements(), box);
    none->setObjectName(QStringLiteral("noCaches"));
    none->setAlignment(Qt::AlignCenter);
    column->addWidget(none, 1);
  } else {
    for (const QString& path : paths) {
      auto* row = new VireoListTile(path, box);
      row->setObjectName(QStringLiteral("cacheRow"));
      // The row itself does nothing when tapped; only its remove button acts.
      row->setTappable(false);
      auto* remove = new QToolButton(row);
      remove->setObjectName(QStringLiteral("removeCache"));
      remove->setAutoRaise(true);
      remove->setToolTip(l.remove());
      remove->setIcon(iconOf(iconGlyph("property.delete"), VireoTheme::of(this).scheme.onSurfaceVariant, 24,
                             QStringLiteral("X")));
      const QString identifier = identifier_;
      // Identifier and path are captured by value: the list they come from is local and gone by
      // the time of a click.
      connect(remove, &QToolButton::clicked, this, [this, identifier, path] {
        changeSettings(this, QStringLiteral("Remove a cache"),
                       [identifier, path](SettingsCubit& cubit) { return cubit.removeCache(identifier, path); });
      });
      row->setTrailing(remove);
      column->addWidget(row);
    }
    column->addStretch(1);
  }
  // Tests the record and not dav_, which keeps its value from construction even if the connection
  // has since left the settings.
  if (dav) {
    auto* create = new QPushButton(l.createCache(), box);
    create->setObjectName(QStringLiteral("createCache"));
    create->setProperty("vireoVariant", QStringLiteral("filled"));
    connect(create, &QPushButton::clicked, this, &ConnectionSettingsPage::createCache);
    auto* end = new QHBoxLayout;
    end->addStretch(1);
    end->addWidget(create);
    column->addLayout(end);
  }
  return centred(box);
}

void ConnectionSettingsPage::reauthenticate() {
  if (!environment_.settings) return;
  // The page pointer becomes a QPointer in the coroutine's parameter, so the task may outlive the
  // page.
  detach(runReauthenticate(this, environment_.settings), QStringLiteral("Reauthenticate a connection"));
}

void ConnectionSettingsPage::setDocumentEncryptionPassword() {
  if (!environment_.settings) return;
  detach(runEncryptionPassword(this, environment_.settings), QStringLiteral("Set a document encryption password"));
}

void ConnectionSettingsPage::deleteConnection() {
  if (!environment_.settings) return;
  detach(runDelete(this), QStringLiteral("Delete a connection"));
}

void ConnectionSettingsPage::createCache() { detach(runCreateCache(this), QStringLiteral("Create a cache")); }

void ConnectionSettingsPage::closePage() {
  // Inside the settings dialog the page is one of the navigator's stack and is popped there. If it
  // isn't, or the navigator cannot pop, the router goes back one step, provided it can.
  if (auto* navigator = SettingsVireoDialogNavigator::of(this)) {
    if (navigator->canPop() && navigator->pageOf(this)) {
      navigator->pop();
      return;
    }
  }
  if (environment_.router && environment_.router->canPop()) environment_.router->pop();
}

QuilletFileSystem* ConnectionSettingsPage::fileSystem() const { return environment_.fileSystem; }

// Opens the page where the user already is: pushed onto the settings dialog when context lies in
// one, else as a route of its own. Does nothing when context has no settings environment.
void openConnectionSettings(QWidget* context, const QString& identifier) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(context);
  if (!environment) return;
  if (SettingsVireoDialogNavigator::of(context)) {
    SettingsVireoDialogNavigator::maybePush(context,
                                            new ConnectionSettingsPage(*environment, identifier, true, context->window()));
    return;
  }
  // The identifier is percent-encoded so that it stays one segment of the route: "a/b c" becomes
  // "a%2Fb%20c", and its slash does not split the path.
  if (environment->router)
    environment->router->push(QStringLiteral("/settings/connections/") +
                              QString::fromLatin1(QUrl::toPercentEncoding(identifier)));
}

}  // namespace quillet
