/*
 * Turns the reachability and transport signals of Qt's network information into lists of
 * connection kinds and passes them to listeners. The monitor stores nothing about the network:
 * current() asks Qt afresh, and both signals run the same callback, which hands that answer on.
 * Each list built here holds exactly one kind, though isOnline also takes longer ones.
 */
#include <application/services/connectivity_monitor.h>

#include <QNetworkInformation>
#include <QObject>

#include <algorithm>
#include <map>

namespace quillet {

bool isOnline(const std::vector<ConnectivityKind>& kinds) {
  return !kinds.empty() && std::find(kinds.begin(), kinds.end(), ConnectivityKind::none) == kinds.end();
}

namespace {

class NetworkInformationMonitor final : public ConnectivityMonitor {
 public:
  NetworkInformationMonitor() {
    QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    info_ = QNetworkInformation::instance();
    if (!info_) return;
    const auto notify = [this] {
      const auto kinds = current();
      // A listener may subscribe or unsubscribe while it runs; looping over a copy keeps the
      // iterators valid. One removed during a round is still called in that round.
      auto copy = listeners_;
      for (const auto& [id, listener] : copy) listener(kinds);
    };
    connections_.push_back(QObject::connect(info_, &QNetworkInformation::reachabilityChanged, notify));
    connections_.push_back(QObject::connect(info_, &QNetworkInformation::transportMediumChanged, notify));
  }
  // The connections have no receiver object to end them and notify captures this, so they are cut
  // here before the pointer dangles.
  ~NetworkInformationMonitor() override {
    for (const auto& connection : connections_) QObject::disconnect(connection);
  }

  std::vector<ConnectivityKind> current() const override {
    if (!info_) return {ConnectivityKind::other};
    if (info_->reachability() == QNetworkInformation::Reachability::Disconnected) return {ConnectivityKind::none};
    switch (info_->transportMedium()) {
      case QNetworkInformation::TransportMedium::Cellular: return {ConnectivityKind::mobile};
      case QNetworkInformation::TransportMedium::WiFi: return {ConnectivityKind::wifi};
      case QNetworkInformation::TransportMedium::Ethernet: return {ConnectivityKind::ethernet};
      default: return {ConnectivityKind::other};
    }
  }

  Subscription listen(Listener listener) override {
    const int id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return Subscription([this, id] { listeners_.erase(id); });
  }

 private:
  QNetworkInformation* info_ = nullptr;
  std::vector<QMetaObject::Connection> connections_;
  std::map<int, Listener> listeners_;
  int nextId_ = 0;
};

}  // namespace

std::shared_ptr<ConnectivityMonitor> ConnectivityMonitor::platform() {
  return std::make_shared<NetworkInformationMonitor>();
}

}  // namespace quillet
