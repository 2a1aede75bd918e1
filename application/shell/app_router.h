#pragma once

#include <application/views/navigation/page_navigator.h>
#include <application/views/navigation/route_table.h>

#include <QStackedWidget>

#include <functional>
#include <vector>

namespace quillet {

class Logger;

// The page stack of the window: every location is resolved by the route table
// and its page built by the page builder; a location that matches nothing, or
// a page that fails to build, shows the error page. Every push and pop is
// logged under the key "route".
class AppRouter : public QStackedWidget, public PageNavigator {
  Q_OBJECT

 public:
  using PageBuilder = std::function<QWidget*(const RouteMatch& match, AppRouter& router)>;
  using DefaultRemote = std::function<QString()>;

  AppRouter(PageBuilder builder, DefaultRemote defaultRemote, Logger* logger, QWidget* parent = nullptr);

  bool canPop() const override { return pages_.size() > 1; }
  void pop() override;
  void go(const QString& location, std::any extra = {}) override;
  void push(const QString& location, std::any extra = {}) override;

  QString currentLocation() const { return pages_.empty() ? QString() : pages_.back().location; }
  QWidget* currentPage() const { return pages_.empty() ? nullptr : pages_.back().widget; }
  int depth() const { return int(pages_.size()); }
  // True while a pushed page is built over the current one: its bar can
  // offer the way back before the page is on the stack.
  bool buildingOverPage() const { return pushing_ && !pages_.empty(); }

  // "Open route named home", "Close route named local\nArguments: path: a.qlet".
  static QString routeLogMessage(bool opened, const RouteMatch& match);

 Q_SIGNALS:
  void pageChanged(const QString& location);

 private:
  struct Page {
    QString location;
    RouteMatch match;
    QWidget* widget;
  };
  Page build(const QString& location, const std::any& extra);
  void logRoute(bool opened, const RouteMatch& match);

  PageBuilder builder_;
  DefaultRemote defaultRemote_;
  Logger* logger_;
  std::vector<Page> pages_;
  bool pushing_ = false;
};

}  // namespace quillet
