#pragma once

#include <netweave/pipe/broadcast_stream.h>
#include <netweave/pipe/raw_netweave_pipe.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace quillet {

// One client connection as a server transport sees it.
class ConnectionInfo {
 public:
  virtual ~ConnectionInfo() = default;
  // Delivers the bytes to that one client.
  virtual void sendMessage(const QByteArray& data) = 0;
  // Ends what belongs to the connection (may do nothing).
  virtual void close() = 0;
};

struct ConnectionEvent {
  int channel = 0;
  std::shared_ptr<ConnectionInfo> connection;
};

// Keeps one connection per client channel for a server transport: allocates
// channels, publishes connects and disconnects (through the delivery queue,
// in the order they happened) and routes sends by channel.
class NetweaveServerMixin {
 public:
  NetweaveServerMixin() = default;
  NetweaveServerMixin(const NetweaveServerMixin&) = delete;
  NetweaveServerMixin& operator=(const NetweaveServerMixin&) = delete;
  virtual ~NetweaveServerMixin() = default;

  // Registers a connection on `channel`, replacing one there, or on the
  // lowest free client channel; 0 when none is free (nothing registered).
  int addClientConnection(std::shared_ptr<ConnectionInfo> connection, std::optional<int> channel = std::nullopt);
  // Unregisters and closes; false when the channel had no connection.
  bool removeConnection(int channel);
  bool closeConnection(int channel) { return removeConnection(channel); }
  std::shared_ptr<ConnectionInfo> getConnectionInfo(int channel) const;
  void clearConnections();
  std::set<int> clientConnections() const;
  int connectionCount() const { return int(connections_.size()); }

  BroadcastStream<ConnectionEvent>& clientConnect() { return clientConnect_; }
  BroadcastStream<ConnectionEvent>& clientDisconnect() { return clientDisconnect_; }

  // Sends to client c (c >= 1; nobody when c has no connection, as for the
  // server's own 1), to every client (0), or to every client but n (-n).
  void sendToConnections(const QByteArray& data, int channel);

  // Once: removes every connection and closes both streams. A failure of a
  // connection's close is passed on after the streams are closed.
  void closeServer();

 private:
  int findAvailableChannel() const;

  std::map<int, std::shared_ptr<ConnectionInfo>> connections_;
  // Channels in order of connection, for sends to all.
  std::vector<int> order_;
  BroadcastStream<ConnectionEvent> clientConnect_;
  BroadcastStream<ConnectionEvent> clientDisconnect_;
  bool closed_ = false;
};

// The base of server transports.
class NetweaveServer : public RawNetweavePipe, public NetweaveBase, public NetweaveServerMixin {
 public:
  void sendPacket(const QByteArray& data, int channel) override { sendToConnections(data, channel); }
};

// The end of a client connection: an error text, or none for a plain close.
struct ClosedEvent {
  std::optional<QString> error;
};

// What the collaboration service uses of any client transport.
class NetweaveClientMixin {
 public:
  virtual ~NetweaveClientMixin() = default;
  // One event per connection, when it ends.
  BroadcastStream<ClosedEvent>& onClosed() { return onClosed_; }
  virtual void close() = 0;

 protected:
  BroadcastStream<ClosedEvent> onClosed_;
};

// The base of client transports.
class NetweaveClient : public RawNetweavePipe, public NetweaveBase, public NetweaveClientMixin {};

}  // namespace quillet
