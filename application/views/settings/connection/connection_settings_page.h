#pragma once

#include <async_state/core/subscription.h>

#include <QString>
#include <QWidget>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace quillet {

class QuilletFileSystem;
class QuilletSettings;
struct SettingsEnvironment;

// The page of one storage connection: its icon, the offline copy of the
// whole documents folder, a new login password, the document encryption
// password, the cached paths (WebDAV) and deleting it. Everything but the
// kind follows the settings record; a connection that is gone shows nothing
// to change.
class ConnectionSettingsPage : public QWidget {
  Q_OBJECT

 public:
  ConnectionSettingsPage(const SettingsEnvironment& environment, QString identifier, bool inDialog,
                         QWidget* parent = nullptr);
  ~ConnectionSettingsPage() override;

  const QString& identifier() const { return identifier_; }
  bool isDav() const { return dav_; }
  QTabBar* tabs() const { return tabs_; }
  // The application's stores, where the screen has them.
  QuilletFileSystem* fileSystem() const;

  // The actions of the rows, for the keyboard and for tests.
  void reauthenticate();
  void setDocumentEncryptionPassword();
  void deleteConnection();
  void createCache();
  // Back to where the page was opened from.
  void closePage();

 private:
  void rebuild(const QuilletSettings& settings);
  QWidget* buildGeneral(const QuilletSettings& settings);
  QWidget* buildCaches(const QuilletSettings& settings);

  const SettingsEnvironment& environment_;
  QString identifier_;
  bool inDialog_;
  bool dav_ = false;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* views_ = nullptr;
  QWidget* general_ = nullptr;
  QWidget* caches_ = nullptr;
  Subscription subscription_;
};

// Shows the connection's page: pushed inside the settings dialog, else as
// the route "/settings/connections/<identifier>".
void openConnectionSettings(QWidget* context, const QString& identifier);

}  // namespace quillet
