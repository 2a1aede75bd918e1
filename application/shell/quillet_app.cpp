/*
 * Builds the root widget of the window and wires settings, router, title bars and pages together.
 * The constructor applies the look, subscribes to the settings, creates the frame and the router
 * within it, fills the settings environment and only then goes to the first location, because
 * building a page draws on all of these. From there the router calls buildPage for each location,
 * which hands pages their services and callbacks into this object. A settings change that touches
 * look or language goes through applyAppearance and leaves the pages in place.
 */
#include <application/shell/quillet_app.h>

#include <application/api/open/product_links.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/i18n/locale_resolution.h>
#include <application/logging/logger.h>
#include <application/shell/app_router.h>
#include <application/shell/app_theme.h>
#include <application/views/navigation/close_guard.h>
#include <application/views/editor/editor_page.h>
#include <application/views/editor/full_editor_runtime.h>
#include <application/views/navigation/placeholder_page.h>
#include <application/views/settings/connection/connection_settings_page.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_page.h>
#include <application/shell/snack_bar_user_messages.h>
#include <application/shell/window_platform.h>
#include <application/shell/window_resize_frame.h>
#include <application/views/error/error_page.h>
#include <application/views/home/home_page.h>
#include <chordkit/shortcut_manager/chordkit.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/window/window_cubit.h>
#include <material_vireo/window/window_manager.h>
#include <material_vireo/widgets/snack_bar.h>
#include <material_vireo/window/window_title_bar.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QShortcut>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quillet {

namespace {

QCoro::Task<std::optional<CloseRequest>> noCloseRequest() { co_return std::nullopt; }

// Names the settings whose change calls for a new theme or catalogue. A field that applyAppearance
// comes to read must be added here too, or changing it alone has no effect until one of the others
// changes.
bool sameAppearance(const QuilletSettings& a, const QuilletSettings& b) {
  return a.theme() == b.theme() && a.localeTag() == b.localeTag() && a.design() == b.design() &&
         a.density() == b.density() && a.highContrast() == b.highContrast();
}

AppDensity densityOf(ThemeDensity density) {
  // The system's density is the desktop one, compact.
  const double vertical = toVisualDensity(density, {-2, -2}).vertical;
  // The steps are upper bounds: -2 or less is compact, -1.5 is comfortable, and -0.5 or 0 is
  // standard.
  if (vertical <= -2) return AppDensity::compact;
  if (vertical <= -1) return AppDensity::comfortable;
  return AppDensity::standard;
}

}  // namespace

QuilletApp::QuilletApp(QString initialLocation, SettingsCubit& settings, bool fullScreen, QWidget& window,
                       WindowPlatform& platform, Logger* logger, AppServices services, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      window_(window),
      platform_(platform),
      manager_(std::make_unique<WindowManager>(&window)),
      windowCubit_(std::make_unique<WindowCubit>(*manager_, fullScreen)),
      services_(services) {
  closeGuard_ = new CloseGuard(window_);
  // The root's guard never objects, so a close always has an answer.
  rootGuard_ = closeGuard_->onPreventClose(this, [] { return noCloseRequest(); });
  window_.setWindowTitle(QString::fromLatin1(windowTitle));
  nativeTitleBar_ = settings_.state().nativeTitleBar();
  // Done before the frame and the first page, so both are built with the theme and catalogues in
  // place.
  applyAppearance(settings_.state());
  settingsSubscription_ = settings_.subscribe([this](const QuilletSettings& next) {
    // Only the look and the language rebuild; the router and its pages stay.
    if (!lastAppearance_ || !sameAppearance(*lastAppearance_, next)) {
      applyAppearance(next);
      // The frame follows the title-bar setting of the record that rebuilt.
      nativeTitleBar_ = next.nativeTitleBar();
      // The subscription is made before the frame exists, hence the check.
      if (frame_) frame_->setFrameEnabled(!nativeTitleBar_);
    }
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new WindowResizeFrame(this);
  frame_->setFrameEnabled(!nativeTitleBar_);
  layout->addWidget(frame_);
  // The router asks for the default remote at every build rather than keeping it, so a changed
  // setting counts from the next page on.
  router_ = new AppRouter([this](const RouteMatch& match, AppRouter& router) { return buildPage(match, router); },
                          [this] { return settings_.state().defaultRemote(); }, logger, frame_);
  frame_->setContent(router_);
  // The environment and the router need each other: the environment holds the router's pointer,
  // and the router's pages take the environment. The router builds nothing until go, so it can be
  // created first.
  settingsEnvironment_ = std::make_unique<SettingsEnvironment>();
  settingsEnvironment_->settings = &settings_;
  settingsEnvironment_->router = router_;
  settingsEnvironment_->windowTitleBar = [this](const QString& title, const QList<QWidget*>& actions, QWidget* parent) {
    return settingsTitleBar(title, actions, parent);
  };
  settingsEnvironment_->systemBrightness = [this] { return platform_.systemBrightness(); };
  settingsEnvironment_->version = services_.version;
  settingsEnvironment_->logger = logger;
  settingsEnvironment_->fileSystem = services_.fileSystem;
  settingsEnvironment_->backup = services_.backup;
  settingsEnvironment_->sync = services_.sync;
  settingsEnvironment_->fonts = services_.fonts;
  if (Chordkit* shortcuts = services_.shortcuts) {
    settingsEnvironment_->resetShortcuts = [shortcuts] { return shortcuts->resetToDefaults(); };
  }
  settingsEnvironment_->updateAddress = QUrl(QString::fromUtf8(product_links::updateAddress));
  provideSettingsEnvironment(window_, settingsEnvironment_.get());
  // Over every page; what is said before the window shows waits for it.
  snackBars_ = new SnackBarHost(this, services_.scheduler);
  messages_ = std::make_unique<SnackBarUserMessages>(*snackBars_);
  // This runs buildPage before it returns, so router_, settingsEnvironment_ and messages_ must be
  // set by now.
  router_->go(initialLocation);

  // Shown once built, in the theme's brightness.
  QTimer::singleShot(0, this, [this] {
    // This runs from the event loop, once the constructor has returned; with this object as its
    // context it is dropped if the object goes first.
    settings_.setTheme(AppearanceContext{platform_.systemBrightness()});
    window_.show();
  });
}

QuilletApp::~QuilletApp() {
  // A settings dialog still open goes with the root whose settings it shows.
  for (SettingsVireoDialog* dialog : window_.findChildren<SettingsVireoDialog*>(Qt::FindDirectChildrenOnly)) {
    // findChildren returned a list of its own, so deleting a dialog does not disturb the loop.
    delete dialog;
  }
  // Taken back before the members are destroyed, since the window would otherwise be left with a
  // pointer to a deleted environment.
  provideSettingsEnvironment(window_, nullptr);
  if (QCoreApplication* application = QCoreApplication::instance()) {
    AppLocalizations::uninstall(*application);
    VireoLocalizations::uninstall(*application);
  }
  rootGuard_.dispose();
  settingsSubscription_.cancel();
  if (windowCubit_) windowCubit_->close();
}

// The title-bar setting is read when a bar is built. The bars share one manager and one cubit, so
// window state such as full screen has a single source.
QWidget* QuilletApp::appBar(const QString& title, QWidget* parent) {
  WindowTitleBarOptions options;
  options.title = title;
  return new WindowTitleBar(*manager_, *windowCubit_, options, settings_.state().nativeTitleBar(), parent);
}

QWidget* QuilletApp::settingsTitleBar(const QString& title, const QList<QWidget*>& actions, QWidget* parent) {
  WindowTitleBarOptions options;
  options.title = title;
  options.actions = actions;
  // While settings are pushed over a lone home page the stack still has one entry: canPop is false
  // but buildingOverPage is true, so the button is made. For the first page, reached by go, both
  // are false and there is none.
  if (router_->canPop() || router_->buildingOverPage()) {
    // A settings route opened over another page goes back to it, by its
    // button or by the keys that go back anywhere.
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("settingsBack"));
    back->setAutoRaise(true);
    back->setFixedSize(40, 40);
    back->setIconSize(QSize(24, 24));
    back->setIcon(KitIcons::icon(KitIcons::Glyph::back, VireoTheme::of(parent).scheme.onSurface));
    back->setToolTip(AppLocalizations::of(parent).back());
    connect(back, &QToolButton::clicked, this, [this] {
      // Asked again, as the stack may have changed since the bar was built.
      if (router_->canPop()) router_->pop();
    });
    // On the button, so only the shown route's keys are live.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left),
                                     QKeySequence(Qt::Key_Back)}) {
      // The keys go through click, so they share the check in the clicked handler.
      connect(new QShortcut(keys, back), &QShortcut::activated, back, &QToolButton::click);
    }
    options.leading = back;
  }
  return new WindowTitleBar(*manager_, *windowCubit_, options, settings_.state().nativeTitleBar(), parent);
}

// The qualified name is needed: unqualified, the member would hide the free function and the call
// would not match.
void QuilletApp::openSettings() { quillet::openSettings(*settingsEnvironment_, router_); }

// Called by the router's build: a standard exception or a null from here makes it ask once more
// with the page set to error, so a page constructor may throw to report that it cannot open.
QWidget* QuilletApp::buildPage(const RouteMatch& match, AppRouter& router) {
  const AppLocalizations& l = AppLocalizations::of(&window_);
  const AppBarFactory bar = [this](const QString& title, QWidget* parent) { return appBar(title, parent); };
  switch (match.page) {
    case RoutePage::home: {
      HomeEnvironment environment;
      environment.context = {.settings = &settings_,
                             .fileSystem = services_.fileSystem,
                             .messages = messages_.get(),
                             .workers = services_.workers,
                             .sync = services_.sync};
      environment.navigator = &router;
      environment.settings = settingsEnvironment_.get();
      environment.appBar = bar;
      environment.titleBar = [this](const QString& title, const QList<QWidget*>& actions, QWidget* parent) -> QWidget* {
        WindowTitleBarOptions options;
        options.title = title;
        options.actions = actions;
        return new WindowTitleBar(*manager_, *windowCubit_, options, settings_.state().nativeTitleBar(), parent);
      };
      environment.openSettings = [this] { openSettings(); };
      return new HomePage(std::move(environment), &router);
    }
    case RoutePage::settings: return new SettingsPage(*settingsEnvironment_, false, &router);
    case RoutePage::settingsDetails:
      return new SettingsDetailsPage(*settingsEnvironment_, match.id, match.highlight, false, &router);
    case RoutePage::connectionSettings:
      return new ConnectionSettingsPage(*settingsEnvironment_, match.id, false, &router);
    case RoutePage::project: {
      // Null when services the editor needs are missing; a placeholder then stands in, titled with
      // the file name, or as a new note when it is one or has no name.
      if (QWidget* editor = buildEditor(match.project, router)) return editor;
      const QString name = match.project.location.fileName();
      return new PlaceholderPage(match.project.isNew || name.isEmpty() ? l.newNote() : name, bar, &router);
    }
    case RoutePage::intent: return new ProgressPage(&router);
    case RoutePage::error: return new ErrorPage(match.error, std::nullopt, &router, bar, &router);
  }
  // Reached only by a page value without a case above; the router then shows the error page.
  return nullptr;
}

QWidget* QuilletApp::buildEditor(const ProjectPageOptions& options, AppRouter& router) {
  // Only these three are required here. The shortcut service is passed on unchecked and may be
  // null.
  if (!services_.fileSystem || !services_.scheduler || !services_.workers) return nullptr;
  EditorEnvironment environment;
  environment.factory = createEditorRuntime;
  environment.context = {.settings = &settings_,
                         .fileSystem = services_.fileSystem,
                         .windowCubit = windowCubit_.get(),
                         .scheduler = services_.scheduler,
                         .workers = services_.workers,
                         .messages = messages_.get(),
                         .fonts = services_.fonts};
  environment.shortcuts = services_.shortcuts;
  environment.closeGuard = closeGuard_;
  environment.windowPart = [this](const QString& title, QWidget* parent) { return appBar(title, parent); };
  environment.toggleFullScreen = [this] { windowCubit_->toggleFullScreen(); };
  environment.openSettings = [this] { openSettings(); };
  return new EditorPage(options, std::move(environment), &router, &router);
}

void QuilletApp::applyAppearance(const QuilletSettings& settings) {
  ++appearanceBuilds_;
  // A copy for the subscription to compare the next settings with; it must be renewed on every
  // pass, or the comparison would be with an outdated look.
  lastAppearance_ = std::make_unique<QuilletSettings>(settings);
  // Only the system theme asks the platform: on a dark desktop, theme system gives true and theme
  // light gives false.
  const bool dark = settings.theme() == ThemeMode::dark ||
                    (settings.theme() == ThemeMode::system && platform_.systemBrightness() == WindowBrightness::dark);
  applyAppTheme(settings.design(), dark, densityOf(settings.density()), settings.highContrast());

  // The system's languages in order of preference; together with the stored tag they yield one
  // locale for the application's catalogue, the kit's and Qt, so the three agree.
  QList<LocaleTag> system;
  for (const QString& name : QLocale::system().uiLanguages()) system.push_back(LocaleTag::parse(name));
  const LocaleTag locale = resolveAppLocale(settings.localeTag(), system);
  AppLocalizations::install(window_, lookupAppLocalizations(locale));
  VireoLocalizations::install(window_, lookupVireoLocalizations(locale));
  // A page puts parts together before they join the window: they read the
  // application's catalogue, the same one.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    AppLocalizations::install(*application, lookupAppLocalizations(locale));
    VireoLocalizations::install(*application, lookupVireoLocalizations(locale));
  }
  // Built from the resolved locale, not the system's, as the text direction below comes from it: a
  // tag such as "ar" turns the layout right to left.
  const QLocale qtLocale(locale.toTag());
  // Every window speaks the interface's language (a dialog names the
  // languages in it): those open now, and through the default those to come.
  QLocale::setDefault(qtLocale);
  window_.setLocale(qtLocale);
  for (QWidget* window : QApplication::topLevelWidgets()) window->setLocale(qtLocale);
  // The application's direction: every window follows, the dialogs over
  // this one included (a window's own direction stops at its dialogs).
  QGuiApplication::setLayoutDirection(qtLocale.textDirection());
}

}  // namespace quillet
