// Collaboration over the direct path in the real program: one copy hosts
// its note on a WebSocket server of its own, another joins from the link
// its QR code reads to, which carries the session's key in its fragment.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QUrl>
#include <QUrlQuery>

namespace quillet::x11_test {
namespace {

// A port nothing listens on now, as the system hands one out.
QString freePort() {
  return QString::fromUtf8(run("python3", {"-c", "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); "
                                                 "print(s.getsockname()[1])"}));
}

// The session's own address inside an invitation link.
QUrl invitedAddress(const QString& link) {
  return QUrl(QUrlQuery(QUrl(link).fragment(QUrl::FullyEncoded)).queryItemValue("url", QUrl::FullyDecoded));
}

// Two programs side by side, each with its own preferences and data: the
// host chooses the server of this machine in its collaboration dialog and
// shows the code; the guest joins from the link, and a stroke crosses each
// way. The key is in the link's fragment only.
TEST(CollabX11Test, ANoteHostedOnItsOwnServerIsJoinedFromItsCodeAndStrokesCrossOver) {
  if (run("sh", {"-c", "command -v zbarimg"}).isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  QTemporaryDir hostHome, hostData, guestHome, guestData;
  writePreferences(hostHome.path(), {{"autosave", false}});
  writePreferences(guestHome.path(), {{"autosave", false}});

  QuilletRun host(hostHome.path(), {"-p", hostData.path()});
  ASSERT_TRUE(host.waitUntilShown());
  ASSERT_TRUE(placeWindow(host, 0));
  ASSERT_FALSE(openCollaboration(host).isEmpty());
  // From the relay's field back to the way of collaborating: the second,
  // the server of this machine; its advanced part holds address and port.
  host.press("shift+Tab Down Tab space Tab");
  host.press("ctrl+a");
  run("xdotool", {"type", "127.0.0.1"});
  host.press("Tab ctrl+a");
  run("xdotool", {"type", freePort()});
  host.press("Return");
  QString link;
  ASSERT_TRUE(waitFor([&] { return !(link = screenQrCode()).isEmpty(); })) << "the session's code shows";
  const QUrl address = invitedAddress(link);
  EXPECT_EQ(address.scheme(), "ws") << link.toStdString();
  EXPECT_EQ(address.host(), "127.0.0.1") << link.toStdString();
  EXPECT_FALSE(address.hasQuery()) << "nothing of the key goes into the request";
  EXPECT_EQ(QByteArray::fromBase64(address.fragment().toLatin1()).size(), 32) << link.toStdString();
  host.press("Escape");
  ASSERT_TRUE(windowGone("Collaboration"));

  QuilletRun guest(guestHome.path(), {"-p", guestData.path()});
  ASSERT_TRUE(guest.waitUntilShown());
  ASSERT_TRUE(placeWindow(guest, 640));
  ASSERT_EQ(joinFromLink(guest, guestHome.path(), link), QString());
  EXPECT_FALSE(logOf(guestHome.path()).contains(address.fragment().toLatin1())) << "the key is never logged";

  const QImage blank = screenshot();
  const std::vector<QPoint> fromHost = line({150, 300}, {450, 340}, 20);
  host.keys("ctrl+2");
  host.drag(fromHost);
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen(guest, fromHost)) > 15; }))
      << "the host's stroke shows on the guest";
  const std::vector<QPoint> fromGuest = line({150, 620}, {450, 660}, 20);
  const QImage beforeGuest = screenshot();
  guest.keys("ctrl+2");
  guest.drag(fromGuest);
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(beforeGuest, onScreen(host, fromGuest)) > 15; }))
      << "the guest's stroke shows on the host";
  EXPECT_TRUE(guest.close());
  EXPECT_TRUE(host.close());
}

}  // namespace
}  // namespace quillet::x11_test
