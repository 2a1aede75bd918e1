// What a collaboration peer or a relay sends: any bytes, fed to each stack
// the way they arrive from the network (a server's RPC pipe with its
// forwarding, a client's RPC pipe with its JSON pipe, the relay's peer-id
// and encryption pipes, and the relay connection's own frames), are
// dropped or handled, never a crash. A box made of fuzz never opens.

#include <fenrow_api/fenrow_connection.h>
#include <netweave/channel/internal_channel_pipe.h>
#include <netweave/pipe/delivery_queue.h>
#include <netweave/pipe/raw_json_netweave_plugin.h>
#include <netweave/rpc/rpc_netweave_pipe.h>
#include <netweave_crypto/e2ee_netweave_pipe.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace quillet;

class FuzzConnection : public ConnectionInfo {
 public:
  void sendMessage(const QByteArray& data) override { sent += data.size(); }
  void close() override {}
  qsizetype sent = 0;
};

class FuzzServer : public NetweaveServer {
 public:
  bool isClosed() const override { return false; }
};

enum class FuzzEvent { event, init, connections, user };
RpcNetweaveMode rpcMode(FuzzEvent e) {
  return e == FuzzEvent::init || e == FuzzEvent::connections ? RpcNetweaveMode::authority : RpcNetweaveMode::any;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  FuzzServer server;
  NamedRpcServerNetweavePipe<FuzzEvent> serverRpc;
  server.connect(serverRpc);
  serverRpc.registerNamedFunctions({FuzzEvent::event, FuzzEvent::init, FuzzEvent::connections, FuzzEvent::user});
  server.addClientConnection(std::make_shared<FuzzConnection>());
  server.addClientConnection(std::make_shared<FuzzConnection>());
  server.onMessage(bytes, 2);

  for (bool channelField : {true, false}) {
    NamedRpcClientNetweavePipe<FuzzEvent> clientRpc(RpcConfig{channelField});
    RawJsonNetweavePlugin json;
    clientRpc.registerNamedFunction(FuzzEvent::event).connect(json);
    clientRpc.onMessage(bytes, 1);
  }

  InternalChannelPipe channels;
  E2EENetweavePipe e2ee(QByteArray(32, '\x5a'));
  e2ee.setLocalChannel(2);
  channels.connect(e2ee);
  bool opened = false;
  auto watch = e2ee.read().listen([&](const NetweavePacket<QByteArray>&) { opened = true; });
  channels.onMessage(bytes, 1);

  auto relay = FenrowConnection::buildSecure(QUrl(QStringLiteral("ws://127.0.0.1:1/")));
  relay->onMessage(bytes, 1);

  runPendingDeliveries();
  if (opened) std::abort();
  return 0;
}
