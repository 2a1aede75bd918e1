/*
 * Checks how a drop event sent by the plug-in is parsed and which widget then receives it. The
 * parsing tests feed maps to SystemDropEvent and SystemDropItem and look at what is kept, skipped
 * or refused. The target tests send events through the shared PlatformMessenger instance to two
 * nested targets, whose handlers record the drop and then wait on one common gate. A target counts
 * as receiving until that gate completes or fails, which lets a test send a second drop while the
 * first is still being handled.
 */
#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/drop/system_drop_event.h>
#include <tov_sysapi/drop/system_drop_target.h>
#include <tov_sysapi/tests/sysapi_test_support.h>

#include <async_state/async/completer.h>

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(SystemDropEvent, ItemsTakeTheirLinkFromUriOrPathAndSkipMalformedContents) {
  const SystemDropEvent event = SystemDropEvent::fromMap(QVariantMap{
      {"phase", "drop"},
      {"x", 10},
      {"y", 20.5},
      {"items", QVariantList{QVariantMap{{"path", "C:\\Users\\a\\b.png"}}, QVariantMap{{"path", "/home/a/c.png"}},
                             QVariantMap{{"uri", "https://example.com/x.png"}, {"path", "/ignored"}},
                             QVariantMap{{"uri", "http://[bad"}, {"path", "/ignored"}},
                             QVariantMap{{"contents", QVariantList{QVariantMap{{"type", "text/plain"}, {"data", QByteArray("hi")}},
                                                                   QVariantMap{{"type", "image/png"}, {"data", QVariantList{1, 2}}},
                                                                   5}}},
                             "not a map"}}});
  EXPECT_EQ(event.phase, SystemDropPhase::drop);
  EXPECT_EQ(event.position, QPointF(10, 20.5));
  // Six entries go in and five come out: the one that is no map is skipped without failing the
  // event.
  ASSERT_EQ(event.items.size(), 5u);
  EXPECT_EQ(event.items[0].uri->toString(), "file:///C:/Users/a/b.png");
  EXPECT_TRUE(event.items[0].isFileDrop);
  EXPECT_FALSE(event.items[0].name);
  EXPECT_TRUE(event.items[0].contents.empty());
  EXPECT_EQ(event.items[1].uri->toString(), "file:///home/a/c.png");
  EXPECT_EQ(event.items[2].uri->toString(), "https://example.com/x.png");
  EXPECT_FALSE(event.items[2].isFileDrop) << "a link is no dropped file";
  EXPECT_FALSE(event.items[3].uri) << "an unparsable uri gives none, path or not";
  // One content of three is left: the picture's data is a list instead of a byte array, and 5 is
  // no map.
  EXPECT_EQ(event.items[4].contents, (std::vector<DropContent>{{"hi", "text/plain"}}));
  // In a network path the server becomes the host of the URI, so it has two slashes where a drive
  // path has three.
  EXPECT_EQ(fileUriOfDroppedPath("\\\\server\\share\\d.png").toString(), "file://server/share/d.png");
}

TEST(SystemDropEvent, AMalformedEventIsRefused) {
  // It has no "items" key, so an absent list is accepted, while one of the wrong kind is refused
  // below.
  const QVariantMap good{{"phase", "hover"}, {"x", 1.0}, {"y", 2.0}};
  EXPECT_NO_THROW(SystemDropEvent::fromMap(good));
  const std::vector<std::pair<QString, QVariant>> breaks{
      {"phase", "enter"}, {"phase", 1}, {"x", "1"}, {"y", QVariant()}, {"items", "x"}};
  // Each round spoils one key of a fresh copy, so a refusal can only come from that key.
  for (const auto& [key, value] : breaks) {
    QVariantMap broken = good;
    broken.insert(key, value);
    EXPECT_THROW(SystemDropEvent::fromMap(broken), std::invalid_argument) << key.toStdString();
  }
  EXPECT_THROW(SystemDropItem::fromMap({{"name", 3}}), std::invalid_argument);
  EXPECT_THROW(SystemDropItem::fromMap({{"contents", "x"}}), std::invalid_argument);
}

TEST(SystemDropEvent, UriListsKeepLinksInOrderWithoutCommentsOrBlanks) {
  // The input mixes line ends (CR LF, LF and a lone CR), spaces around a link, a line that is no
  // link, and a NUL at the very end, which must not become part of the last link. A repeated link
  // is kept, which makes three.
  const auto uris = SystemDropItem::parseUriList(
      QStringLiteral("# comment\r\n\r\nhttps://a.example.com/1.png\n  https://b.example.com/2.png  \rnot a link\n"
                     "https://a.example.com/1.png\0"));
  ASSERT_EQ(uris.size(), 3u);
  EXPECT_EQ(uris[0].toString(), "https://a.example.com/1.png");
  EXPECT_EQ(uris[1].toString(), "https://b.example.com/2.png");
  EXPECT_EQ(uris[2], uris[0]);
}

// Two nested targets in a window and a plug-in stand-in that records the
// enabling calls.
class DropTargetTest : public ::testing::Test {
 protected:
  DropTargetTest() {
    test_support::ensureWidgetApplication();
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(50, 50, 50, 50);
    outerArea = new QWidget;
    layout->addWidget(outerArea);
    auto* innerLayout = new QVBoxLayout(outerArea);
    innerLayout->setContentsMargins(40, 40, 40, 40);
    innerArea = new QWidget;
    innerLayout->addWidget(innerArea);
    window.show();
    // Laid out by hand, from the outside in, since the tests map points to the window at once and
    // need the final geometry. In a window of 400 by 300, the margin of 50 puts outerArea at (50,
    // 50) with 300 by 200, and the margin of 40 puts innerArea at (90, 90) with 220 by 120.
    window.layout()->activate();
    outerArea->layout()->activate();
    // Only the inner target gets an error handler, so errors counts the failures of the inner one
    // alone.
    outer = new SystemDropTarget(outerArea, receiver("outer"), nullptr);
    inner = new SystemDropTarget(innerArea, receiver("inner"), [this](std::exception_ptr) { ++errors; });
  }

  // The handler's task ends only with the gate, so each drop stays in progress until the test
  // completes or fails it. All drops share the one gate.
  SystemDropTarget::DropHandler receiver(QString name) {
    return [this, name](SystemDropDetails details) {
      received.push_back({name, details});
      return gate.wait();
    };
  }

  // Plays the plug-in's part: the event takes the same channel and map format as a real one, with
  // the point in the window's coordinates.
  void send(const QString& phase, QPoint windowPoint, QVariantList items = {}) {
    PlatformMessenger::instance().sendToApplication(
        sysapi::kDropChannel, sysapi::kDropEvent, sysapi::dropEventMap(phase, windowPoint.x(), windowPoint.y(), items));
  }
  QPoint centreOf(QWidget* area) const { return area->mapTo(&window, area->rect().center()); }

  // Must stay ahead of window: members are built in the order of their declaration, a QWidget
  // needs a QApplication to exist, and the constructor's body runs only after all members are
  // built.
  test_support::ApplicationFirst application;
  test_support::RecordingPlugin plugin{PlatformMessenger::instance(), sysapi::kDropChannel,
                                       [](const MethodCall&, MethodResult& result) { result.success(true); }};
  QWidget window;
  QWidget* outerArea = nullptr;
  QWidget* innerArea = nullptr;
  SystemDropTarget* outer = nullptr;
  SystemDropTarget* inner = nullptr;
  std::vector<std::pair<QString, SystemDropDetails>> received;
  Completer<> gate;
  int errors = 0;
};

TEST_F(DropTargetTest, TheChannelIsHeardOnlyWhileATargetIsEnabled) {
  EXPECT_FALSE(PlatformMessenger::instance().hasHandler(sysapi::kDropChannel, ChannelSide::application));
  outer->setEnabled(true);
  inner->setEnabled(true);
  EXPECT_TRUE(PlatformMessenger::instance().hasHandler(sysapi::kDropChannel, ChannelSide::application));
  outer->setEnabled(false);
  inner->setEnabled(false);
  EXPECT_FALSE(PlatformMessenger::instance().hasHandler(sysapi::kDropChannel, ChannelSide::application));
  inner->setEnabled(true);
  // Five switches lead to three calls: outer on sends true, inner on and outer off send nothing
  // because the other target is enabled, inner off sends false, and inner on again sends true.
  std::vector<QVariant> enabling;
  for (const MethodCall& call : plugin.calls) enabling.push_back(call.arguments);
  EXPECT_EQ(enabling, (std::vector<QVariant>{true, false, true})) << "once for the first and once for the last";
}

TEST_F(DropTargetTest, TheInnerTargetReceivesAndWhileBusyTheOuterOneDoes) {
  outer->setEnabled(true);
  inner->setEnabled(true);
  send("hover", centreOf(innerArea));
  EXPECT_TRUE(inner->isHovered());
  EXPECT_FALSE(outer->isHovered());
  // The centre of outerArea lies over innerArea too. Going up by 90 gives about y = 59 in the
  // window, below the outer edge at 50 and above the inner one at 90, so only the outer target is
  // hit.
  send("hover", centreOf(outerArea) + QPoint(0, -90));
  EXPECT_FALSE(inner->isHovered()) << "the first highlight goes before the second shows";
  EXPECT_TRUE(outer->isHovered());
  send("exit", QPoint());
  EXPECT_FALSE(outer->isHovered());

  const QVariantList items{QVariantMap{{"path", "/tmp/a.png"}}};
  send("drop", centreOf(innerArea), items);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, "inner");
  // The event carried a window point; the handler gets it in the coordinates of its own widget.
  EXPECT_EQ(received[0].second.localPosition, QPointF(innerArea->rect().center()));
  EXPECT_EQ(received[0].second.items.size(), 1u);
  EXPECT_TRUE(inner->isReceiving());
  // The same point again, with the gate still closed: the inner target is busy, so the drop goes
  // to the one around it.
  send("drop", centreOf(innerArea), items);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].first, "outer");
  // Ends both waiting handlers within this call; the checks that follow run no event loop in
  // between.
  gate.complete();
  EXPECT_FALSE(inner->isReceiving());
  EXPECT_FALSE(outer->isReceiving());
}

TEST_F(DropTargetTest, AHiddenOrDisabledTargetIsPassedOverAndAFailedDropIsReported) {
  outer->setEnabled(true);
  inner->setEnabled(true);
  innerArea->hide();
  // This point lies inside the area of the inner target, so it reaches the outer one only because
  // the inner is hidden.
  send("drop", centreOf(outerArea));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, "outer");
  gate.fail(std::make_exception_ptr(std::runtime_error("cannot")));
  innerArea->show();
  outer->setEnabled(false);
  send("drop", centreOf(outerArea) + QPoint(0, -90));
  EXPECT_EQ(received.size(), 1u) << "no enabled target there";
  // The gate has already failed, so this handler's wait fails as well. The outer target's earlier
  // failure had no handler to go to, which leaves the count at one.
  send("drop", centreOf(innerArea));
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(errors, 1) << "the error reaches the target's handler";
  EXPECT_FALSE(inner->isReceiving());
}

}  // namespace
}  // namespace quillet
