#include <application/services/networking/tests/collaboration_test_support.h>

#include <application/shell/tests/widget_application.h>
#include <fenrow_api/tests/test_relay.h>
#include <netweave_socket/session_key.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::addStroke;
using test_support::failureOfTask;
using test_support::stroke;
using test_support::joinFailure;
using test_support::Participant;
using test_support::TestRelay;
using test_support::waitUntil;

class NetworkingServiceTest : public ::testing::Test {
 protected:
  // A fixture member, so it exists before a test body starts and outlives the participants and
  // services declared in it.
  test_support::WidgetApplication application;
};

TEST_F(NetworkingServiceTest, AClientJoinsAWebSocketHostAndEventsTravelBothWaysWithoutEcho) {
  Participant host;
  host.name = "Host";
  host.openPage();
  addStroke(host, "before");
  // Port 0 leaves the choice of a free port to the system, so the share address can be read only
  // after this has succeeded.
  ASSERT_EQ(failureOfTask(host.service.createSocketServer("127.0.0.1", 0)), "");
  EXPECT_TRUE(host.service.isServer());
  const QUrl address = host.service.shareAddress();
  EXPECT_EQ(address.host(), "127.0.0.1");

  Participant guest;
  const QByteArray document = guest.join(address);
  ASSERT_FALSE(document.isEmpty());
  EXPECT_TRUE(guest.service.isClient());
  // The stroke drawn before hosting reaches the guest inside these bytes and not as an event.
  guest.open(NoteData::fromArchiveBytes(document));
  EXPECT_TRUE(waitUntil([&] { return guest.ids() == QStringList{"before"}; }));

  addStroke(host, "fromHost");
  EXPECT_TRUE(waitUntil([&] { return guest.ids().contains("fromHost"); }));
  addStroke(guest, "fromGuest");
  EXPECT_TRUE(waitUntil([&] { return host.ids().contains("fromGuest"); }));
  // Neither sends back what it applied.
  EXPECT_TRUE(waitUntil([&] { return host.service.connections().size() == 1; }));
  // An exact count, unlike the contains checks above, also fails when a stroke was added a second
  // time.
  EXPECT_EQ(host.ids().count("fromHost"), 1);
  EXPECT_EQ(guest.ids().count("fromGuest"), 1);
  EXPECT_EQ(host.ids().count("fromGuest"), 1);

  // Presence: the guest learns the host's name, the host sees the guest.
  EXPECT_TRUE(waitUntil([&] { return guest.service.getUser(1).user.name == "Host"; }));
  // The host answers to id 1. Nobody has id 42, and asking for it gives a user with an empty name
  // instead of an error.
  EXPECT_EQ(guest.service.getUser(42).user.name, "");

  // An undo on the client is the server's; the client's document follows.
  guest.bloc->sendUndo();
  EXPECT_TRUE(waitUntil([&] { return !host.ids().contains("fromGuest"); }));
  EXPECT_TRUE(waitUntil([&] { return !guest.ids().contains("fromGuest"); }));

  // The host stops: the joined client stays with its document, disconnected.
  QString ended;
  // Subscribed before the host closes so that the reason is not missed. The lambda writes to
  // ended, which is declared first and so outlives the subscription.
  Subscription told = guest.service.subscribeEnded([&](const QString& reason) { ended = reason; });
  ASSERT_EQ(failureOfTask(host.service.closeNetworking()), "");
  EXPECT_TRUE(waitUntil([&] { return guest.service.state() == NetworkStateKind::disconnected; }));
  EXPECT_TRUE(guest.service.isClient());
  EXPECT_TRUE(guest.service.connections().empty());
  EXPECT_FALSE(ended.isEmpty());
  EXPECT_TRUE(guest.ids().contains("fromHost"));
}

// What one participant points at and draws reaches the others under its id,
// with the page it is on; it never comes back to itself, and it goes when
// the participant leaves.
TEST_F(NetworkingServiceTest, PresenceReachesTheOtherPeersWithItsPageAndLeavesWithThePeer) {
  Participant host;
  host.name = "Host";
  host.openPage();
  ASSERT_EQ(failureOfTask(host.service.createSocketServer("127.0.0.1", 0)), "");
  Participant drawer, watcher;
  drawer.name = "Ada";
  drawer.open(NoteData::fromArchiveBytes(drawer.join(host.service.shareAddress())));
  watcher.open(NoteData::fromArchiveBytes(watcher.join(host.service.shareAddress())));
  ASSERT_TRUE(waitUntil([&] { return host.service.connections().size() == 2; }));
  // Takes the first connection to be the drawer's, so the test relies on the guest that joined
  // first also being listed first.
  const int drawerId = *host.service.connections().begin();
  int heard = 0;
  Subscription counting = watcher.service.subscribe([&] { ++heard; });

  drawer.service.sendUser({.cursor = QPointF(3, 4), .foreground = {stroke("live")}, .name = "Ada"});
  const auto arrived = [&](const Participant& who) {
    const PeerPresence presence = who.service.getUser(drawerId);
    return presence.hasCursor && presence.user.cursor == QPointF(3, 4) && presence.user.foreground.size() == 1;
  };
  EXPECT_TRUE(waitUntil([&] { return arrived(host) && arrived(watcher); }));
  EXPECT_EQ(watcher.service.getUser(drawerId).user.name, "Ada");
  // The user sent above carried no page, so the name must be filled in on the way. It has to match
  // the page the drawer is editing.
  EXPECT_EQ(watcher.service.getUser(drawerId).pageName, asEditing(drawer.bloc->state())->pageName());
  EXPECT_GT(heard, 0) << "the editor hears of the change";
  EXPECT_EQ(drawer.service.users().count(drawerId), 0u);

  ASSERT_EQ(failureOfTask(drawer.service.closeNetworking()), "");
  EXPECT_TRUE(waitUntil([&] { return watcher.service.users().count(drawerId) == 0; }));
  // Checked without waiting: the watcher hears of the departure through the host, which must have
  // dropped the drawer by then.
  EXPECT_EQ(host.service.users().count(drawerId), 0u);
}

TEST_F(NetworkingServiceTest, EventsThatArriveBeforeTheClientsDocumentIsBoundAreAppliedThenNotLost) {
  Participant host;
  host.openPage();
  ASSERT_EQ(failureOfTask(host.service.createSocketServer("127.0.0.1", 0)), "");
  Participant guest;
  // These bytes were taken before the next stroke is drawn, so that stroke can reach the guest
  // only as an event.
  const QByteArray document = guest.join(host.service.shareAddress());
  // The editor is still opening the document while the host draws.
  addStroke(host, "meanwhile");
  EXPECT_TRUE(waitUntil([&] { return guest.service.pendingEventCount() == 1; }));
  guest.open(NoteData::fromArchiveBytes(document));
  // The exact list shows that the held event was applied once, neither lost nor doubled.
  EXPECT_TRUE(waitUntil([&] { return guest.ids() == QStringList{"meanwhile"}; }));
  EXPECT_EQ(guest.service.pendingEventCount(), 0u);
}

TEST_F(NetworkingServiceTest, ThePasswordAndTheLocalViewNeverTravelAndArePassedOverWhenReceived) {
  NetworkingService service;
  EXPECT_FALSE(service.shouldSync(EncryptionChanged({.password = Secret(QStringLiteral("hunter2"))})));
  EXPECT_FALSE(service.shouldSync(DocumentRebuilt({.data = QByteArray()})));
  EXPECT_FALSE(service.shouldSync(CurrentLayerChanged({.name = "a"})));
  EXPECT_TRUE(service.shouldSync(ElementsCreated({.elements = Elements{}})));
  // Tool bar, page and area only as the settings say.
  EXPECT_FALSE(service.shouldSync(ToolsChanged({.tools = List<Tool>()})));
  EXPECT_FALSE(service.shouldSync(PageChanged({.pageName = "a"})));
  service.setSessionSettings(CollaborationSettings().withSyncToolbar(true).withSyncCurrentArea(true));
  EXPECT_TRUE(service.shouldSync(ToolsChanged({.tools = List<Tool>()})));
  // The area setting is on here, yet the area stays local because the page setting is off. It
  // travels only once both are on, as below.
  EXPECT_FALSE(service.shouldSync(CurrentAreaChanged({.name = "a"})));
  service.setSessionSettings(CollaborationSettings().withSyncCurrentPage(true).withSyncCurrentArea(true));
  EXPECT_TRUE(service.shouldSync(PageChanged({.pageName = "a"})));
  EXPECT_TRUE(service.shouldSync(CurrentAreaChanged({.name = "a"})));

  // A peer's password change is not applied to the document.
  Participant receiver;
  receiver.openPage();
  const std::size_t before = receiver.runtime->changes.size();
  receiver.service.onMessage(EncryptionChanged({.password = Secret(QStringLiteral("hunter2"))}));
  // Lets the bloc finish its work before counting, since a change applied late would otherwise go
  // unnoticed.
  failureOfTask(receiver.bloc->idle());
  EXPECT_EQ(receiver.runtime->changes.size(), before);
}

TEST_F(NetworkingServiceTest, ThroughTheRelayTheDocumentTravelsSealedAndALateJoinerRefusesOlderBoxes) {
  TestRelay relay;
  Participant host;
  host.name = "Host";
  host.openPage();
  ASSERT_EQ(failureOfTask(host.service.createFenrowServer(relay.url())), "");
  EXPECT_TRUE(host.service.isServer());
  const QUrl secure = host.service.shareAddress();
  EXPECT_EQ(secure.scheme(), "fenrow+ws");

  // A first guest, and a stroke the relay keeps a copy of.
  Participant first;
  first.open(NoteData::fromArchiveBytes(first.join(secure)));
  addStroke(host, "old");
  EXPECT_TRUE(waitUntil([&] { return first.ids().contains("old"); }));
  // Read before anything else is drawn, so that the newest forwarded box is the one that carried
  // this stroke.
  const QByteArray oldBox = relay.forwarded.back();
  EXPECT_FALSE(oldBox.contains("old"));
  addStroke(host, "removed");
  ASSERT_TRUE(host.bloc->add(ElementsRemoved({.elements = List<QString>({QStringLiteral("removed")})})));
  EXPECT_TRUE(waitUntil([&] { return first.ids() == QStringList{"old"}; }));

  Participant late;
  late.open(NoteData::fromArchiveBytes(late.join(secure)));
  EXPECT_EQ(late.ids(), QStringList{"old"});
  // The relay hands the late joiner an old box of the host's: refused.
  relay.sendTo(3, QByteArray(1, 0) + QByteArray::fromHex("0001") + oldBox);
  // Drawn after the old box was sent to the same peer, so once it shows up the old box has been
  // dealt with too.
  addStroke(host, "new");
  EXPECT_TRUE(waitUntil([&] { return late.ids().contains("new"); }));
  EXPECT_EQ(late.ids().count("old"), 1);

  // Someone in the room without the room's key reads nothing and never
  // gets a document.
  NetworkingService stranger({.timeLimit = std::chrono::milliseconds(800)});
  QUrl wrongKey = secure;
  // Keeps the part before the colon, so the stranger reaches the same room, and swaps the key for
  // another one of 32 bytes.
  wrongKey.setFragment(secure.fragment().section(':', 0, 0) + ':' +
                       QString::fromLatin1(QByteArray(32, 'k').toBase64()));
  EXPECT_NE(joinFailure(stranger, wrongKey), "");
  EXPECT_FALSE(stranger.state().has_value());
  addStroke(host, "after");
  EXPECT_TRUE(waitUntil([&] { return late.ids().contains("after"); }));
}

TEST_F(NetworkingServiceTest, AHostedRelayRoomThatClosesLeavesTheServerStateAndSaysSo) {
  // Held by pointer so that the relay can be destroyed halfway through while the host lives on.
  auto relay = std::make_unique<TestRelay>();
  Participant host;
  host.openPage();
  ASSERT_EQ(failureOfTask(host.service.createFenrowServer(relay->url())), "");
  QString ended;
  Subscription told = host.service.subscribeEnded([&](const QString& reason) { ended = reason; });
  relay.reset();
  // A host that loses its room has no state left at all, whereas the joined client in the first
  // test stays on as disconnected.
  EXPECT_TRUE(waitUntil([&] { return !host.service.state().has_value(); }));
  EXPECT_FALSE(ended.isEmpty());
  EXPECT_TRUE(host.service.shareAddress().isEmpty());
}

TEST_F(NetworkingServiceTest, HostingRefusesAHostNameAndAJoinWithoutAHostFails) {
  NetworkingService service;
  EXPECT_NE(failureOfTask(service.createSocketServer("example.org", 0)), "");
  EXPECT_FALSE(service.state().has_value());
  NetworkingService guest({.timeLimit = std::chrono::milliseconds(500)});
  QUrl nobody("ws://127.0.0.1:9/");
  // A well-formed key is given so that the failure comes from the connection and not from a
  // missing key, which is the last check below.
  nobody.setFragment(sessionKeyFragment(QByteArray(32, 'k')));
  EXPECT_NE(joinFailure(guest, nobody), "");
  EXPECT_FALSE(guest.state().has_value());
  // A link of the kind that carried a secret in its query holds no key.
  EXPECT_EQ(joinFailure(guest, QUrl("ws://127.0.0.1:9/?session=x")),
            "This collaboration link holds no session key; ask for a new one.");
}

}  // namespace
}  // namespace quillet
