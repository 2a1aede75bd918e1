#pragma once

// An in-memory server transport and its clients, joined by direct calls:
// the routing of the RPC pipes without sockets. Each client's bytes reach
// the server on the client's channel, the server's bytes reach a client on
// channel 0, as over a WebSocket.

#include <netweave/server/netweave_server_mixin.h>

#include <memory>
#include <vector>

namespace quillet::test_support {

class MemoryServer : public NetweaveServer {
 public:
  bool isClosed() const override { return closed; }
  bool closed = false;
};

class MemoryClient : public NetweaveClient {
 public:
  explicit MemoryClient(MemoryServer& server) : server_(server) {}
  bool isClosed() const override { return channel == 0; }
  void close() override {}
  void sendPacket(const QByteArray& data, int) override {
    sent.push_back(data);
    server_.onMessage(data, channel);
  }
  int channel = 0;
  std::vector<QByteArray> sent;

 private:
  MemoryServer& server_;
};

class MemoryConnection : public ConnectionInfo {
 public:
  explicit MemoryConnection(MemoryClient& client) : client_(client) {}
  void sendMessage(const QByteArray& data) override { client_.onMessage(data, anyChannel); }
  void close() override { ++closes; }
  int closes = 0;

 private:
  MemoryClient& client_;
};

// Connects a new client to the server and returns its channel.
inline int joinMemoryServer(MemoryServer& server, MemoryClient& client) {
  client.channel = server.addClientConnection(std::make_shared<MemoryConnection>(client));
  return client.channel;
}

}  // namespace quillet::test_support
