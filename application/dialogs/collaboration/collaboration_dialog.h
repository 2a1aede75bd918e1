#pragma once

// The way into collaboration from an open document: with no session it
// offers to host one (through a relay, or as a WebSocket server of this
// machine); while one runs it shows the link to hand out (with its QR
// code), the connected peers and the own name, and stops it. The page
// follows the service's state in place.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <async_state/core/subscription.h>

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace quillet {

class EditorViewCubit;
class NetworkingService;
class SettingsCubit;

// The texts of the start page's checks: the message of a refused field, or
// none. Each sees the text as typed.
std::optional<QString> checkRelayAddress(const QString& text, const QString& empty, const QString& invalid);
std::optional<QString> checkSocketAddress(const QString& text, const QString& empty, const QString& invalid);
std::optional<QString> checkPort(const QString& text, const QString& empty, const QString& invalid);

class CollaborationDialog : public ResponsiveDialog {
  Q_OBJECT

 public:
  // Joins another session at the address (from the connect dialog).
  using JoinSink = std::function<void(const QString& address)>;
  // The service outlives the dialog; settings, view and join may be absent.
  CollaborationDialog(QWidget* parent, NetworkingService& service, SettingsCubit* settings, EditorViewCubit* view,
                      JoinSink join = {});
  ~CollaborationDialog() override;

  // The shown page: "start" or "view".
  QString page() const;
  // Runs the start button's work; completes when it ended either way.
  QCoro::Task<> start();
  QCoro::Task<> stop();
  // The launch link that the QR code and the copy tile hold.
  const QUrl& launchLink() const { return launchLink_; }

 private:
  QPushButton* optionsButton(const char* name);
  QWidget* buildStart();
  QWidget* buildView();
  void follow();
  void refreshView();
  void refreshPeers();
  void setLoading(bool loading);
  void showTechnology();

  NetworkingService* service_;
  SettingsCubit* settings_;
  EditorViewCubit* view_;
  JoinSink join_;
  Subscription subscription_;
  QStackedWidget* pages_ = nullptr;
  QComboBox* technology_ = nullptr;
  QLabel* description_ = nullptr;
  QLineEdit* relay_ = nullptr;
  QWidget* advanced_ = nullptr;
  QComboBox* socketAddress_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLabel* startError_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QLabel* viewTitle_ = nullptr;
  QLabel* qrCode_ = nullptr;
  QPushButton* urlTile_ = nullptr;
  QLineEdit* userName_ = nullptr;
  QListWidget* peers_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QString defaultRelay_;
  QUrl shareAddress_;
  QUrl launchLink_;
  bool loading_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

QCoro::Task<> showCollaborationDialog(QWidget* parent, NetworkingService& service, SettingsCubit* settings,
                                      EditorViewCubit* view, CollaborationDialog::JoinSink join = {});

}  // namespace quillet
