// A participant, a relay and an eavesdropper that do not play by the
// protocol, against a real host over real sockets on loopback: each leaves
// the host serving with its document as it was, and every honest
// participant either still exchanging events or visibly disconnected.

#include <application/services/networking/tests/collaboration_test_support.h>

#include <application/shell/tests/widget_application.h>
#include <fenrow_api/fenrow_connection.h>
#include <fenrow_api/tests/test_relay.h>
#include <netweave_socket/netweave_socket_client.h>
#include <netweave_socket/session_key.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::addStroke;
using test_support::failureOfTask;
using test_support::joinFailure;
using test_support::Participant;
using test_support::TestRelay;
using test_support::waitUntil;

// A stroke event's text with that many points, written out directly.
QByteArray strokeEvent(const QString& id, int points) {
  const QByteArray point = R"({"x":1.5,"y":2.5,"pressure":0.5})";
  QByteArray text = R"({"type":"elementsCreated","elements":[{"type":"pen","id":")" + id.toUtf8() + R"(","points":[)";
  text.reserve(text.size() + qsizetype(points) * (point.size() + 1) + 8);
  for (int i = 0; i < points; ++i) {
    if (i > 0) text += ',';
    text += point;
  }
  return text + "]}]}";
}

QByteArray manyStrokes(int count) {
  QByteArray text = R"({"type":"elementsCreated","elements":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"type":"pen","id":"s)" + QByteArray::number(i) + R"(","points":[{"x":1.0,"y":2.0}]})";
  }
  return text + "]}";
}

QCoro::Task<> openRelay(FenrowConnection* relay) {
  co_await relay->init();
  co_await relay->firstRoomInfo();
}

// Holds the link and speaks the protocol, but sends what it likes: the
// small hostile client of these tests, on the direct path or a relay.
class HostilePeer {
 public:
  explicit HostilePeer(const QUrl& address) {
    if (address.scheme() == QStringLiteral("ws")) {
      socket_ = std::make_unique<NetweaveSocketClient>(address);
      rpc_ = std::make_unique<RpcClientNetweavePipe>(RpcConfig{.channelField = true});
      socket_->applicationPipe().connect(*rpc_);
    } else {
      relay_ = FenrowConnection::buildSecure(address);
      rpc_ = std::make_unique<RpcClientNetweavePipe>(RpcConfig{.channelField = false});
      relay_->applicationPipe().connect(*rpc_);
    }
  }
  std::string join() { return failureOfTask(socket_ ? socket_->init() : openRelay(relay_.get())); }
  void send(const QByteArray& event) { rpc_->sendFunction(int(NetworkEvent::event), event); }

 private:
  std::unique_ptr<NetweaveSocketClient> socket_;
  std::unique_ptr<FenrowConnection> relay_;
  std::unique_ptr<RpcClientNetweavePipe> rpc_;
};

// Every notice the host's user would see.
struct Notices {
  explicit Notices(NetworkingService& service)
      : subscription(service.subscribeNotice([this](const NetworkingService::Notice& n) { told.push_back(n); })) {}
  bool refusedBecause(const QString& part) const {
    return std::any_of(told.begin(), told.end(), [&](const NetworkingService::Notice& n) {
      return n.kind == NetworkingService::Notice::Kind::refused && n.reason.contains(part);
    });
  }
  std::vector<NetworkingService::Notice> told;
  Subscription subscription;
};

class HostilePeerTest : public ::testing::Test {
 protected:
  test_support::WidgetApplication application;
  // The host tells every notice; a stranger gives up its wait soon.
  NetworkingService::Options hostOptions{.noticeInterval = std::chrono::milliseconds(0)};
  NetworkingService::Options strangerOptions{.timeLimit = std::chrono::milliseconds(800)};
};

// What a hostile participant sends over its budget, or under an id the page
// holds, is neither applied nor passed on; the host says so, and takes the
// same participant's next event, which the honest guest gets too.
TEST_F(HostilePeerTest, OnTheDirectPathWhatIsOverTheBudgetOrTakesAnIdIsNeitherAppliedNorPassedOn) {
  Participant host(hostOptions);
  host.openPage();
  addStroke(host, "before");
  ASSERT_EQ(failureOfTask(host.service.createSocketServer("127.0.0.1", 0)), "");
  Notices notices(host.service);
  Participant honest;
  honest.joinAndOpen(host.service.shareAddress());
  HostilePeer hostile(host.service.shareAddress());
  ASSERT_EQ(hostile.join(), "");
  ASSERT_TRUE(waitUntil([&] { return host.service.connections().size() == 2; }));

  struct Case {
    const char* what;
    QByteArray event;
    QString refusedId;
    QString because;
  };
  const std::vector<Case> cases = {
      {"a stroke of 20 MB", strokeEvent("huge", 600'000), "huge", "more than the 16.0 MiB"},
      {"a stroke of 60,000 points", strokeEvent("long", 60'000), "long", "60000 points"},
      {"10,001 strokes", manyStrokes(10'001), "s0", "10001 elements"},
      {"a stroke under an id the page holds", strokeEvent("before", 2), "before", "which the page holds"},
  };
  for (const Case& c : cases) {
    const QStringList before = host.ids();
    hostile.send(c.event);
    // The same peer's next event arrives after it, here and at the guest.
    const QString next = QStringLiteral("after %1").arg(c.what);
    hostile.send(strokeEvent(next, 2));
    ASSERT_TRUE(waitUntil([&] { return host.ids().contains(next); }, 30000)) << c.what;
    EXPECT_EQ(host.ids().size(), before.size() + 1) << c.what;
    EXPECT_EQ(host.ids().count(c.refusedId), before.count(c.refusedId)) << c.what;
    ASSERT_TRUE(waitUntil([&] { return honest.ids().contains(next); })) << c.what;
    EXPECT_EQ(honest.ids().count(c.refusedId), before.count(c.refusedId)) << c.what;
    EXPECT_TRUE(notices.refusedBecause(c.because)) << c.what;
  }

  // The same creation twice, back to back: one element.
  hostile.send(strokeEvent("twice", 2));
  hostile.send(strokeEvent("twice", 2));
  hostile.send(strokeEvent("after twice", 2));
  ASSERT_TRUE(waitUntil([&] { return host.ids().contains("after twice") && honest.ids().contains("after twice"); }));
  EXPECT_EQ(host.ids().count("twice"), 1);
  EXPECT_EQ(honest.ids().count("twice"), 1);

  // The honest ones go on both ways.
  addStroke(honest, "fromHonest");
  addStroke(host, "fromHost");
  EXPECT_TRUE(waitUntil([&] { return host.ids().contains("fromHonest") && honest.ids().contains("fromHost"); }));
}

// A session's own user hears of a change too large to share, which no peer
// would take, and the peers get nothing of it.
TEST_F(HostilePeerTest, AChangeOverTheBudgetIsNotSharedAndTheUserIsTold) {
  Participant host(hostOptions);
  host.openPage();
  ASSERT_EQ(failureOfTask(host.service.createSocketServer("127.0.0.1", 0)), "");
  Notices notices(host.service);
  Participant guest;
  guest.joinAndOpen(host.service.shareAddress());
  std::vector<PathPoint> points(60'000, PathPoint(1, 2, 0.5));
  ASSERT_TRUE(host.bloc->add(
      ElementsCreated({.elements = Elements{PenElement({.id = "long", .points = List<PathPoint>(points)})}})));
  addStroke(host, "short");
  ASSERT_TRUE(waitUntil([&] { return guest.ids().contains("short"); }));
  EXPECT_FALSE(guest.ids().contains("long"));
  EXPECT_TRUE(host.ids().contains("long")) << "it stays with its own user";
  ASSERT_EQ(notices.told.size(), 1u);
  EXPECT_EQ(notices.told[0].kind, NetworkingService::Notice::Kind::notShared);
}

// Whoever does not hold the key is turned away at once and never listed; a
// wiretap between guest and host reads nothing of the document, the events,
// the names or the key.
TEST_F(HostilePeerTest, ADirectSessionIsSealedAndServesOnlyWhoHoldsItsKey) {
  Participant host(hostOptions);
  host.name = "Host of plans";
  NoteData data;
  data = data.addPage(DocumentPage(), QStringLiteral("Wiretapped plans")).first;
  host.open(data);
  addStroke(host, "secret-before");
  ASSERT_EQ(failureOfTask(host.service.createSocketServer("127.0.0.1", 0)), "");
  const QUrl address = host.service.shareAddress();
  const QByteArray key = sessionKeyOf(address);

  // A logging proxy on loopback between the guest and the host.
  QTcpServer proxy;
  ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
  QByteArray up, down;
  QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* in = proxy.nextPendingConnection()) {
      auto* out = new QTcpSocket(in);
      out->connectToHost(QHostAddress::LocalHost, quint16(address.port()));
      QObject::connect(in, &QTcpSocket::readyRead, in, [&up, in, out] {
        const QByteArray bytes = in->readAll();
        up += bytes;
        out->write(bytes);
      });
      QObject::connect(out, &QTcpSocket::readyRead, in, [&down, in, out] {
        const QByteArray bytes = out->readAll();
        down += bytes;
        in->write(bytes);
      });
      QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
    }
  });
  QUrl tapped = address;
  tapped.setPort(proxy.serverPort());
  Participant guest;
  guest.name = "Guest with a secret name";
  guest.joinAndOpen(tapped);
  EXPECT_EQ(guest.ids(), QStringList{"secret-before"});
  addStroke(host, "secret-from-host");
  addStroke(guest, "secret-from-guest");
  ASSERT_TRUE(waitUntil([&] { return guest.ids().contains("secret-from-host") && host.ids().contains("secret-from-guest"); }));
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& [id, user] : host.service.users())
      if (user.user.name == guest.name) return true;
    return false;
  }));

  EXPECT_GT(down.size(), 1000) << "the document went through the tap";
  const QByteArray wire = up + down;
  EXPECT_TRUE(up.startsWith("GET / HTTP/1.1\r\n")) << up.left(40).toStdString();
  for (const QByteArray& plain : {QByteArray("secret-before"), QByteArray("secret-from-host"),
                                  QByteArray("secret-from-guest"), QByteArray("Wiretapped plans"),
                                  QByteArray("Host of plans"), QByteArray("Guest with a secret name"),
                                  QByteArray("elementsCreated"), key, key.toBase64(),
                                  key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
                                  QUrl::toPercentEncoding(QString::fromLatin1(key.toBase64()))})
    EXPECT_FALSE(wire.contains(plain)) << "the wire shows " << plain.left(24).toStdString();

  // Another key: told at once, never listed, the session goes on.
  std::vector<std::set<int>> listed;
  Subscription watching = host.service.subscribe([&] { listed.push_back(host.service.connections()); });
  QUrl wrongKey = address;
  wrongKey.setFragment(sessionKeyFragment(QByteArray(32, 'k')));
  NetworkingService stranger(strangerOptions);
  EXPECT_EQ(joinFailure(stranger, wrongKey),
            "The collaboration server does not open with this link's key; ask for a new link.");
  addStroke(guest, "still talking");
  ASSERT_TRUE(waitUntil([&] { return host.ids().contains("still talking"); }));
  for (const auto& ids : listed) EXPECT_LE(ids.size(), 1u);
}

// A relay that lists players who are not there, seats a guest with the
// wrong key or moves a guest to another player id: the host lists and
// serves only guests whose boxes open, and the moved guest is visibly
// disconnected while the others go on.
TEST_F(HostilePeerTest, ThroughARelayTheHostListsOnlyProvenGuestsAndAMovedGuestIsDisconnected) {
  TestRelay relay;
  Participant host(hostOptions);
  host.openPage();
  ASSERT_EQ(failureOfTask(host.service.createFenrowServer(relay.url())), "");
  const QUrl secure = host.service.shareAddress();
  Notices notices(host.service);
  Participant honest;
  honest.joinAndOpen(secure);  // player 2
  ASSERT_TRUE(waitUntil([&] { return host.service.connections() == std::set<int>{2}; }));
  std::set<int> everListed;
  Subscription watching = host.service.subscribe([&] {
    const auto ids = host.service.connections();
    everListed.insert(ids.begin(), ids.end());
  });

  // A forged list of 3,000 players: nobody new is listed, and no document
  // goes out for them.
  QByteArray list(1, 8);
  list += char(3000 >> 8);
  list += char(3000 & 0xff);
  for (int id = 2; id < 3002; ++id) list += QByteArray(1, char(id >> 8)) + char(id & 0xff);
  const std::size_t boxesBefore = relay.forwarded.size();
  relay.sendTo(1, list);
  addStroke(host, "after the list");
  ASSERT_TRUE(waitUntil([&] { return honest.ids().contains("after the list"); }));
  EXPECT_LE(relay.forwarded.size() - boxesBefore, 2u) << "the stroke and the presence, nothing for phantoms";

  // A guest with another key (player 3) waits in vain and is never listed.
  QUrl wrongKey = secure;
  wrongKey.setFragment(secure.fragment().section(':', 0, 0) + ':' + QString::fromLatin1(QByteArray(32, 'k').toBase64()));
  NetworkingService stranger(strangerOptions);
  EXPECT_NE(joinFailure(stranger, wrongKey), "");

  // A guest with the key (player 4) over the budget: every peer refuses it.
  HostilePeer hostile(secure);
  ASSERT_EQ(hostile.join(), "");
  ASSERT_TRUE(waitUntil([&] { return host.service.connections() == std::set<int>{2, 4}; }));
  hostile.send(strokeEvent("long", 60'000));
  hostile.send(strokeEvent("after long", 2));
  ASSERT_TRUE(waitUntil([&] { return host.ids().contains("after long") && honest.ids().contains("after long"); }));
  EXPECT_FALSE(host.ids().contains("long"));
  EXPECT_FALSE(honest.ids().contains("long"));
  EXPECT_TRUE(notices.refusedBecause("60000 points"));
  EXPECT_EQ(everListed, (std::set<int>{2, 4}));

  // The relay moves the honest guest to player 7: it ends, says why and
  // keeps its document; the host serves on.
  QString ended;
  Subscription told = honest.service.subscribeEnded([&](const QString& reason) { ended = reason; });
  relay.sendTo(2, QByteArray(1, 1) + QByteArray(3, '\0') + QByteArray::fromHex("0007") + relay.roomId);
  ASSERT_TRUE(waitUntil([&] { return honest.service.state() == NetworkStateKind::disconnected; }));
  EXPECT_TRUE(ended.contains("changed this participant's room or player id")) << ended.toStdString();
  EXPECT_TRUE(honest.ids().contains("after the list"));
  EXPECT_TRUE(host.service.isServer());
  EXPECT_TRUE(waitUntil([&] { return host.service.connections() == std::set<int>{4}; }));
}

}  // namespace
}  // namespace quillet
