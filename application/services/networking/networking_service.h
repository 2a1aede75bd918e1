#pragma once

// The collaboration holder of one open document: shares it as a server
// (over a WebSocket server of this machine, or as the host of a relay
// room) or joins someone else's session as a client, and runs the
// collaboration protocol (network_event.h) between the document bloc and
// the peers. UI thread only.

#include <application/bloc/collaboration_channel.h>
#include <application/cubits/settings/collaboration_settings.h>
#include <application/services/networking/network_event.h>
#include <application/services/networking/networking_user_json.h>
#include <application/services/networking/peer_budget.h>

#include <async_state/core/subscription.h>

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillet {

class DocumentBloc;
class SettingsCubit;
class CollaborationSession;

enum class NetworkStateKind { server, client, disconnected };

class NetworkingService : public CollaborationChannel {
 public:
  struct Options {
    SettingsCubit* settingsCubit = nullptr;
    std::optional<CollaborationSettings> initialSettings;
    // Hosting, joining and the wait for the document are each limited so,
    // and so is the wait of a direct session's host for a new socket to
    // show the session key before it is refused.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
    // What one event or presence of a peer may cost.
    PeerMessageBudget budget;
    // Notices of one kind closer together than this are only logged.
    std::chrono::milliseconds noticeInterval = std::chrono::seconds(5);
  };

  // What the user is told of a change the session did not take: a peer's
  // that was refused, or the user's own that was too large to share.
  struct Notice {
    enum class Kind { refused, notShared };
    Kind kind = Kind::refused;
    QString reason;
  };

  NetworkingService();
  explicit NetworkingService(Options options);
  ~NetworkingService() override;
  NetworkingService(const NetworkingService&) = delete;
  NetworkingService& operator=(const NetworkingService&) = delete;

  // None outside a session.
  std::optional<NetworkStateKind> state() const;
  bool isActive() const;
  bool isServer() const;
  // Told of every change of the state, of the connection set, of a peer's
  // presence, of the settings and of the local page.
  [[nodiscard]] Subscription subscribe(std::function<void()> listener);
  // Told when a session ended without the user asking: a hosted relay room
  // or server that closed, a joined session whose host went away.
  [[nodiscard]] Subscription subscribeEnded(std::function<void(const QString& reason)> listener);
  // Told of each notice, at most one of a kind every noticeInterval (a peer
  // that floods the session with refused changes is told of once).
  [[nodiscard]] Subscription subscribeNotice(std::function<void(const Notice& notice)> listener);

  CollaborationSettings settings() const;
  void setSessionSettings(std::optional<CollaborationSettings> settings);

  // Binds the service to the open document's bloc (again after a rebuild);
  // events received while a client waited for it are applied now.
  void setup(DocumentBloc& bloc, SettingsCubit* editorSettings, const QString& userName);
  void unbind();

  // Hosts on `address` (a numeric address, never a host name) and `port`;
  // throws std::invalid_argument for an address that is not numeric and the
  // transport's error when it cannot bind.
  QCoro::Task<> createSocketServer(QString address, int port);
  // Hosts a new room of the relay at `uri`.
  QCoro::Task<> createFenrowServer(QUrl uri);
  // Joins the session at `uri`; completes with the document's archive bytes.
  QCoro::Task<QByteArray> createClient(QUrl uri, std::optional<ConnectionTechnology> technology = std::nullopt);
  QCoro::Task<> closeNetworking(bool resetSettings = true);
  QCoro::Task<> close();
  bool isClosed() const { return closed_; }

  // The address to hand to the other participants; an empty address
  // outside a session. For a WebSocket server bound to a wildcard, the
  // chosen `host` (else the default route's address) stands in.
  QUrl shareAddress(std::optional<QHostAddress> host = std::nullopt) const;

  // Presence.
  std::set<int> connections() const { return connections_; }
  const std::map<int, PeerPresence>& users() const { return users_; }
  // A user named "" for an id without presence.
  PeerPresence getUser(int id) const;
  // Sent without its foreground when that is over the budget.
  void sendUser(NetworkingUser user, bool hasCursor = true);
  void setName(const QString& name);
  const QString& name() const { return name_; }

  bool shouldSync(const DocumentEvent& event) const;
  // A peer's event: applied through the bloc, never sent back. Events of
  // peers reach it only within the budget (Options::budget), and one that
  // creates an element under an id the page holds is refused.
  void onMessage(const DocumentEvent& event);
  // Sends the whole document to every client (after an undo or redo here).
  void sendInit(const DocumentStatePtr& state);

  // CollaborationChannel.
  bool inSession() const override { return isActive(); }
  bool isClient() const override;
  void onEvent(const DocumentEvent& event) override;
  bool sendUndo() override;
  bool sendRedo() override;
  void onPageChanged(const QString& pageName) override;
  void testForInits(const DocumentStatePtr& state) override;
  bool syncsToolbar() const override { return settings().syncToolbar(); }

  // Events a joined client holds until its document is bound.
  std::size_t pendingEventCount() const { return pending_.size(); }

 private:
  friend class CollaborationSession;

  void setState(std::shared_ptr<CollaborationSession> session, std::optional<NetworkStateKind> kind);
  void notify();
  void setupRpc(CollaborationSession& session);
  void setupServer(CollaborationSession& session);
  QCoro::Task<> joinClient(int id, std::weak_ptr<CollaborationSession> session);
  void sendConnections(CollaborationSession& session);
  void serverEnded(CollaborationSession& session, const QString& reason);
  QCoro::Task<QByteArray> initializeClient(std::shared_ptr<CollaborationSession> session);
  void clientClosed(CollaborationSession& session, std::optional<QString> error);
  void receiveEvent(const QByteArray& payload, int sender);
  void applyReceived(PeerEvent received, int sender);
  bool admitEvent(const QByteArray& payload, int sender);
  bool admitPresence(const QByteArray& payload, int sender);
  std::optional<QString> clashingElementId(const DocumentEvent& event) const;
  void tell(Notice notice);
  void receiveJoinState(const QByteArray& payload);
  void receiveReset(const QByteArray& payload);
  void applyPending();
  void setConnections(std::set<int> ids);
  void stepHistory(bool undo);
  void send(NetworkEvent function, const QByteArray& data, int channel = 0,
            std::optional<int> receiver = std::nullopt);

  Options options_;
  std::optional<CollaborationSettings> sessionSettings_;
  DocumentBloc* bloc_ = nullptr;
  SettingsCubit* editorSettings_ = nullptr;
  Subscription editorSettingsSubscription_;
  std::shared_ptr<CollaborationSession> session_;
  std::optional<NetworkStateKind> kind_;
  QString name_;
  NetworkingUser lastUser_;
  bool reinit_ = false;
  bool applying_ = false;
  bool closed_ = false;
  std::set<int> connections_;
  std::map<int, PeerPresence> users_;
  // Numbers of this participant's sent events, and the last number of each
  // sender's events that the document holds.
  std::int64_t nextSequence_ = 1;
  std::map<int, std::int64_t> appliedSequences_;
  // A client's events that arrived before the document could take them.
  struct PendingEvent {
    int sender = 0;
    PeerEvent received;
  };
  std::vector<PendingEvent> pending_;
  std::map<int, std::int64_t> joinFloors_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
  std::vector<std::pair<std::uint64_t, std::function<void(const QString&)>>> endedListeners_;
  std::vector<std::pair<std::uint64_t, std::function<void(const Notice&)>>> noticeListeners_;
  // When each kind of notice was last told (ms since the epoch).
  std::map<Notice::Kind, qint64> lastNotice_;
  std::uint64_t nextListener_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
