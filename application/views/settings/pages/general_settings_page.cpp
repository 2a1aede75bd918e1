/*
 * Builds the general settings page once and hands out the same node afterwards: an update section,
 * community links and legal links. The two update tiles find the package version through the
 * settings environment of their parent widget and read it in detached coroutines, so the page
 * appears before any answer arrives. Each coroutine holds its tile through a QPointer and tests it
 * after waiting, because the page can be closed meanwhile. The update tile holds one content
 * widget at a time and swaps it: first the start row, then a progress bar, then the result or the
 * error. The link entries work out their address only when tapped.
 */
#include <application/api/open/launch_links.h>
#include <application/cubits/settings/package_version.h>
#include <async_state/async/detach.h>
#include <application/views/settings/pages/page_entries.h>
#include <application/views/settings/pages/release_metadata.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_icons.h>
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/licenses/license_registry.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/settings/settings_vireo_generated_page_base.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillet {

namespace {

using S = QuilletSettings;

const QString kReleaseName = QStringLiteral("Velvet Comet");

// An empty version counts as unknown, so a row never ends in a blank where the number belongs.
QString knownVersion(const QString& version) { return version.isEmpty() ? QStringLiteral("?") : version; }

void copyToClipboard(QWidget* context, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  SnackBarHost::ensureFor(context).show({.text = VireoLocalizations::of(context).copyMessage()});
}

// The running version; "?" while it is not known or cannot be read.
QCoro::Task<QString> runningVersion(PackageVersion* version) {
  // A page without a settings environment arrives here with a null pointer and gets the same
  // answer as a failed read.
  if (!version) co_return QStringLiteral("?");
  try {
    co_return knownVersion(co_await version->version());
  } catch (...) {
    // Swallowing every exception here means callers need no error path of their own: a failed
    // version read does not stop the update check, which goes on with "?".
    co_return QStringLiteral("?");
  }
}

// Null when the widget has no settings environment; runningVersion accepts that.
PackageVersion* packageVersionOf(QWidget* context) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(context);
  return environment ? environment->version : nullptr;
}


// The version row: the release name and the running version; a tap copies it.
class CurrentVersionTile final : public VireoListTile {
 public:
  explicit CurrentVersionTile(QWidget* parent) : VireoListTile(settingsMessages(parent).currentVersion(), parent) {
    setObjectName(QStringLiteral("currentVersion"));
    // The placeholder goes in before the read starts. The coroutine runs at once up to its first
    // real wait, so in the other order a result that is ready immediately would be overwritten by
    // "?".
    show(QStringLiteral("?"));
    connect(this, &VireoListTile::tapped, this, [this] { copyToClipboard(this, version_); });
    detach(load(this, packageVersionOf(parent)), QStringLiteral("Read the running version"));
  }

 private:
  // Static with a QPointer instead of a member coroutine: after the wait the tile may be gone, and
  // the frame must not depend on this.
  static QCoro::Task<> load(QPointer<CurrentVersionTile> tile, PackageVersion* version) {
    const QString running = co_await runningVersion(version);
    if (tile) tile->show(running);
  }
  // Sets the copied value and the visible text together so they cannot differ. The name hides
  // QWidget::show() inside this class, so a call without an argument has to be qualified.
  void show(const QString& version) {
    version_ = version;
    setSubtitle(kReleaseName + QLatin1Char(' ') + version);
  }
  QString version_;
};

// The update check: nothing is fetched until the user taps it; then the
// published versions and what they mean for the running one, or the error.
class UpdateCheckTile final : public QWidget {
 public:
  // The address decides the start row once and for all: without one the row explains itself and
  // has no tap connected, so check never runs with an empty address.
  UpdateCheckTile(QWidget* parent, QUrl address) : QWidget(parent), address_(std::move(address)) {
    setObjectName(QStringLiteral("updateCheck"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    const AppLocalizations& l = settingsMessages(parent);
    auto* start = new VireoListTile(l.checkForUpdates(), this);
    start->setObjectName(QStringLiteral("checkForUpdates"));
    if (address_.isEmpty()) {
      // Nothing is asked of an address the build did not name.
      start->setSubtitle(l.noUpdateAddress());
      start->setTappable(false);
    } else {
      start->setSubtitle(l.checkForUpdatesWarning());
      // The tile is the receiver, not the row, because the row is replaced as soon as the check
      // begins.
      connect(start, &VireoListTile::tapped, this,
              [this] { detach(check(this, address_, packageVersionOf(this)), QStringLiteral("Check for updates")); });
    }
    replace(start);
    detach(loadVersion(this, packageVersionOf(parent)), QStringLiteral("Read the running version"));
  }

 private:
  static QCoro::Task<> loadVersion(QPointer<UpdateCheckTile> tile, PackageVersion* version) {
    const QString running = co_await runningVersion(version);
    if (tile) tile->running_ = running;
  }
  // The address is taken by value so that it lives in the coroutine frame; a reference to the
  // tile's field would dangle if the tile were destroyed during the fetch. The tile itself must
  // exist at the call, since it is used before the first wait.
  static QCoro::Task<> check(QPointer<UpdateCheckTile> tile, QUrl address, PackageVersion* version) {
    auto* progress = new QProgressBar;
    // A range from 0 to 0 makes Qt draw a busy bar without a percentage, as the length of the
    // fetch is not known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(200);
    tile->replace(progress, Qt::AlignCenter);
    const QString running = co_await runningVersion(version);
    // Success is judged by this optional and not by the failure text, so an exception with an
    // empty message still leads to the error row.
    std::optional<ReleaseMetadata> metadata;
    QString failure;
    try {
      metadata = co_await fetchReleaseMetadata(address);
    } catch (const std::exception& error) {
      failure = QString::fromStdString(error.what());
    }
    // The one test after both waits is enough, because nothing between them touches the tile.
    if (!tile) co_return;
    // Must come before showResult, which compares running_ with the published versions.
    tile->running_ = running;
    if (metadata) {
      tile->showResult(*metadata);
    } else {
      tile->showError(failure);
    }
  }

  // Takes over the new content and retires the old one. The default alignment lets a row or column
  // fill the width; only the progress bar asks to be centred.
  void replace(QWidget* content, Qt::Alignment alignment = {}) {
    // The old content may be inside its own tap; it goes once that returned.
    if (content_) {
      content_->hide();
      // Leaving the parent takes the old widget out of the layout at once, so it holds no space
      // beside the new content while its deletion is pending.
      content_->setParent(nullptr);
      content_->deleteLater();
    }
    content_ = content;
    content->setParent(this);
    layout_->addWidget(content, 0, alignment);
    content->show();
  }

  // The error row takes the place of the progress bar and cannot be tapped, so this tile offers no
  // second check; a newly built tile starts again with the start row.
  void showError(const QString& text) {
    auto* row = new VireoListTile(settingsMessages(this).error(), this);
    row->setObjectName(QStringLiteral("updateError"));
    row->setSubtitle(text);
    row->setTappable(false);
    replace(row);
  }

  // Builds the result as one column, so that replace can later remove all its rows together:
  // stable, nightly, a divider and the status.
  void showResult(const ReleaseMetadata& metadata) {
    const AppLocalizations& l = settingsMessages(this);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [title, version] : {std::pair{l.stable(), metadata.stable}, std::pair{l.nightly(), metadata.nightly}}) {
      auto* row = new VireoListTile(title, column);
      row->setSubtitle(version);
      // The tap handler outlives the loop's temporary pairs, so it keeps its own copy of the
      // version.
      const QString copied = version;
      connect(row, &VireoListTile::tapped, row, [row, copied] { copyToClipboard(row, copied); });
      layout->addWidget(row);
    }
    auto* divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    auto* status = new VireoListTile(QString(), column);
    status->setObjectName(QStringLiteral("updateStatus"));
    // The status row is plain text by default; only the case with an update makes it tappable
    // again and connects it to the downloads page.
    status->setTappable(false);
    switch (updateStatusOf(running_, metadata)) {
      case UpdateStatus::latestStable: status->setTitle(l.usingLatestStable()); break;
      case UpdateStatus::latestNightly: status->setTitle(l.usingLatestNightly()); break;
      case UpdateStatus::error: status->setTitle(l.error()); break;
      case UpdateStatus::updateAvailable:
        status->setTitle(l.updateAvailable());
        status->setSubtitle(l.updateNow());
        status->setLeadingIcon(settingsIcon(SettingsGlyph::general)(this));
        status->setTappable(true);
        connect(status, &VireoListTile::tapped, status,
                [status] { openProductPage(status, productUrl(ProductSite::website, QStringLiteral("downloads"))); });
        break;
    }
    layout->addWidget(status);
    replace(column);
  }

  QUrl address_;
  QVBoxLayout* layout_;
  // Null until the constructor's first replace, which therefore has nothing to retire.
  QWidget* content_ = nullptr;
  QString running_ = QStringLiteral("?");
};

// The licences of everything the program ships.
QWidget* licensesPage(QWidget* context) {
  // The page is created without a parent; openLicenses passes it on to the dialog or to the sheet.
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  const QString title = settingsMessages(context).thirdPartyLicenses();
  layout->addWidget(SettingsVireoGeneratedPageBase::standardTitleBar(title, {}, true, page));
  auto* scroll = new QScrollArea(page);
  // Lets the body follow the width of the viewport, which the word wrap of the long licence texts
  // depends on.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 8, 16, 16);
  for (const LicenseEntry& entry : LicenseRegistry::global().licenses()) {
    // One entry can cover several packages, so their names share a heading, for example "a, b"
    // above a single text.
    auto* name = new QLabel(entry.packages.join(QStringLiteral(", ")), body);
    name->setFont(VireoTheme::of(context).font(TextStyle::titleMedium));
    name->setWordWrap(true);
    auto* text = new QLabel(entry.text, body);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(name);
    column->addWidget(text);
  }
  // Takes up spare height below the last text, so a short list stays at the top instead of
  // spreading out.
  column->addStretch(1);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);
  return page;
}

void openLicenses(QWidget* context) {
  QWidget* page = licensesPage(context);
  // On true the navigator has taken the page and nothing more is done with it; on false the same
  // page goes into the sheet below.
  if (SettingsVireoDialogNavigator::maybePush(context, page)) return;
  // Outside the settings dialog: a sheet over the window.
  auto* sheet = new BottomSheet(context->window(), settingsMessages(context).thirdPartyLicenses(), {page});
  // open() returns immediately, so the sheet has to delete itself when it is closed.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
}

// A page of the product's site or the maker's link host; a build that names
// no such address says so.
std::shared_ptr<SettingsVireoActionSetting<S>> linkEntry(SettingsVireoText title, ProductSite site, QString path) {
  auto entry = std::make_shared<SettingsVireoActionSetting<S>>();
  entry->titleBuilder = std::move(title);
  // The site and path are captured by value because the entry stays in the shared page long after
  // this call. An empty path, as for the documentation, is passed on as it is.
  entry->onTap = [site, path](SettingsVireoContext context) { openProductPage(context, productUrl(site, path)); };
  return entry;
}

// For names that are the same in every language. The text is converted once, here, so the returned
// function does not keep the pointer; it must be Latin-1.
SettingsVireoText literal(const char* text) {
  return [value = QString::fromLatin1(text)](SettingsVireoContext) { return value; };
}

std::shared_ptr<SettingsPageNode> buildGeneralSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::general);
  page->icon = settingsIcon(SettingsGlyph::general);
  page->appBarBuilder = quilletSettingsAppBar;

  SettingsVireoSection<S> update;
  update.titleBuilder = settingsMessage(&AppLocalizations::update);
  auto version = settingsEntry<SettingsVireoCustomSetting<S>>(&AppLocalizations::currentVersion);
  version->builder = [](SettingsVireoContext context, const S&) -> QWidget* { return new CurrentVersionTile(context); };
  // The tile shows nothing that depends on the settings, so a settings change leaves it and its
  // loaded version alone.
  version->update = [](QWidget*, SettingsVireoContext, const S&) {};
  update.settings.push_back(version);
  auto check = settingsEntry<SettingsVireoCustomSetting<S>>(&AppLocalizations::checkForUpdates);
  check->builder = [](SettingsVireoContext context, const S&) -> QWidget* {
    // Without an environment the tile gets an empty address and shows its untappable start row.
    const SettingsEnvironment* environment = settingsEnvironmentOf(context);
    return new UpdateCheckTile(context, environment ? environment->updateAddress : QUrl());
  };
  // The result stays while the page shows it.
  check->update = [](QWidget*, SettingsVireoContext, const S&) {};
  update.settings.push_back(check);
  page->sections.add(QStringLiteral("update"), update);

  SettingsVireoSection<S> community;
  community.settings = {
      linkEntry(settingsMessage(&AppLocalizations::documentation), ProductSite::website, QString()),
      linkEntry(literal("Matrix"), ProductSite::linkHost, QStringLiteral("matrix")),
      linkEntry(literal("Discord"), ProductSite::linkHost, QStringLiteral("discord")),
      linkEntry(settingsMessage(&AppLocalizations::translate), ProductSite::linkHost, QStringLiteral("quillet/translate")),
      linkEntry(settingsMessage(&AppLocalizations::sourceCode), ProductSite::linkHost, QStringLiteral("quillet/source")),
      linkEntry(settingsMessage(&AppLocalizations::changelog), ProductSite::website, QStringLiteral("changelog"))};
  auto releaseNotes = std::make_shared<SettingsVireoActionSetting<S>>();
  releaseNotes->titleBuilder = settingsMessage(&AppLocalizations::releaseNotes);
  releaseNotes->onTap = [](SettingsVireoContext context) { tellLinkOpening(context, openReleaseNotes()); };
  // Puts the release notes second, after the documentation and before Matrix. The position counts
  // from the list above, so reordering that list changes the neighbours.
  community.settings.insert(community.settings.begin() + 1, releaseNotes);
  page->sections.add(QStringLiteral("community"), community);

  SettingsVireoSection<S> legal;
  legal.settings = {
      linkEntry(settingsMessage(&AppLocalizations::license), ProductSite::linkHost, QStringLiteral("quillet/license")),
      linkEntry(settingsMessage(&AppLocalizations::imprint), ProductSite::linkHost, QStringLiteral("imprint")),
      linkEntry(settingsMessage(&AppLocalizations::privacypolicy), ProductSite::website, QStringLiteral("privacypolicy"))};
  auto licenses = std::make_shared<SettingsVireoActionSetting<S>>();
  licenses->titleBuilder = settingsMessage(&AppLocalizations::thirdPartyLicenses);
  // The function itself is the handler; it receives the context of the tap and chooses between
  // dialog and sheet there.
  licenses->onTap = openLicenses;
  legal.settings.push_back(licenses);
  page->sections.add(QStringLiteral("legal"), legal);
  return page;
}

}  // namespace

std::shared_ptr<SettingsPageNode> generalSettingsPage() {
  // Built on the first call and shared by every caller. The node holds functions that create
  // widgets and no widgets of its own, so it can outlive any single dialog.
  static const std::shared_ptr<SettingsPageNode> page = buildGeneralSettingsPage();
  return page;
}

}  // namespace quillet
