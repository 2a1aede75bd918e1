/*
 * Tracks the clients of a server transport by channel and sends bytes to one, all, or all but one
 * of them. The map finds a connection, while a parallel list keeps the order of joining for
 * broadcasts; both must change together.
 */
#include <netweave/server/netweave_server_mixin.h>

#include <algorithm>
#include <exception>

namespace quillet {

int NetweaveServerMixin::findAvailableChannel() const {
  // Freed numbers are reused: with 2 and 4 taken, the next client gets 3.
  for (int channel = firstClientChannel; channel <= lastClientChannel; ++channel) {
    if (!connections_.contains(channel)) return channel;
  }
  return anyChannel;
}

int NetweaveServerMixin::addClientConnection(std::shared_ptr<ConnectionInfo> connection, std::optional<int> channel) {
  int chosen = anyChannel;
  if (channel) {
    // The old connection goes first, so its disconnect event precedes the new connect event on the
    // same channel.
    removeConnection(*channel);
    chosen = *channel;
  } else {
    chosen = findAvailableChannel();
  }
  if (chosen == anyChannel || closed_) return anyChannel;
  connections_[chosen] = connection;
  order_.push_back(chosen);
  clientConnect_.add({chosen, std::move(connection)});
  return chosen;
}

bool NetweaveServerMixin::removeConnection(int channel) {
  auto found = connections_.find(channel);
  if (found == connections_.end()) return false;
  auto connection = found->second;
  // Unregistered before it is closed, so a close that calls back in here finds nothing to remove,
  // and one that throws leaves no entry behind.
  connections_.erase(found);
  std::erase(order_, channel);
  if (!clientDisconnect_.isClosed()) clientDisconnect_.add({channel, connection});
  connection->close();
  return true;
}

std::shared_ptr<ConnectionInfo> NetweaveServerMixin::getConnectionInfo(int channel) const {
  auto found = connections_.find(channel);
  return found == connections_.end() ? nullptr : found->second;
}

void NetweaveServerMixin::clearConnections() {
  std::exception_ptr failure;
  // Iterates over a copy because each removal erases from the list.
  for (int channel : std::vector<int>(order_)) {
    try {
      removeConnection(channel);
    } catch (...) {
      // Only the first failure is kept; the remaining connections are still removed.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

std::set<int> NetweaveServerMixin::clientConnections() const {
  std::set<int> channels;
  for (const auto& [channel, connection] : connections_) channels.insert(channel);
  return channels;
}

void NetweaveServerMixin::sendToConnections(const QByteArray& data, int channel) {
  if (channel >= authorityChannel) {
    if (auto connection = getConnectionInfo(channel)) connection->sendMessage(data);
    return;
  }
  // For channel 0 this is 0, which matches no client, so everyone receives; -5 skips client 5.
  const int except = -channel;
  for (int client : std::vector<int>(order_)) {
    if (client == except) continue;
    // Looked up again for each client, since an earlier send may have removed it.
    if (auto connection = getConnectionInfo(client)) connection->sendMessage(data);
  }
}

void NetweaveServerMixin::closeServer() {
  if (closed_) return;
  // Set before the clearing so that a nested call returns at once and no new client is registered
  // meanwhile. The streams close last, which lets the disconnect events through.
  closed_ = true;
  std::exception_ptr failure;
  try {
    clearConnections();
  } catch (...) {
    failure = std::current_exception();
  }
  clientConnect_.close();
  clientDisconnect_.close();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quillet
