/*
 * Turns locations into page widgets and keeps them as a stack whose last entry is the one shown.
 * push and go both resolve and build through build, which falls back to an error page, so neither
 * has to deal with a missing widget; push adds on top, while go replaces the whole stack. The
 * entries in pages_ and the widgets in the stacked widget change together, and pageChanged is
 * emitted last, so a slot that asks for the current location gets the new one.
 */
#include <application/shell/app_router.h>

#include <application/logging/logger.h>
#include <application/views/error/error_page.h>

namespace quillet {

AppRouter::AppRouter(PageBuilder builder, DefaultRemote defaultRemote, Logger* logger, QWidget* parent)
    : QStackedWidget(parent), builder_(std::move(builder)), defaultRemote_(std::move(defaultRemote)), logger_(logger) {}

QString AppRouter::routeLogMessage(bool opened, const RouteMatch& match) {
  QString text = opened ? QStringLiteral("Open") : QStringLiteral("Close");
  text += QStringLiteral(" route named ") + (match.name.isEmpty() ? match.pattern : match.name);
  // Path parameters only: queries can carry a collaboration link's secret.
  QStringList arguments;
  // With path a.qlet and remote cloud the text ends in "path: a.qlet, remote: cloud"; a project
  // without a path logs no arguments, not even its remote.
  if (match.page == RoutePage::project && !match.project.location.path().isEmpty()) {
    arguments << QStringLiteral("path: ") + match.project.location.path();
    if (!match.project.location.remote().isEmpty())
      arguments << QStringLiteral("remote: ") + match.project.location.remote();
  } else if ((match.page == RoutePage::connectionSettings || match.page == RoutePage::settingsDetails) &&
             match.pattern.contains(QLatin1Char(':'))) {
    arguments << QStringLiteral("id: ") + match.id;
  }
  if (!arguments.isEmpty()) text += QStringLiteral("\nArguments: ") + arguments.join(QStringLiteral(", "));
  return text;
}

void AppRouter::logRoute(bool opened, const RouteMatch& match) {
  if (logger_) logger_->log(LogLevel::Info, routeLogMessage(opened, match), QStringLiteral("route"));
}

AppRouter::Page AppRouter::build(const QString& location, const std::any& extra) {
  RouteMatch match = matchRoute(location, extra, defaultRemote_ ? defaultRemote_() : QString());
  QWidget* widget = nullptr;
  try {
    widget = builder_(match, *this);
  } catch (const std::exception& e) {
    // The widget is still null here, so the block below builds the error page with this text.
    match.page = RoutePage::error;
    match.error = QString::fromUtf8(e.what());
  }
  if (!widget) {
    // The builder failed or has no page for this route: the error page, by
    // the builder when it can, else a plain one.
    match.page = RoutePage::error;
    if (match.error.isEmpty()) match.error = QStringLiteral("No page for the location %1").arg(location);
    try {
      widget = builder_(match, *this);
    } catch (...) {
    }
    if (!widget) widget = new ErrorPage(match.error, std::nullopt, this, plainAppBar, this);
  }
  if (match.page == RoutePage::error && match.pattern.isEmpty()) match.pattern = location;
  return {location, std::move(match), widget};
}

void AppRouter::push(const QString& location, std::any extra) {
  // Set only around the build: the page is not in pages_ yet, so canPop cannot tell it that a page
  // lies beneath.
  pushing_ = true;
  Page page = build(location, extra);
  pushing_ = false;
  addWidget(page.widget);
  setCurrentWidget(page.widget);
  logRoute(true, page.match);
  pages_.push_back(std::move(page));
  Q_EMIT pageChanged(location);
}

void AppRouter::go(const QString& location, std::any extra) {
  Page page = build(location, extra);
  addWidget(page.widget);
  setCurrentWidget(page.widget);
  // Dropped only after the new page is built and shown, and deleted later, since the call may come
  // from one of these pages.
  for (Page& old : pages_) {
    removeWidget(old.widget);
    old.widget->deleteLater();
  }
  pages_.clear();
  logRoute(true, page.match);
  pages_.push_back(std::move(page));
  Q_EMIT pageChanged(location);
}

void AppRouter::pop() {
  if (!canPop()) return;
  Page page = std::move(pages_.back());
  pages_.pop_back();
  // canPop has ensured at least two entries, so back is still valid after one is removed.
  setCurrentWidget(pages_.back().widget);
  removeWidget(page.widget);
  // Deleted once control returns to the event loop: the pop may come from a
  // click on the page itself.
  page.widget->deleteLater();
  logRoute(false, page.match);
  Q_EMIT pageChanged(pages_.back().location);
}

}  // namespace quillet
