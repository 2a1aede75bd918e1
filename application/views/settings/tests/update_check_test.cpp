/*
 * Tests the update check of the general settings page from its parts up to the whole. First the
 * parser of the release information and the comparison of versions are tested alone, then the real
 * page is run against a small HTTP server on this machine. For each case a test sets the server's
 * answer and environment.updateAddress, opens the page, and lets check() tap the row and wait for
 * the result. The server's request counter shows whether the page fetched anything, and when.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/settings/pages/release_metadata.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_page.h>
#include <material_vireo/settings/settings_vireo_generated_page.h>
#include <material_vireo/widgets/list_tile.h>

#include <QApplication>
#include <QLabel>
#include <QHostAddress>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace quillet {
namespace {

// A release information server on 127.0.0.1: every request gets `body`
// with `status`, and is counted.
class ReleaseServer {
 public:
  ReleaseServer() {
    // Port 0 lets the system pick a free port, so parallel runs do not collide; address() asks for
    // the number afterwards.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      // One newConnection signal may stand for several waiting connections, so the queue is
      // emptied.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          // A request can arrive in pieces. Nothing is answered until the blank line that ends the
          // headers is there, so each request is counted once. The buffer is shared by all
          // sockets, which fits tests that send one request at a time.
          if (!request_.contains("\r\n\r\n")) return;
          request_.clear();
          ++requests;
          socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: application/json\r\n"
                        "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          // Closes only after the written answer has gone out; the socket is then deleted by the
          // handler for disconnected.
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QUrl address() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/meta.json").arg(server_.serverPort()));
  }

  // Body and status are read when a request is answered, so a test can change them between
  // requests.
  QByteArray body;
  int status = 200;
  int requests = 0;

 private:
  QTcpServer server_;
  QByteArray request_;
};

// A version that is absent, or a missing "version" object, reads as "?". A wrong type is an error:
// a list at the top, a number for "version" or for one of its entries, text that is not JSON, or
// no text at all.
TEST(ReleaseMetadata, ReadsTheFourVersionsAndRefusesOtherShapes) {
  const ReleaseMetadata full = parseReleaseMetadata(R"({"version":{"stable":"2.6.0","nightly":"2.7.0-1"}})");
  EXPECT_EQ(full.stable, QStringLiteral("2.6.0"));
  EXPECT_EQ(full.nightly, QStringLiteral("2.7.0-1"));
  EXPECT_EQ(full.develop, QStringLiteral("?"));
  EXPECT_EQ(full.main, QStringLiteral("?"));
  EXPECT_EQ(parseReleaseMetadata("{}").stable, QStringLiteral("?"));
  for (const char* bad : {"[]", R"({"version":3})", R"({"version":{"stable":5}})", "not json", ""}) {
    EXPECT_THROW(parseReleaseMetadata(bad), ReleaseMetadataError) << bad;
  }
}

// Below the stable version an update is available; from the nightly version up the build counts as
// nightly; between the two it counts as stable. With stable 2.6.0 and nightly 2.7.0, 2.5.9 needs
// an update and 2.6.3 is still the latest stable. An unknown stable version is an error even if
// the nightly one is known.
TEST(ReleaseMetadata, TheStatusComparesVersionsAsVersions) {
  struct Case {
    const char* running;
    ReleaseMetadata published;
    UpdateStatus status;
  };
  const ReleaseMetadata none;
  const ReleaseMetadata published{"2.6.0", "2.7.0", "2.8.0-dev", "2.9.0-main"};
  const std::vector<Case> cases = {
      {"2.6.0", published, UpdateStatus::latestStable},
      {"2.7.0", published, UpdateStatus::latestNightly},
      {"2.8.0-dev", published, UpdateStatus::latestNightly},
      {"2.9.0-main", published, UpdateStatus::latestNightly},
      {"2.5.9", published, UpdateStatus::updateAvailable},
      {"2.6.3", published, UpdateStatus::latestStable},
      // A build newer than every published one needs no update.
      {"3.0.0", published, UpdateStatus::latestNightly},
      // Numbers, not characters: 2.10 is newer than 2.9.
      {"2.10.0", {"2.9.0", "2.9.1"}, UpdateStatus::latestNightly},
      {"2.9.0", {"2.10.0", "2.11.0"}, UpdateStatus::updateAvailable},
      // An unknown running version, or nothing published, is an error.
      {"?", none, UpdateStatus::error},
      {"?", published, UpdateStatus::error},
      {"2.6.0", none, UpdateStatus::error},
      {"2.6.0", {"?", "2.7.0"}, UpdateStatus::error},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(updateStatusOf(QString::fromLatin1(c.running), c.published), c.status) << c.running;
  }
}

// Shows the real page with a version that stays unknown until the test completes version.answer,
// so both the waiting and the finished state can be checked.
class GeneralPageTest : public test_support::SettingsCubitTest {
 protected:
  GeneralPageTest() {
    environment.settings = cubit.get();
    environment.version = &version;
    provideSettingsEnvironment(window, &environment);
    window.resize(700, 900);
    window.show();
  }
  // Runs while the window, environment and server still exist. Deleting the page also takes it out
  // of the window's children, so it is not deleted twice.
  ~GeneralPageTest() override { delete details; }

  void open() {
    details = new SettingsDetailsPage(environment, QStringLiteral("general"), std::nullopt, false, &window);
    details->resize(window.size());
    details->show();
  }
  VireoListTile* row(const char* name) { return details->findChild<VireoListTile*>(QString::fromLatin1(name)); }
  // Taps "Check for updates" and waits for its answer.
  QString check() {
    // Each outcome has its own text: "no start row" if there is nothing to tap, a null string if
    // no result comes within 10 seconds, "error: " with the reason for a failed fetch, and
    // otherwise the title of the status row.
    VireoListTile* start = row("checkForUpdates");
    if (!start) return QStringLiteral("no start row");
    Q_EMIT start->tapped();
    if (!QTest::qWaitFor([this] { return row("updateStatus") || row("updateError"); }, 10000)) return QString();
    if (VireoListTile* error = row("updateError")) return QStringLiteral("error: ") + error->subtitleLabel()->text();
    return row("updateStatus")->title();
  }

  // Members are built in this order, and Qt needs its application object before the first QWidget,
  // so app stands ahead of window.
  test_support::WidgetApplication app;
  QWidget window;
  SettingsEnvironment environment;
  SettingsDetailsPage* details = nullptr;
  ReleaseServer server;
};

TEST_F(GeneralPageTest, OpeningThePageFetchesNothingAndATapReportsEachCase) {
  version.answer.complete(QStringLiteral("2.6.0"));
  // A port that was just given up: nothing listens there, the connection is refused.
  QUrl refused;
  {
    QTcpServer closed;
    // The server gives up its port at the end of this block; only the number is kept.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    refused = QUrl(QStringLiteral("http://127.0.0.1:%1/meta.json").arg(closed.serverPort()));
  }
  struct Case {
    int status;
    const char* body;
    QString shown;
    bool unreachable = false;
  };
  const std::vector<Case> cases = {
      {200, R"({"version":{"stable":"2.6.0","nightly":"2.7.0"}})", "You are using the latest stable version"},
      {200, R"({"version":{"stable":"2.5.0","nightly":"2.6.0"}})", "You are using the latest nightly version"},
      {200, R"({"version":{"stable":"2.7.0","nightly":"2.8.0"}})", "Update available"},
      {200, R"({"other":1})", "Error"},
      // The body is read whatever the status.
      {404, R"({"version":{"stable":"2.6.0","nightly":"2.7.0"}})", "You are using the latest stable version"},
      {200, "<html>", "error: The release information is not valid JSON: illegal value"},
      {200, "", "error: Connection refused", true},
  };
  for (const Case& c : cases) {
    server.status = c.status;
    server.body = c.body;
    environment.updateAddress = c.unreachable ? refused : server.address();
    open();
    // Gives a fetch started by merely opening the page time to reach the server, which must still
    // have counted none.
    QTest::qWait(50);
    EXPECT_EQ(server.requests, 0) << c.body;
    EXPECT_EQ(check(), c.shown) << c.body;
    EXPECT_EQ(server.requests, c.unreachable ? 0 : 1) << c.body;
    server.requests = 0;
    // Each case needs a new page: on the old one check() would find the last case's result row at
    // once and return it.
    delete details;
    details = nullptr;
  }
}

// updateAddress is left unset. The row is still there but explains itself, and tapping it neither
// sends a request nor adds a status row.
TEST_F(GeneralPageTest, WithoutAnAddressNothingIsFetchedAndTheRowSaysWhy) {
  version.answer.complete(QStringLiteral("2.6.0"));
  open();
  VireoListTile* start = row("checkForUpdates");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->subtitleLabel()->text(), QStringLiteral("This build has no address to check for updates."));
  Q_EMIT start->tapped();
  QTest::qWait(50);
  EXPECT_EQ(row("updateStatus"), nullptr);
  EXPECT_EQ(server.requests, 0);
}

TEST_F(GeneralPageTest, TheVersionRowShowsTheRunningVersionOnceKnown) {
  open();
  VireoListTile* current = row("currentVersion");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->subtitleLabel()->text(), QStringLiteral("Velvet Comet ?"));
  // Completed only after the page is open. The label is reread through the same row, so the "?"
  // has to be replaced in place.
  version.answer.complete(QStringLiteral("2.6.1"));
  QTRY_COMPARE(current->subtitleLabel()->text(), QStringLiteral("Velvet Comet 2.6.1"));
}

}  // namespace
}  // namespace quillet
