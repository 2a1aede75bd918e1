#pragma once

// The frame of the navigator's current page: a header with the page's
// title and help button (and, as a dialog, a close button), over the page.
// It follows the view holder's page and replaces the page when it changes.

#include <application/cubits/editor_view.h>
#include <application/views/navigator/navigator_sources.h>
#include <async_state/core/subscription.h>

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class DocumentNavigator : public QWidget {
  Q_OBJECT

 public:
  DocumentNavigator(NavigatorSources sources, bool asDialog, QWidget* parent = nullptr);
  ~DocumentNavigator() override;

  NavigatorPage shownPage() const { return *shown_; }
  QWidget* pageView() const { return page_; }
  QLabel* title() const { return title_; }
  QToolButton* helpButton() const { return help_; }
  QToolButton* closeButton() const { return close_; }
  // Docked, a page change cross-fades in this many milliseconds.
  static constexpr int kCrossFadeMs = 200;
  // The picture of the page before, fading over the new one; none when still.
  QWidget* fading() const { return fading_; }

 Q_SIGNALS:
  void closeRequested();

 private:
  void follow();
  void fadeOut(QWidget* old);

  NavigatorSources sources_;
  bool asDialog_ = false;
  QPointer<QWidget> fading_;
  QVBoxLayout* column_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* help_ = nullptr;
  QToolButton* close_ = nullptr;
  QWidget* page_ = nullptr;
  std::optional<NavigatorPage> shown_;
  std::vector<Subscription> subscriptions_;
};

// The page view of one navigator page.
QWidget* buildNavigatorPage(NavigatorPage page, NavigatorSources sources, QWidget* parent);

}  // namespace quillet
