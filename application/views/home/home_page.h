#pragma once

#include <application/views/files/file_entity_item.h>
#include <application/views/home/home_layout.h>
#include <async_state/core/subscription.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QToolButton;

namespace quillet {

class FilesView;
class PageNavigator;
class QuickstartView;
class RecentFilesView;
struct SettingsEnvironment;

struct HomeEnvironment {
  FileEntityContext context;
  PageNavigator* navigator = nullptr;
  // The settings tab's screen; none leaves the tab out.
  const SettingsEnvironment* settings = nullptr;
  std::function<QWidget*(const QString& title, QWidget* parent)> appBar;
  // A title bar with actions at its end; the plain app bar when none.
  std::function<QWidget*(const QString& title, const QList<QWidget*>& actions, QWidget* parent)> titleBar;
  std::function<void()> openSettings;
};

enum class HomeTab { home, files, settings };

// The start screen ("/"). Small screens: three tabs (home with the quick
// start and recent files, the files, the settings page) behind a bottom bar,
// or a rail in landscape. Larger: the welcome header over the quick start
// and the files, side by side on desktop.
class HomePage : public QWidget {
  Q_OBJECT

 public:
  HomePage(HomeEnvironment environment, QWidget* parent = nullptr);
  ~HomePage() override;

  const HomeLayout& layoutClass() const { return layout_; }
  HomeTab tab() const { return tab_; }
  void setTab(HomeTab tab);
  // None on the mobile home and settings tabs.
  FilesView* filesView() const { return files_; }
  QuickstartView* quickstart() const { return quickstart_; }
  const std::optional<ExternalStorage>& remote() const { return remote_; }
  // Whether the welcome banner shows: always, or on updates once the
  // running version differs from the last one whose news were opened.
  bool showsBanner() const;
  bool hasNewerVersion() const { return newer_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  QWidget* buildLarger();
  QWidget* buildMobile();
  QWidget* buildHeader(QWidget* parent);
  QWidget* buildFiles(bool popoverAbove, bool showAppBar, QWidget* parent);
  void reloadFiles();
  QWidget* buildTitleBar(bool mobile, QWidget* parent);
  QList<QWidget*> buildTitleActions(bool mobile, QWidget* parent);
  QWidget* buildVisibilityButton(QWidget* parent);
  QWidget* buildWhatsNew(bool filled, QWidget* parent);
  void openNews();
  void checkVersion();

  HomeEnvironment environment_;
  HomeLayout layout_;
  HomeTab tab_ = HomeTab::home;
  std::optional<ExternalStorage> remote_;
  QWidget* content_ = nullptr;
  FilesView* files_ = nullptr;
  QuickstartView* quickstart_ = nullptr;
  Subscription subscription_;
  Subscription writes_;
  // A reload after a document was written is on its way.
  bool reloadQueued_ = false;
  RecentFilesView* recent_ = nullptr;
  BannerVisibility banner_;
  std::optional<QString> lastVersion_;
  QString locale_;
  // Until the first answer a newer version counts as none.
  bool newer_ = false;
  int versionCheck_ = 0;
};

}  // namespace quillet
