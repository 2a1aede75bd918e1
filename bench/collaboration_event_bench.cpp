// One participant's small document events reaching another through the
// collaboration server on loopback, sealed end to end as every session is: 1,000 events, each sent once the one
// before it arrived (the latency a peer sees), then 1,000 sent at once (the
// rate one connection carries). The budget is a median latency of 5 ms.
// Everything runs in one process and one event loop, as the two peers and
// the server would each run in their own; the loopback's own round trip is
// printed beside it.

#include <netweave/pipe/delivery_queue.h>
#include <netweave/rpc/rpc_netweave_pipe.h>
#include <netweave_socket/netweave_socket_client.h>
#include <netweave_socket/netweave_socket_server.h>
#include <netweave_crypto/aes_gcm.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_support.h"

using namespace quillet;

namespace {

constexpr int eventCount = 1000;

// A stroke of a few points, about the size of a pen event's JSON.
const QByteArray smallEvent =
    R"({"type":"elementsCreated","elements":[{"type":"pen","points":[{"x":1.5,"y":2.5,"pressure":0.5},)"
    R"({"x":3.5,"y":4.5,"pressure":0.5}],"property":{"strokeWidth":5.0}}]})";

bool spinUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

bool connectClient(NetweaveSocketClient& client) {
  bool done = false, failed = false;
  auto start = [](NetweaveSocketClient* c, bool* d, bool* f) -> QCoro::Task<> {
    try {
      co_await c->init();
    } catch (...) {
      *f = true;
    }
    *d = true;
  };
  auto task = start(&client, &done, &failed);
  return spinUntil([&] { return done; }) && !failed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The loopback's own round trip: one byte out and back over TCP.
double loopbackRoundTripMs() {
  QTcpServer echo;
  echo.listen(QHostAddress::LocalHost, 0);
  QTcpSocket* peer = nullptr;
  QObject::connect(&echo, &QTcpServer::newConnection, [&] {
    peer = echo.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, [&] { peer->write(peer->readAll()); });
  });
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, echo.serverPort());
  spinUntil([&] { return peer != nullptr && socket.state() == QAbstractSocket::ConnectedState; });
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    const auto start = std::chrono::steady_clock::now();
    socket.write("x");
    spinUntil([&] { return socket.bytesAvailable() > 0; });
    socket.readAll();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  NetweaveSocketServer server(QHostAddress::LocalHost, 0, aes_gcm::generateKey());
  server.init();
  RpcServerNetweavePipe serverRpc;
  server.applicationPipe().connect(serverRpc);
  serverRpc.registerFunction(0, RpcNetweaveMode::any);

  NetweaveSocketClient sender(server.address()), receiver(server.address());
  RpcClientNetweavePipe senderRpc, receiverRpc;
  sender.applicationPipe().connect(senderRpc);
  receiver.applicationPipe().connect(receiverRpc);
  auto& events = senderRpc.registerFunction(0, RpcNetweaveMode::any);
  auto& arrivals = receiverRpc.registerFunction(0, RpcNetweaveMode::any);
  if (!connectClient(sender) || !connectClient(receiver) ||
      !spinUntil([&] { return server.clientConnections().size() == 2; })) {
    std::fprintf(stderr, "the clients did not connect\n");
    return 2;
  }
  int arrived = 0;
  auto counting = arrivals.read().listen([&](const NetweavePacket<QByteArray>&) { ++arrived; });

  std::vector<double> latencies;
  for (int i = 0; i < eventCount; ++i) {
    const int before = arrived;
    const auto start = std::chrono::steady_clock::now();
    events.sendMessage(smallEvent);
    if (!spinUntil([&] { return arrived > before; })) return 2;
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }

  arrived = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < eventCount; ++i) events.sendMessage(smallEvent);
  if (!spinUntil([&] { return arrived == eventCount; })) return 2;
  const double burstSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::sort(latencies.begin(), latencies.end());
  bench::figure("event_latency_p90", latencies[latencies.size() * 9 / 10], "ms");
  bench::figure("events_per_second_at_once", eventCount / burstSeconds, "events/s");
  bench::figure("loopback_tcp_round_trip", loopbackRoundTripMs(), "ms");
  bench::budget(5.0, median(latencies), "ms");
  server.close();
  return 0;
}
