#pragma once

// The way into collaboration from an open document: with no session it
// offers to host one (through a relay, or as a WebSocket server of this
// machine); while one runs it shows the link to hand out (with its QR
// code), the connected peers and the own name, and stops it. The page
// follows the service's state in place.

#include <application/cubits/settings/collaboration_settings.h>
#include <material_vireo/dialogs/responsive_dialog.h>

#include <async_state/core/subscription.h>

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace quillet {

class EditorViewCubit;
class NetworkingService;
class SettingsCubit;
class VireoListTile;

// The texts of the start page's checks: the message of a refused field, or
// none. Each sees the text as typed.
std::optional<QString> checkRelayAddress(const QString& text, const QString& empty, const QString& invalid);
std::optional<QString> checkSocketAddress(const QString& text, const QString& empty, const QString& invalid);
std::optional<QString> checkPort(const QString& text, const QString& empty, const QString& invalid);

class CollaborationDialog : public ResponsiveDialog {
  Q_OBJECT

 public:
  // Joins another session at the address (from the connect dialog), with
  // the options chosen there for it.
  using JoinSink = std::function<void(const QString& address, std::optional<CollaborationSettings> settings)>;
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
  // The share panel and the peer list stand side by side.
  bool isSideBySide() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The session's page takes all the room the dialog may have: the code,
  // the address and the peers all want width.
  QSize sizeHint() const override;

 private:
  QToolButton* optionsButton(const char* name);
  // The start page: header, the technology with its information card, the
  // relay's address or the direct server's address and port, the actions.
  QWidget* buildStart();
  QHBoxLayout* buildStartHeader(QWidget* page);
  QWidget* buildInformationCard(QWidget* page);
  QWidget* buildDirectAddress(QWidget* page);
  QHBoxLayout* buildStartActions();
  QWidget* buildView();
  QWidget* buildSharePanel();
  void follow();
  void refreshView();
  void refreshPeers();
  void placeViewPanels();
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
  QLabel* relayLabel_ = nullptr;
  QWidget* advanced_ = nullptr;
  QComboBox* socketAddress_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLabel* startError_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QToolButton* startClose_ = nullptr;
  QToolButton* startOptions_ = nullptr;
  QLabel* viewTitle_ = nullptr;
  QLabel* shareError_ = nullptr;
  QWidget* shareCode_ = nullptr;
  QLabel* qrCode_ = nullptr;
  QByteArray qrSvg_;
  VireoListTile* urlTile_ = nullptr;
  QLineEdit* userName_ = nullptr;
  QBoxLayout* viewBody_ = nullptr;
  QFrame* viewDivider_ = nullptr;
  QWidget* peers_ = nullptr;
  QVBoxLayout* peerRows_ = nullptr;
  std::vector<std::pair<int, QString>> listedPeers_;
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
