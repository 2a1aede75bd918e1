/*
 * Builds the settings overview and the single settings page, and opens them in a dialog or through
 * the window's router. Both widgets take the current record from the settings cubit when built,
 * then subscribe and hand later records to their view until their destructor cancels. The
 * environment must therefore have a settings cubit, which is used without a check. Whether a page
 * sits in the dialog decides its title bar, the overview's breakpoint and where a chosen page
 * opens.
 */
#include <application/views/settings/settings_page.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/views/navigation/page_navigator.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_tree.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/settings/settings_vireo_view.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The dialog's close button: outlined, with the close icon; it closes the
// whole dialog whatever page the view shows.
QWidget* settingsCloseButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("settingsClose"));
  button->setProperty("vireoVariant", QStringLiteral("outlined"));
  button->setFixedSize(40, 40);
  button->setIconSize(QSize(24, 24));
  button->setIcon(KitIcons::icon(KitIcons::Glyph::close, VireoTheme::of(parent).scheme.onSurfaceVariant));
  button->setToolTip(VireoLocalizations::of(parent).close());
  // The button is also the connection's context object, so the handler is disconnected when the
  // button is destroyed.
  QObject::connect(button, &QToolButton::clicked, button, [button] { SettingsVireoDialog::closeOf(button); });
  return button;
}

// Without a window bar the standard one serves outside the dialog too.
QWidget* settingsTopBar(const SettingsEnvironment& environment, bool inDialog, const QString& title, QWidget* parent) {
  if (inDialog || !environment.windowTitleBar) {
    return SettingsVireoGeneratedPageBase::standardTitleBar(title, {}, inDialog, parent);
  }
  return environment.windowTitleBar(title, {}, parent);
}

}  // namespace

SettingsPage::SettingsPage(const SettingsEnvironment& environment, bool inDialog, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  SettingsVireoViewBase::Options options;
  options.titleBuilder = [](QWidget* context) { return AppLocalizations::of(context).settings(); };
  options.searchHintBuilder = [](QWidget* context) { return AppLocalizations::of(context).search(); };
  options.inDialog = inDialog;
  options.closeButton = settingsCloseButton;
  options.breakpoint = inDialog ? 800 : 600;
  options.emptyText = QStringLiteral("No results");
  SettingsVireoView<QuilletSettings>::OpenPage openPage;
  // In the dialog, or without a router, openPage stays empty and the view gets no way to push a
  // route.
  if (!inDialog && environment.router) {
    // The callback runs after the constructor has returned, so it captures the router pointer and
    // not the environment reference. The router has to live as long as the view may call it.
    PageNavigator* router = environment.router;
    openPage = [router](QWidget*, const QString& pageId, auto, const std::optional<QString>& focused) {
      router->push(settingsRouteOf(pageId), focused ? std::any(*focused) : std::any());
    };
  }
  if (!inDialog) layout->addWidget(settingsTopBar(environment, false, AppLocalizations::of(parent).settings(), this));
  view_ = new SettingsVireoView<QuilletSettings>(settingsTree(), environment.settings->state(), std::move(options),
                                                 std::move(openPage), this);
  layout->addWidget(view_, 1);
  // Subscribed only after view_ is set, since the callback uses it.
  subscription_ = environment.settings->subscribe([this](const QuilletSettings& next) { view_->setSettings(next); });
}

// This runs before QWidget deletes the children, so no record can reach a deleted view_.
SettingsPage::~SettingsPage() { subscription_.cancel(); }

void SettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show moves the focus; showing the page again leaves it where it is.
  if (searchFocused_) return;
  searchFocused_ = true;
  // Opened settings are searched first: the field takes the focus once the
  // page shows and again when its window becomes active, after whatever
  // took it while the window opened.
  window()->installEventFilter(this);
  // A zero timer waits until control is back in the event loop. With this page as its context, the
  // call is dropped if the page is deleted first.
  QTimer::singleShot(0, this, [this] { view_->searchField()->setFocus(Qt::OtherFocusReason); });
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && event->type() == QEvent::WindowActivate) {
    // One activation is enough: if the filter stayed, every return to the window would pull the
    // focus back to the search field.
    window()->removeEventFilter(this);
    view_->searchField()->setFocus(Qt::ActiveWindowFocusReason);
  }
  return QWidget::eventFilter(watched, event);
}

SettingsDetailsPage::SettingsDetailsPage(const SettingsEnvironment& environment, QString pageId,
                                         std::optional<QString> focusedSettingId, bool inDialog, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("settingsDetailsPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Looked up before pageId is moved into the page's options below.
  const std::shared_ptr<SettingsPageNode> page = findSettingsPage(pageId);
  if (!page) {
    const AppLocalizations& l = AppLocalizations::of(parent);
    layout->addWidget(settingsTopBar(environment, inDialog, l.settings(), this));
    auto* error = new QLabel(l.error(), this);
    error->setObjectName(QStringLiteral("settingsError"));
    error->setAlignment(Qt::AlignCenter);
    layout->addWidget(error, 1);
    // On the error page page_ stays null and nothing is subscribed, so no callback can use it.
    return;
  }
  page_ = new SettingsVireoGeneratedPage<QuilletSettings>(
      page, environment.settings->state(), {std::move(pageId), std::move(focusedSettingId), inDialog, true}, this);
  layout->addWidget(page_, 1);
  subscription_ = environment.settings->subscribe([this](const QuilletSettings& next) { page_->setSettings(next); });
}

SettingsDetailsPage::~SettingsDetailsPage() { subscription_.cancel(); }

void openSettings(const SettingsEnvironment& environment, QWidget* context) {
  showSettingsVireoDialog(context, new SettingsPage(environment, true, context->window()));
}

// Does nothing without an environment; outside the dialog it also does nothing without a router.
void openSettingsPage(QWidget* context, const QString& pageId) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(context);
  if (!environment) return;
  if (SettingsVireoDialogNavigator::of(context)) {
    SettingsVireoDialogNavigator::maybePush(
        context, new SettingsDetailsPage(*environment, pageId, std::nullopt, true, context->window()));
    return;
  }
  if (environment->router) environment->router->push(settingsRouteOf(pageId));
}

}  // namespace quillet
