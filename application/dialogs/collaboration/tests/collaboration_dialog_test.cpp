/*
 * Checks the dialog's field validators as plain functions, then takes one real hosting session
 * from start to stop over the loopback address. The session test runs as a single sequence in
 * which each step needs the one before: refused input leaves the service idle, a valid port starts
 * it, a second service joins through the shared address, and stopping brings back the start page.
 * Dialog, hosted document and test share one networking service, so the test reads the effect of
 * the dialog's actions from the service and the effect of the peer's actions from the dialog's
 * widgets.
 */
#include <application/dialogs/collaboration/collaboration_dialog.h>
#include <application/dialogs/collaboration/connect_collaboration_dialog.h>

#include <application/api/open/launch_links.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/renderers/asset_service.h>
#include <application/renderers/barcode/tests/barcode_read_back.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/services/networking/networking_service.h>
#include <material_vireo/widgets/list_tile.h>
#include <async_state/time/timer_scheduler.h>
#include <netweave/tests/qt_event_loop.h>
#include <quillet_api/models/document/note_data.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPushButton>
#include <QResizeEvent>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::failureOfTask;
using test_support::waitUntil;

TEST(CollaborationChecksTest, FieldsAreCheckedAsTyped) {
  // The checks return one of these two texts as the error, or nullopt when the input is good, so
  // the table can tell an empty field from a wrong one.
  const QString empty = "empty", invalid = "invalid";
  struct Case {
    std::optional<QString> (*check)(const QString&, const QString&, const QString&);
    QString text;
    std::optional<QString> expected;
  };
  // The port rows sit on both edges of the range: 1 and 65535 pass, 0 and 65536 do not. A socket
  // address must be a literal IP address, so a host name fails, and so does a leading space, since
  // this check does not trim.
  const Case cases[] = {
      {checkPort, "", empty},          {checkPort, "0", invalid},         {checkPort, "65536", invalid},
      {checkPort, "abc", invalid},     {checkPort, "1", std::nullopt},    {checkPort, "65535", std::nullopt},
      {checkSocketAddress, "", empty}, {checkSocketAddress, "0.0.0.0", std::nullopt},
      {checkSocketAddress, "::", std::nullopt},
      {checkSocketAddress, "192.168.4.2", std::nullopt},
      {checkSocketAddress, "example.org", invalid},
      {checkSocketAddress, " 127.0.0.1", invalid},
      {checkRelayAddress, "", empty},  {checkRelayAddress, "wss://relay.example", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text, empty, invalid), c.expected) << c.text.toStdString();
}

TEST(CollaborationChecksTest, TheConnectFieldTakesALaunchLinkOrABareAddressTrimmed) {
  // A direct session's key is the address's own fragment, in Base64.
  const QString address = "ws://127.0.0.1:56010/#q+/w8Tz9AB1xYz0rKpL3mN6oPq5rSt4uVw7yZa2bCd8=";
  // The two spaces in front and the one behind must be gone, and the link unwrapped to the address
  // it was made from.
  EXPECT_EQ(checkConnectText("  " + getConnectUri(address).toString(QUrl::FullyEncoded) + " ", "e", "i").address,
            address);
  EXPECT_EQ(checkConnectText(address, "e", "i").address, address);
  // Blanks alone count as empty after trimming, so the error is "e" and not "i".
  EXPECT_EQ(checkConnectText("   ", "e", "i").error, "e");
}

class CollaborationDialogTest : public ::testing::Test {
 protected:
  CollaborationDialogTest() {
    test_support::ensureGuiApplication();
    // 1000 is above the 840 limit that the session test names, so the dialog starts out side by
    // side.
    window.resize(1000, 700);
  }
  // Parent of the dialogs. A dialog on a test's stack is destroyed before this member, so the
  // parent never deletes it a second time.
  QWidget window;
};

TEST_F(CollaborationDialogTest, HostingTurnsTheStartPageIntoTheSessionAndStoppingBack) {
  // Declared before the dialog, which holds on to it, so that it is destroyed after the dialog.
  NetworkingService service;
  CollaborationDialog dialog(&window, service, nullptr, nullptr);
  EXPECT_EQ(dialog.page(), "start");
  // An empty relay address is refused before anything connects.
  failureOfTask(dialog.start());
  // The window is never shown, so isVisible would be false here; isVisibleTo asks whether the
  // label would show if the dialog did.
  EXPECT_TRUE(dialog.findChild<QLabel*>("startError")->isVisibleTo(&dialog));
  EXPECT_FALSE(service.state().has_value());

  dialog.findChild<QComboBox*>("technology")->setCurrentIndex(1);
  dialog.findChild<QComboBox*>("socketAddress")->setEditText("127.0.0.1");
  // Port 0 is refused by the same rule as in the table above, so no server may be running after
  // this start.
  dialog.findChild<QLineEdit*>("port")->setText("0");
  failureOfTask(dialog.start());
  EXPECT_FALSE(service.isServer());
  // The dialog does not accept port 0, so the test lets the system pick a free port through a
  // probe, notes its number and closes the probe so that the service can listen there.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 free = probe.serverPort();
  probe.close();
  dialog.findChild<QLineEdit*>("port")->setText(QString::number(free));
  failureOfTask(dialog.start());
  ASSERT_TRUE(service.isServer());
  EXPECT_EQ(dialog.page(), "view");
  // The link holds the share address in its fragment; the QR code reads back to it.
  EXPECT_EQ(parseConnectUri(dialog.launchLink().toString(QUrl::FullyEncoded)),
            service.shareAddress().toString(QUrl::FullyEncoded));
  EXPECT_FALSE(dialog.launchLink().hasQuery());
  const QPixmap code = dialog.findChild<QLabel*>("qrCode")->pixmap();
  EXPECT_EQ(test_support::readBarcode(code.toImage()), dialog.launchLink().toString(QUrl::FullyEncoded));
  EXPECT_EQ(dialog.findChild<QLabel*>("noConnections")->text(), "No connections");
  EXPECT_TRUE(dialog.isSideBySide()) << "a window 1000 wide";
  EXPECT_TRUE(dialog.findChild<QToolButton*>("viewHelp"));
  EXPECT_EQ(dialog.findChild<VireoListTile*>("urlTile")->subtitleLabel()->text(),
            service.shareAddress().toString(QUrl::FullyEncoded));

  // A peer is listed by its number until it names itself; the host has a
  // document to give it.
  TimerScheduler scheduler;
  DocumentPorts ports;
  ports.runtime = std::make_shared<test_support::RecordingRuntime>();
  ports.collaboration = &service;
  // The document keeps pointers to the service and the scheduler; both are declared earlier and so
  // outlive it.
  DocumentBloc hosted(nullptr, ports, nullptr, AssetLocation::local("/notes/a.qlet"), std::make_shared<AssetService>(),
                      DocumentBloc::Opening{.data = NoteData().addPage(DocumentPage(), "One").first},
                      DocumentBloc::Options{.scheduler = &scheduler});
  ASSERT_EQ(failureOfTask(hosted.load()), "");
  service.setup(hosted, nullptr, "Host");
  NetworkingService guest;
  // Guest and address are parameters and not captures: a coroutine keeps its parameters in its own
  // frame, while captures would live only as long as the lambda object.
  auto joining = [](NetworkingService& guest, QUrl address) -> QCoro::Task<> {
    co_await guest.createClient(address);
  };
  ASSERT_EQ(failureOfTask(joining(guest, service.shareAddress())), "");
  ASSERT_TRUE(waitUntil([&] { return service.connections().size() == 1; }));
  const int id = *service.connections().begin();
  const QString row = QStringLiteral("peer%1").arg(id);
  // A separate wait, because the service can know the connection before the dialog has built its
  // row.
  ASSERT_TRUE(waitUntil([&] { return dialog.findChild<VireoListTile*>(row) != nullptr; }));
  EXPECT_EQ(dialog.findChild<VireoListTile*>(row)->title(), QStringLiteral("User %1").arg(id));
  guest.setName("Ada");
  // The tile is looked up anew on each try, since a change of name may replace the row and leave
  // an older pointer dangling.
  ASSERT_TRUE(waitUntil([&] {
    auto* tile = dialog.findChild<VireoListTile*>(row);
    return tile && tile->title() == "Ada";
  }));
  EXPECT_EQ(dialog.findChild<VireoListTile*>(row)->toolTip(), QStringLiteral("User %1").arg(id));

  window.resize(700, 700);
  // A hidden window does not pass its new size on at once, so the dialog gets a resize event by
  // hand. It carries the dialog's own size twice; what has changed is the window's width.
  QResizeEvent resized(dialog.size(), dialog.size());
  QCoreApplication::sendEvent(&dialog, &resized);
  EXPECT_FALSE(dialog.isSideBySide()) << "narrower than 840: one below the other";

  failureOfTask(dialog.stop());
  EXPECT_FALSE(service.state().has_value());
  EXPECT_EQ(dialog.page(), "start");
  service.unbind();
  failureOfTask(hosted.close());
}

}  // namespace
}  // namespace quillet
