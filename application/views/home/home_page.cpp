/*
 * Shows the start screen as one widget tree that rebuild() replaces whole, in the mobile or the
 * larger form, from what the members hold at that moment. Settings changes come in through a
 * subscription, size changes through resizeEvent(), and the answer to the version check through a
 * detached coroutine; when one changes what is shown, it leads back to rebuild(). A written
 * document takes a lighter path that only reloads the file lists present. Tab, news and settings
 * changes made from inside the content are followed up with a zero timer, because a rebuild
 * discards the widgets that sent them.
 */
#include <application/views/home/home_page.h>

#include <application/api/open/help_links.h>
#include <application/api/open/launch_links.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/views/files/file_action.h>
#include <application/views/files/files_view.h>
#include <application/views/files/recent_files_view.h>
#include <application/views/home/quickstart_view.h>
#include <application/views/settings/settings_page.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/scaled_font.h>

#include <QShortcut>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kHomeMaxBodyWidth = 1400;
constexpr int kHomeQuickstartWidth = 350;
const char* const kHomeCodeName = "Velvet Comet";

QString bannerVisibilityName(BannerVisibility value, const QWidget* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  switch (value) {
    case BannerVisibility::always: return l.always();
    case BannerVisibility::never: return l.never();
    case BannerVisibility::onlyOnUpdates: return l.onlyOnUpdates();
  }
  // Reached only by a value outside the three enumerators. With no default branch in the switch,
  // compilers can warn when an enumerator is added and not handled.
  return QString();
}

// The scroll area takes ownership of body, so callers may create it without a parent. As the body
// is resized to the viewport's width, only vertical scrolling is offered.
QScrollArea* homeScrolling(QWidget* body, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(body);
  return scroll;
}

}  // namespace

// The parameter is moved from in the initialiser list, so everything below reads environment_. The
// settings are copied into members before the first rebuild(), which picks its widgets by them.
HomePage::HomePage(HomeEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
  setObjectName(QStringLiteral("homePage"));
  // The settings' key opens them here as in the editor; a hidden home (a
  // note open over it) leaves the key to the editor.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), this), &QShortcut::activated, this, [this] {
    if (environment_.openSettings) environment_.openSettings();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (environment_.context.settings) {
    const QuilletSettings& settings = environment_.context.settings->state();
    // The default connection is read just once, here. Afterwards remote_ changes only when the
    // files view reports another choice, so a rebuild keeps what the user picked.
    remote_ = settings.getDefaultRemote();
    banner_ = settings.bannerVisibility();
    lastVersion_ = settings.lastVersion();
    locale_ = settings.localeTag();
    subscription_ = environment_.context.settings->subscribe([this](const QuilletSettings& next) {
      // A new language rebuilds too: the banner and every text re-read the catalogue.
      if (next.bannerVisibility() == banner_ && next.lastVersion() == lastVersion_ && next.localeTag() == locale_) {
        return;
      }
      // The copies are updated before the rebuild runs, since showsBanner() and the visibility
      // button read them. They are also what the next change is compared with, so a change to some
      // other setting costs no rebuild.
      banner_ = next.bannerVisibility();
      lastVersion_ = next.lastVersion();
      locale_ = next.localeTag();
      // A changed last version can change whether the running one counts as newer, so the question
      // is asked again.
      checkVersion();
      // The rebuild follows the current event, not inside the menu that changed it.
      QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    checkVersion();
  } else {
    // Without settings there is no stored choice to follow, and the banner shows.
    banner_ = BannerVisibility::always;
  }
  if (environment_.context.fileSystem) {
    // A note closed on the way here writes its thumbnail after this page
    // listed it: the cards follow, without a manual refresh. A hidden page
    // reads them again when it shows.
    writes_ = environment_.context.fileSystem->onDocumentWritten([this] {
      // Several writes before the timer fires lead to a single reload. The flag is cleared when
      // that reload starts, so a later write queues a new one.
      if (reloadQueued_ || !isVisible()) return;
      reloadQueued_ = true;
      QTimer::singleShot(0, this, [this] {
        reloadQueued_ = false;
        reloadFiles();
      });
    });
  }
  // The router may not be laid out yet; the window is.
  const QSize start = parent && !parent->window()->size().isEmpty() ? parent->window()->size() : QSize(1280, 720);
  // Set before the first rebuild, so a first resize within the same class builds nothing again.
  // The fallback size of 1280 by 720 counts as desktop: its shortest side is not below 600 and its
  // width is above 1200.
  layout_ = homeLayoutFor(start);
  rebuild();
}

HomePage::~HomePage() {
  // Both callbacks capture this page, so they are cancelled before its members go.
  subscription_.cancel();
  writes_.cancel();
}

void HomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The window's size decides, not the page's within the window's frame.
  const HomeLayout next = homeLayoutFor(window() == this ? event->size() : window()->size());
  // Classes are compared, not sizes. With a height of 800, narrowing the window from 1300 to 1250
  // stays desktop and builds nothing, while going on to 1150 leaves the desktop class and rebuilds
  // once.
  if (next == layout_) return;
  layout_ = next;
  rebuild();
}

// With the choice "never" the banner stays away even when newer_ is set.
bool HomePage::showsBanner() const {
  return banner_ == BannerVisibility::always || (banner_ == BannerVisibility::onlyOnUpdates && newer_);
}

// Each call takes a new number, and only the answer to the latest one counts. If checks 1 and 2
// are both under way, the answer to 1 finds versionCheck_ at 2 and is dropped, whichever arrives
// first.
void HomePage::checkVersion() {
  if (!environment_.context.settings) return;
  const int check = ++versionCheck_;
  QPointer<HomePage> self(this);
  // The lambda captures nothing and gets its state as parameters, because a coroutine's frame
  // keeps copies of its parameters but not of the captures of a temporary lambda. The guarded
  // pointer is tested after the wait, when the page may be gone. An unchanged answer ends there
  // without a rebuild.
  detach(
      [](QPointer<HomePage> self, SettingsCubit* settings, int check) -> QCoro::Task<> {
        auto asking = settings->hasNewerVersion();
        const bool newer = co_await asking;
        // A later check answers for itself; the previous answer holds meanwhile.
        if (!self || check != self->versionCheck_ || newer == self->newer_) co_return;
        self->newer_ = newer;
        self->rebuild();
      }(self, environment_.context.settings, check),
      QStringLiteral("version check"));
}

// Nothing is redrawn here. Once the settings report a changed last version, the subscription
// checks the version again and rebuilds, which is how the emphasis on the news button goes away.
void HomePage::openNews() {
  tellLinkOpening(this, openReleaseNotes());
  if (environment_.context.settings) {
    runFileAction(QStringLiteral("last version"), environment_.context.settings->updateLastVersion(),
                  environment_.context.messages, this);
  }
}

QWidget* HomePage::buildWhatsNew(bool filled, QWidget* parent) {
  auto* whatsNew = new QPushButton(AppLocalizations::of(this).whatsNew(), parent);
  whatsNew->setObjectName(QStringLiteral("homeWhatsNew"));
  // Emphasised while there is news not yet opened.
  whatsNew->setProperty("vireoVariant", filled ? QStringLiteral("filled") : QStringLiteral("outlined"));
  whatsNew->setProperty("newer", filled);
  // Putting the call off lets the button finish its click before anything can replace it. The page
  // is the timer's context object, so a call still pending when the page is destroyed is dropped.
  connect(whatsNew, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { openNews(); }); });
  return whatsNew;
}

QWidget* HomePage::buildVisibilityButton(QWidget* parent) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* visibility = new QToolButton(parent);
  visibility->setObjectName(QStringLiteral("homeBannerVisibility"));
  // The label and the check marks are taken from banner_ while building. A changed setting reaches
  // them through the rebuild, which makes a new button and menu.
  visibility->setText(bannerVisibilityName(banner_, this));
  visibility->setToolTip(l.visibility());
  visibility->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(visibility);
  for (BannerVisibility value : {BannerVisibility::always, BannerVisibility::never, BannerVisibility::onlyOnUpdates}) {
    QAction* action = menu->addAction(bannerVisibilityName(value, this));
    action->setCheckable(true);
    action->setChecked(value == banner_);
    // Only the setting is written, not banner_. The subscription compares the new value with
    // banner_, so assigning it here would make the change look like none and the rebuild would be
    // skipped.
    connect(action, &QAction::triggered, this, [this, value] {
      if (environment_.context.settings) {
        runFileAction(QStringLiteral("banner"), environment_.context.settings->changeBannerVisibility(value),
                      environment_.context.messages, this);
      }
    });
  }
  visibility->setMenu(menu);
  return visibility;
}

// The buttons belong to parent but are not yet in a layout; the title bar's builder receives the
// list to place them. The star for the news is for mobile only, while the settings and visibility
// buttons are for the larger layouts only.
QList<QWidget*> HomePage::buildTitleActions(bool mobile, QWidget* parent) {
  const AppLocalizations& l = AppLocalizations::of(this);
  QList<QWidget*> actions;
  if (mobile) {
    auto* news = new QToolButton(parent);
    news->setObjectName(QStringLiteral("homeTitleWhatsNew"));
    news->setToolTip(l.whatsNew());
    news->setText(QStringLiteral("★"));
    news->setCheckable(true);
    // The checked state stands for news not yet opened, as the filled style does on the banner's
    // button.
    news->setChecked(newer_);
    news->setAutoRaise(true);
    connect(news, &QToolButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { openNews(); }); });
    actions << news;
  }
  auto* documentation = new QToolButton(parent);
  documentation->setObjectName(QStringLiteral("homeTitleDocumentation"));
  documentation->setToolTip(l.documentation());
  documentation->setText(QStringLiteral("?"));
  documentation->setAutoRaise(true);
  connect(documentation, &QToolButton::clicked, this, [this] { openHelp(this, {QStringLiteral("intro")}); });
  actions << documentation;
  if (!mobile) {
    auto* settings = new QToolButton(parent);
    settings->setObjectName(QStringLiteral("homeTitleSettings"));
    settings->setToolTip(l.settings());
    settings->setText(QStringLiteral("⚙"));
    settings->setAutoRaise(true);
    connect(settings, &QToolButton::clicked, this, [this] {
      if (environment_.openSettings) environment_.openSettings();
    });
    actions << settings << buildVisibilityButton(parent);
  }
  return actions;
}

// May return null, so callers test the result before adding it. That happens on a desktop with
// both the banner and the system's title bar, and when the environment has no function for the bar
// that is wanted.
QWidget* HomePage::buildTitleBar(bool mobile, QWidget* parent) {
  // The mobile layout has no banner, so its title bar can carry the actions whatever the banner
  // setting says.
  const bool banner = !mobile && showsBanner();
  // Beside the banner on a desktop the system's own title bar is enough.
  if (banner && layout_.desktop && environment_.context.settings &&
      environment_.context.settings->state().nativeTitleBar()) {
    return nullptr;
  }
  const QString title = banner ? QStringLiteral("Tovari Quillet")
                               : QStringLiteral("Quillet<br><small>%1</small>").arg(QString::fromLatin1(kHomeCodeName));
  // While the banner shows, its header already holds the documentation, settings and visibility
  // buttons, so the plain app bar is enough. The actions are created only past this line; made
  // earlier, they would be children of parent that no layout places.
  if (banner || !environment_.titleBar) return environment_.appBar ? environment_.appBar(title, parent) : nullptr;
  return environment_.titleBar(title, buildTitleActions(mobile, parent), parent);
}

void HomePage::setTab(HomeTab tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  // The larger layouts have no tabs and only remember the choice. If the window later shrinks to
  // the mobile class, the rebuild opens that tab.
  if (layout_.mobile) rebuild();
}

void HomePage::rebuild() {
  // The pointers are cleared first because each layout sets only the views it contains. Otherwise
  // reloadFiles() and the accessors could reach a view that is waiting to be deleted.
  files_ = nullptr;
  quickstart_ = nullptr;
  recent_ = nullptr;
  if (content_) {
    // Hiding takes the old content out of the layout's space at once, while its deletion waits for
    // the event loop, so events still being handled by its widgets can finish.
    content_->hide();
    content_->deleteLater();
  }
  content_ = layout_.mobile ? buildMobile() : buildLarger();
  layout()->addWidget(content_);
}

// Which views exist depends on the layout: the larger ones and the mobile files tab have files_,
// the mobile home tab has recent_, and the settings tab has neither.
void HomePage::reloadFiles() {
  if (files_) files_->reloadFileSystem();
  if (recent_) recent_->reload();
}

QWidget* HomePage::buildFiles(bool popoverAbove, bool showAppBar, QWidget* parent) {
  FilesViewOptions options;
  options.remote = remote_;
  options.useDefaultRemote = false;
  options.popoverAbove = popoverAbove;
  options.showAppBar = showAppBar;
  options.appBar = environment_.appBar;
  QPointer<HomePage> self(this);
  // The view has already made the switch itself, so the page only notes the connection for the
  // next rebuild. The guard makes the callback do nothing once the page is gone.
  options.onRemoteChanged = [self](const std::optional<ExternalStorage>& remote) {
    if (self) self->remote_ = remote;
  };
  // Sets files_ as well as returning it, so a caller can use either.
  files_ = new FilesView(FilesViewEnvironment{environment_.context, environment_.navigator}, std::move(options), parent);
  return files_;
}

QWidget* HomePage::buildHeader(QWidget* parent) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("homeHeader"));
  // On a desktop the actions stand beside the banner, otherwise below it.
  auto* layout = layout_.desktop ? static_cast<QBoxLayout*>(new QHBoxLayout(header))
                                 : static_cast<QBoxLayout*>(new QVBoxLayout(header));
  layout->setContentsMargins(8, 8, 8, 8);
  auto* banner = new QFrame(header);
  banner->setObjectName(QStringLiteral("homeBanner"));
  banner->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(banner);
  auto* logo = new QLabel(banner);
  QPixmap pixmap(QStringLiteral(":/quillet/images/logo.png"));
  // The height follows in proportion, so an image of 256 by 128 becomes 64 by 32. If the resource
  // can't be loaded, the label just stays empty.
  if (!pixmap.isNull()) logo->setPixmap(pixmap.scaledToWidth(64, Qt::SmoothTransformation));
  row->addWidget(logo);
  auto* texts = new QVBoxLayout;
  auto* welcome = new QLabel(l.welcome(QString::fromLatin1(kHomeCodeName)), banner);
  welcome->setObjectName(QStringLiteral("homeWelcome"));
  QFont font = welcome->font();
  font = scaledFont(font, 1.4);
  font.setBold(true);
  welcome->setFont(font);
  welcome->setWordWrap(true);
  texts->addWidget(welcome);
  auto* content = new QLabel(l.welcomeContent(), banner);
  content->setWordWrap(true);
  texts->addWidget(content);
  row->addLayout(texts, 1);
  row->addWidget(buildWhatsNew(newer_, banner));
  layout->addWidget(banner, 1);
  auto* actions = new QHBoxLayout;
  auto* documentation = new QPushButton(l.documentation(), header);
  documentation->setObjectName(QStringLiteral("homeDocumentation"));
  documentation->setProperty("vireoVariant", QStringLiteral("text"));
  connect(documentation, &QPushButton::clicked, this, [this] { openHelp(this, {QStringLiteral("intro")}); });
  actions->addWidget(documentation);
  auto* settings = new QToolButton(header);
  settings->setObjectName(QStringLiteral("homeSettings"));
  settings->setText(l.settings());
  settings->setToolTip(l.settings());
  settings->setAutoRaise(true);
  connect(settings, &QToolButton::clicked, this, [this] {
    if (environment_.openSettings) environment_.openSettings();
  });
  actions->addWidget(settings);
  actions->addWidget(buildVisibilityButton(header));
  // Below the banner the row has the full width, and the stretch keeps the buttons at its start.
  // Beside the banner none is needed, as the banner's own stretch takes the spare width.
  actions->addStretch(layout_.desktop ? 0 : 1);
  layout->addLayout(actions);
  return header;
}

QWidget* HomePage::buildLarger() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (QWidget* bar = buildTitleBar(false, page)) column->addWidget(bar);
  // Created without a parent; adding it to the centring layout below gives it one.
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("homeBody"));
  body->setMaximumWidth(kHomeMaxBodyWidth);
  auto* inner = new QVBoxLayout(body);
  // Without the banner its controls sit in the title bar.
  if (showsBanner()) inner->addWidget(buildHeader(body));
  if (layout_.desktop) {
    auto* row = new QHBoxLayout;
    // The files take the width left beside the fixed quick start. Aligning both to the top keeps
    // the shorter one from being centred against the taller.
    row->addWidget(buildFiles(false, false, body), 1, Qt::AlignTop);
    quickstart_ = new QuickstartView(environment_.context, environment_.navigator, false, body);
    quickstart_->setFixedWidth(kHomeQuickstartWidth);
    row->addWidget(quickstart_, 0, Qt::AlignTop);
    inner->addLayout(row);
  } else {
    quickstart_ = new QuickstartView(environment_.context, environment_.navigator, true, body);
    inner->addWidget(quickstart_);
    inner->addWidget(buildFiles(true, false, body));
  }
  inner->addStretch(1);
  auto* centred = new QWidget;
  auto* centre = new QHBoxLayout(centred);
  centre->setContentsMargins(0, 0, 0, 0);
  // As wide as it may be, centred in what is left over.
  centre->addStretch(1);
  // The large factor gives the body nearly all the width until its maximum stops it. In a viewport
  // 1600 wide it ends at 1400, and the two stretches share the remaining 200, about 100 on each
  // side.
  centre->addWidget(body, 1000);
  centre->addStretch(1);
  column->addWidget(homeScrolling(centred, page), 1);
  return page;
}

QWidget* HomePage::buildMobile() {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* page = new QWidget(this);
  auto* outer = layout_.landscape ? static_cast<QBoxLayout*>(new QHBoxLayout(page))
                                  : static_cast<QBoxLayout*>(new QVBoxLayout(page));
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new QWidget(page);
  bar->setObjectName(QStringLiteral("homeNavigation"));
  auto* barLayout = layout_.landscape ? static_cast<QBoxLayout*>(new QVBoxLayout(bar))
                                      : static_cast<QBoxLayout*>(new QHBoxLayout(bar));
  // A button group is exclusive by default, so choosing one tab unchecks the others and clicking
  // the chosen tab leaves it checked. setTab() then returns early for the unchanged tab.
  auto* group = new QButtonGroup(bar);
  const std::pair<HomeTab, QString> tabs[] = {
      {HomeTab::home, l.home()}, {HomeTab::files, l.files()}, {HomeTab::settings, l.settings()}};
  for (const auto& tab : tabs) {
    if (tab.first == HomeTab::settings && !environment_.settings) continue;
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("homeTab"));
    button->setProperty("tab", static_cast<int>(tab.first));
    button->setCheckable(true);
    button->setChecked(tab.first == tab_);
    button->setAutoRaise(true);
    button->setText(tab.second);
    // The rail names only the chosen tab.
    button->setToolTip(tab.second);
    // A label such as "Files" is cut to "F" on the rail; the tool tip keeps the full name.
    if (layout_.landscape && tab.first != tab_) button->setText(tab.second.left(1));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    group->addButton(button);
    const HomeTab value = tab.first;
    connect(button, &QToolButton::clicked, this, [this, value] {
      // After the click, since the rebuild deletes the button.
      QTimer::singleShot(0, this, [this, value] { setTab(value); });
    });
    barLayout->addWidget(button);
  }
  if (layout_.landscape) barLayout->addStretch(1);
  QWidget* shown = nullptr;
  switch (tab_) {
    case HomeTab::home: {
      auto* home = new QWidget(page);
      auto* column = new QVBoxLayout(home);
      column->setContentsMargins(0, 0, 0, 0);
      if (QWidget* bar = buildTitleBar(true, home)) column->addWidget(bar);
      auto* body = new QWidget;
      auto* inner = new QVBoxLayout(body);
      quickstart_ = new QuickstartView(environment_.context, environment_.navigator, true, body);
      inner->addWidget(quickstart_);
      recent_ = new RecentFilesView(environment_.context, environment_.navigator, true, {}, body);
      inner->addWidget(recent_);
      inner->addStretch(1);
      column->addWidget(homeScrolling(body, home), 1);
      shown = home;
      break;
    }
    case HomeTab::files: {
      auto* holder = new QWidget(page);
      auto* column = new QVBoxLayout(holder);
      column->setContentsMargins(0, 0, 0, 0);
      auto* body = new QWidget;
      auto* inner = new QVBoxLayout(body);
      inner->setContentsMargins(0, 0, 0, 0);
      buildFiles(true, false, body);
      inner->addWidget(files_);
      inner->addStretch(1);
      // The bar is added outside the scroll area, so it stays in place while the files scroll.
      if (environment_.appBar) column->addWidget(environment_.appBar(l.files(), holder));
      column->addWidget(homeScrolling(body, holder), 1);
      shown = holder;
      break;
    }
    // The pointer is dereferenced, so this tab may be chosen only when the environment has a
    // settings screen. The bar offers its button on the same condition.
    case HomeTab::settings: shown = new SettingsPage(*environment_.settings, false, page); break;
  }
  // The order of adding decides the side: the rail comes before the content in landscape, the bar
  // after it in portrait. The content takes all the stretch in both.
  if (layout_.landscape) {
    outer->addWidget(bar);
    outer->addWidget(shown, 1);
  } else {
    outer->addWidget(shown, 1);
    outer->addWidget(bar);
  }
  return page;
}

}  // namespace quillet
