// A second process for the transport's tests: joins the collaboration
// server at the address given, sends COUNT document events of its own on
// function 0, then sends every event it receives back wrapped as
// {"echo": event}, in order, until the server closes the connection.
//   netweave_echo_peer URL COUNT

#include <netweave/pipe/raw_json_netweave_plugin.h>
#include <netweave/rpc/rpc_netweave_pipe.h>
#include <netweave_socket/netweave_socket_client.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace quillet;

namespace {

QCoro::Task<> runEchoPeer(NetweaveSocketClient* client, RawJsonNetweavePlugin* events, int count) {
  try {
    co_await client->init();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot join: %s\n", e.what());
    QCoreApplication::exit(2);
    co_return;
  }
  for (int i = 0; i < count; ++i) {
    JsonObject stroke({{"type", JsonValue("elementsCreated")}, {"peerIndex", JsonValue(i)}});
    events->sendMessage(JsonValue(stroke));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  NetweaveSocketClient client(QUrl(QString::fromLocal8Bit(argv[1])));
  RpcClientNetweavePipe rpc;
  RawJsonNetweavePlugin events;
  client.applicationPipe().connect(rpc);
  rpc.registerFunction(0, RpcNetweaveMode::any).connect(events);
  auto echoing = events.read().listen([&](const NetweavePacket<JsonValue>& packet) {
    events.sendMessage(JsonValue(JsonObject({{"echo", packet.data}})));
  });
  auto ending = client.onClosed().listen([](const ClosedEvent&) { QCoreApplication::quit(); });
  auto running = runEchoPeer(&client, &events, std::atoi(argv[2]));
  return app.exec();
}
