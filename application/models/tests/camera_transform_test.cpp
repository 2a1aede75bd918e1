/*
 * Checks the camera's arithmetic and the cubit that applies limits, locks and glides to it. The
 * CameraTransform tests work on plain values: each with-call returns a new camera, which is
 * compared with worked numbers. The TransformCubitTest cases drive one cubit with a
 * CameraConstraints that the test changes as it goes, so the steps inside a case build on each
 * other and cannot be reordered freely. The position is the document point at the view's top-left
 * corner, which is why a positive pan or fling velocity makes it smaller in some calls, while
 * moveConstrained adds its delta directly.
 */
#include <application/cubits/transform_cubit.h>
#include <application/renderers/elements/texture_renderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace quillet {
namespace {

constexpr double pi = std::numbers::pi;

// Compares each coordinate by absolute difference, since rotation leaves rounding errors that an
// exact comparison would trip over.
void expectNear(QPointF a, QPointF b, double tolerance = 1e-9) {
  EXPECT_NEAR(a.x(), b.x(), tolerance);
  EXPECT_NEAR(a.y(), b.y(), tolerance);
}

TEST(CameraTransform, ConversionsAreInverseForAnySizeAndRotation) {
  for (double size : {0.1, 0.75, 3.0, 10.0})
    for (double rotation : {0.0, 0.5, -2.0, pi / 2}) {
      const CameraTransform camera{2, QPointF(-30, 12.5), size, rotation, {}};
      const QPointF p(123.4, -56.7);
      // Both orders are tried, as a mistake in one direction could otherwise hide behind the
      // other. A delta is the same conversion without the camera's position.
      expectNear(camera.globalToLocal(camera.localToGlobal(p)), p, 1e-9);
      expectNear(camera.localToGlobal(camera.globalToLocal(p)), p, 1e-9);
      expectNear(camera.localToGlobalDelta(p), camera.localToGlobal(p) - camera.position, 1e-9);
    }
  // Rectangles are the bounds of their four converted corners.
  const CameraTransform turned{1, QPointF(), 1, pi / 2, {}};
  // A quarter turn swaps the sides: the corner (10, 0) lands on (0, -10) and (0, 20) on (20, 0),
  // so the bounds are 20 wide and start at y = -10.
  const QRectF r = turned.localToGlobalRect(QRectF(0, 0, 10, 20));
  EXPECT_NEAR(r.left(), 0, 1e-9);
  EXPECT_NEAR(r.width(), 20, 1e-9);
  EXPECT_NEAR(r.top(), -10, 1e-9);
}

TEST(CameraTransform, ZoomAndRotationKeepTheFocalPointAndStayInRange) {
  const CameraTransform camera{1.5, QPointF(10, 20), 2, 0.3, {}};
  const QPointF focal(40, 30);
  // The document point below the focal point; it has to stay there through each zoom and turn.
  const QPointF under = camera.localToGlobal(focal);
  struct Case {
    double size;
    double expected;
  };
  // The first two cases go beyond the range and end on its limits, 10 and 0.1; the third lies
  // within it and passes unchanged.
  for (auto [size, expected] : {Case{20, 10.0}, Case{0.01, 0.1}, Case{4, 4}}) {
    const CameraTransform zoomed = camera.withSize(size, focal);
    EXPECT_DOUBLE_EQ(zoomed.size, expected);
    expectNear(zoomed.localToGlobal(focal), under);
    EXPECT_EQ(zoomed.pixelRatio, 1.5);
  }
  // Angles wrap into the range from -pi up to but not including pi: pi itself becomes -pi, -pi
  // stays, and 7 becomes about 0.717.
  for (auto [rotation, expected] : {Case{3 * pi / 2, -pi / 2}, Case{pi, -pi}, Case{-pi, -pi}, Case{7, 7 - 2 * pi}}) {
    const CameraTransform turned = camera.withRotation(rotation, focal);
    EXPECT_NEAR(turned.rotation, expected, 1e-12);
    expectNear(turned.localToGlobal(focal), under);
  }
  // The rectangle gives only its top-left corner, its size is not used for the zoom, and the
  // rotation is dropped.
  const CameraTransform improved = camera.improve(QRectF(5, 6, 7, 8));
  EXPECT_EQ(improved.position, QPointF(5, 6));
  EXPECT_EQ(improved.rotation, 0);
  EXPECT_EQ(improved.size, 2);
}

TEST(CameraTransform, FlingGlidesAndSettles) {
  const CameraTransform camera{1, QPointF(0, 0), 1, 0, {}};
  const CameraTransform fast = camera.withFriction(QPointF(100, 0), std::nullopt, 0);
  EXPECT_NEAR(fast.position.x(), -14.4764827, 1e-6);
  ASSERT_TRUE(fast.friction);
  EXPECT_NEAR(fast.friction->duration, 1.0 / 3, 1e-9);
  // The camera began at 0, so the offset kept for the glide equals the new position.
  EXPECT_NEAR(fast.friction->beginOffset.x(), -14.4764827, 1e-6);

  const CameraTransform slow = camera.withFriction(QPointF(5, 0), std::nullopt, 0);
  // A twentieth of the speed goes a twentieth of the way, 14.4764827 / 20 = 0.7238241. The
  // duration does not shrink in proportion: it comes out at 0.18.
  EXPECT_NEAR(slow.position.x(), -0.7238241, 1e-6);
  ASSERT_TRUE(slow.friction);
  EXPECT_DOUBLE_EQ(slow.friction->duration, 0.18);

  // No speed and no movement: the camera stays as it is, friction included.
  const CameraTransform gliding = fast;
  EXPECT_EQ(gliding.withFriction(QPointF(), std::nullopt, 0), gliding);

  // The clamp pulls the glide back inside the bounds.
  const CameraTransform clamped = camera.withFriction(QPointF(1000, 0), CameraBounds{-5, -1, 5, 1}, 0);
  // Unclamped, this speed would reach about -144.8, far past the left bound of -5.
  EXPECT_EQ(clamped.position.x(), -5);
  EXPECT_EQ(camera.withFrictionless(QPointF(1, 2), 0.5).position, QPointF(-1, -2));
  // The result, 0.05, is below the 0.1 at which withSize stops.
  EXPECT_EQ(camera.withFrictionless(QPointF(), 0.95).size, 1 - 0.95);  // not clamped
}

TEST(CameraTransform, ValuesThatAreNoNumberLeaveTheCameraAsItWas) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const CameraTransform camera{1, QPointF(10, 20), 2, 0.5, {}};
  for (double bad : {nan, infinity, -infinity}) {
    // A bad size or a bad focal point each has to reject the whole call, as either would spread
    // into the position.
    EXPECT_EQ(camera.withSize(bad, QPointF(5, 5)), camera) << bad;
    EXPECT_EQ(camera.withSize(3, QPointF(bad, 5)), camera) << bad;
    EXPECT_EQ(camera.withRotation(bad), camera) << bad;
    EXPECT_EQ(camera.withPosition(QPointF(bad, 0)), camera) << bad;
    // A fling of no number glides nowhere; the rest of it still counts.
    EXPECT_EQ(camera.withFriction(QPointF(bad, bad), std::nullopt, bad), camera) << bad;
    // Only the bad axis is dropped: x stays at 10 while y still glides up from 20.
    const CameraTransform glide = camera.withFriction(QPointF(bad, 100), std::nullopt, 0);
    EXPECT_EQ(glide.position.x(), 10) << bad;
    EXPECT_LT(glide.position.y(), 20) << bad;
  }

  TransformCubit cubit(1);
  cubit.emitState(camera);
  // Zero and negative factors join the list here, as they are finite and yet would give a zoom of
  // no use. The state is not reset between rounds, so each one starts from what the last left.
  for (double bad : {nan, infinity, -infinity, 0.0, -3.0}) {
    cubit.zoomConstrained(QPointF(5, 5), CameraConstraints(), bad);
    EXPECT_TRUE(std::isfinite(cubit.state().size)) << bad;
    EXPECT_GT(cubit.state().size, 0) << bad;
  }
  // A zero or negative factor is the smallest step, not a jump to the smallest zoom.
  cubit.emitState(CameraTransform{1, QPointF(), 5, 0, {}});
  cubit.zoomConstrained(QPointF(), CameraConstraints(), -0.2);
  EXPECT_DOUBLE_EQ(cubit.state().size, 5 * TransformCubit::kMinZoomFactor);
}

TEST(CameraTransform, TextForm) {
  // The text is compared whole, so a change in field order, number format or the word for a
  // missing friction shows up here.
  EXPECT_EQ(CameraTransform({1, QPointF(2, 3), 1.5, 0, {}}).toString(),
            "CameraTransform(pixelRatio: 1, position: (2, 3), size: 1.5, rotation: 0, friction: null)");
}

// Holds a cubit of pixel ratio 2 and a view of 100 x 50, and counts the states emitted. Tests
// compare the count with an earlier reading instead of a fixed number, so they do not depend on
// what came before.
class TransformCubitTest : public ::testing::Test {
 protected:
  int emissions() const { return count; }
  void SetUp() override {
    subscription = camera.subscribe([this](const CameraTransform&) { ++count; });
    constraints.viewSize = QSizeF(100, 50);
  }
  TransformCubit camera{2};
  CameraConstraints constraints;
  // Declared after the camera and therefore destroyed before it.
  Subscription subscription;
  int count = 0;
};

TEST_F(TransformCubitTest, FreeMovementAndLocks) {
  // Without any limit set there are no bounds at all, so the large move below goes through in
  // full.
  EXPECT_FALSE(camera.calculateViewportBounds(constraints, std::nullopt));
  camera.moveConstrained(QPointF(-1e6, 5), std::nullopt, constraints);
  EXPECT_EQ(camera.state().position, QPointF(-1e6, 5));

  constraints.locks = constraints.locks.withLockHorizontal(true);
  camera.moveConstrained(QPointF(5, 7), std::nullopt, constraints);
  // x is locked and keeps its value, while y moves on from 5 to 12.
  EXPECT_EQ(camera.state().position, QPointF(-1e6, 12));
  constraints.locks = constraints.locks.withLockVertical(true);
  const int before = emissions();
  camera.moveConstrained(QPointF(5, 7), std::nullopt, constraints);
  // With both axes locked nothing is left to change, and no state may be emitted, not even an
  // equal one.
  EXPECT_EQ(emissions(), before);

  // A factor of 1 changes nothing and must be silent too, although zoom is not locked yet.
  camera.zoomConstrained(QPointF(), constraints, 1);
  EXPECT_EQ(emissions(), before);
  constraints.locks = constraints.locks.withLockZoom(true).withLockRotation(true);
  camera.zoomConstrained(QPointF(), constraints, 2);
  camera.sizeConstrained(QPointF(), constraints, 3);
  camera.rotateConstrained(QPointF(), constraints, 1);
  EXPECT_EQ(emissions(), before);
  // The last argument overrides the locks, which are all still set here.
  camera.sizeConstrained(QPointF(), constraints, 3, true);
  camera.rotateConstrained(QPointF(), constraints, 1, true);
  EXPECT_EQ(camera.state().size, 3);
  EXPECT_EQ(camera.state().rotation, 1);
  EXPECT_EQ(camera.state().pixelRatio, 2);
}

TEST_F(TransformCubitTest, LimitsKeepTheContentInReach) {
  // Content of 20 x 10 at (0, 0), a view of 100 x 50 at zoom 1, multiplier 1:
  // the view may go one width beyond the content on either side.
  constraints.limitViewportMultiplier = 1.0;
  constraints.contentRect = [] { return QRectF(0, 0, 20, 10); };
  auto bounds = camera.calculateViewportBounds(constraints, std::nullopt);
  ASSERT_TRUE(bounds);
  // The bounds limit the view's top-left corner: left is 0 - 100 and top 0 - 50, while right and
  // bottom are the content's own far edges, 20 and 10.
  EXPECT_DOUBLE_EQ(bounds->left, -100);
  EXPECT_DOUBLE_EQ(bounds->right, 20);
  EXPECT_DOUBLE_EQ(bounds->top, -50);
  EXPECT_DOUBLE_EQ(bounds->bottom, 10);
  camera.moveConstrained(QPointF(-500, 0), std::nullopt, constraints);
  EXPECT_EQ(camera.state().position, QPointF(-100, 0));

  // With no band left the limits meet in the middle: the content is centred.
  constraints.limitViewportMultiplier = 0.0;
  bounds = camera.calculateViewportBounds(constraints, std::nullopt);
  EXPECT_DOUBLE_EQ(bounds->left, bounds->right);
  // The content's centre is at 10 and half the view is 50, so the view has to start at 10 - 50 =
  // -40.
  EXPECT_DOUBLE_EQ(bounds->left, -40);

  // Positive only: nothing left of the rail or above the page's origin.
  constraints.limitViewportMultiplier.reset();
  constraints.limitViewportPositive = true;
  constraints.navigationRailVisible = true;
  constraints.viewSize = QSizeF(1200, 400);
  camera.teleport(QPointF(), 2.0);
  bounds = camera.calculateViewportBounds(constraints, std::nullopt);
  // 72 view pixels at zoom 2 cover 36 document units.
  EXPECT_DOUBLE_EQ(bounds->left, -72 / 2.0);
  EXPECT_DOUBLE_EQ(bounds->top, 0);
  EXPECT_TRUE(std::isinf(bounds->right));
}

TEST_F(TransformCubitTest, GlidesNeedTheSmoothNavigationFlag) {
  const int before = emissions();
  camera.slideConstrained(QPointF(5000, 0), std::nullopt, constraints);
  // Without the flag the fling is ignored outright, not turned into a jump.
  EXPECT_EQ(emissions(), before);
  constraints.flags << "smoothNavigation";
  camera.slideConstrained(QPointF(5000, 0), std::nullopt, constraints);
  // At the rate seen in the fling test, 5000 gives about -724.
  EXPECT_LT(camera.state().position.x(), -700);
  EXPECT_TRUE(camera.state().friction);
  camera.move(QPointF(1, 0));
  EXPECT_FALSE(camera.state().friction);  // any pan ends the glide
}

Area area(QString name, QRectF r) {
  return Area({.name = std::move(name), .width = r.width(), .height = r.height(), .position = r.topLeft()});
}

TEST_F(TransformCubitTest, NeighbouringAreas) {
  // The place looked at is the current rectangle moved by one width or height, so for a step to
  // the right it spans x from 100 to 200 and y from 0 to 50.
  const Area current = area("a", QRectF(0, 0, 100, 50));
  const DocumentPage page(
      {.areas = List<Area>({current, area("touching", QRectF(200, 0, 100, 50)), area("below", QRectF(0, 50, 100, 50)),
                            area("near", QRectF(99.5, 10, 100, 50))})});
  EXPECT_FALSE(TransformCubit::getRelativeArea(current, page, 0, 0, false));
  // This one starts exactly at the wanted place, (0, 50), so it is found with the last argument
  // set.
  EXPECT_EQ(TransformCubit::getRelativeArea(current, page, 0, 1, true)->name(), "below");
  // Only touching the target's edge does not count; overlapping does.
  EXPECT_EQ(TransformCubit::getRelativeArea(current, page, 1, 0, false)->name(), "near");
  // With the last argument set an overlap is not enough, so the area at (99.5, 10) no longer
  // counts.
  EXPECT_FALSE(TransformCubit::getRelativeArea(current, page, 1, 0, true));
  EXPECT_FALSE(TransformCubit::getRelativeArea(current, page, -1, 0, false));
}

TEST_F(TransformCubitTest, NavigatingCreatesOneAreaAndEntersItAtItsNearEdge) {
  const Area current = area("a", QRectF(0, 0, 100, 50));
  constraints.page = DocumentPage({.areas = List<Area>({current})});
  std::vector<Area> created, entered;
  constraints.enterArea = [&](const Area& a) { entered.push_back(a); };
  AreaNavigation navigation;
  navigation.currentAreaName = "a";
  // Answers at once, but as a coroutine, so the calls below go through waitFor, which returns when
  // the navigation has finished.
  navigation.requestName = []() -> QCoro::Task<std::optional<QString>> { co_return QString("b"); };
  // Only records the area; the page in the constraints still holds nothing but "a".
  navigation.createArea = [&](const Area& a) { created.push_back(a); };
  QCoro::waitFor(camera.navigateToRelativeArea(navigation, 1, 0, constraints));
  ASSERT_EQ(created.size(), 1u);
  // One width to the right of the current area, and of the same size.
  EXPECT_EQ(created[0].position(), QPointF(100, 0));
  EXPECT_EQ(created[0].width(), 100);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].name(), "b");
  // The view (100 x 50) shows the new area's left edge.
  const auto bounds = camera.calculateViewportBounds(constraints, created[0]);
  EXPECT_EQ(camera.state().position.x(), bounds->left);

  // With creation off, a step towards an empty place must leave the list empty.
  navigation.create = false;
  created.clear();
  QCoro::waitFor(camera.navigateToRelativeArea(navigation, 0, 1, constraints));
  EXPECT_TRUE(created.empty());
}

TEST_F(TransformCubitTest, TheRailBesideTheCanvasTakesNothingOfTheView) {
  // A wide view with the rail on at the left: the view may reach the
  // document's left edge with its own, since no rail lies over it.
  const QuilletSettings settings =
      QuilletSettings().withNavigationRail(true).withNavigatorPosition(NavigatorPosition::left).withLimitViewportPositive(true);
  // Asserted first, so that the false below is known to come from applySettings and not from
  // settings that hide the rail anyway.
  ASSERT_TRUE(CameraConstraints::isNavigationRailVisible(settings, true, QSizeF(1280, 800)));
  constraints.viewSize = QSizeF(1280, 800);
  constraints.applySettings(settings, true);
  EXPECT_FALSE(constraints.navigationRailVisible);
  camera.teleport(QPointF(), 2.0);
  const auto bounds = camera.calculateViewportBounds(constraints, std::nullopt);
  ASSERT_TRUE(bounds);
  // The same zoom with the rail counted gave -36 in the limits test.
  EXPECT_DOUBLE_EQ(bounds->left, 0);
}

TEST_F(TransformCubitTest, FittingAnArea) {
  camera.teleportToArea(area("a", QRectF(100, 100, 200, 50)), QSizeF(300, 150), RenderResolution::normal);
  // The real view is 200 x 100: zoom 1, area centred.
  EXPECT_DOUBLE_EQ(camera.state().size, 1);
  // The area's centre is (200, 125); less half the real view, (100, 50), that is (100, 75).
  EXPECT_EQ(camera.state().position, QPointF(100, 75));
  // An area without width has no zoom that would fit it, so the camera just goes to its top-left
  // corner.
  camera.teleportToArea(area("flat", QRectF(7, 8, 0, 50)), QSizeF(300, 150), RenderResolution::normal);
  EXPECT_EQ(camera.state().position, QPointF(7, 8));
}

TEST(TransformCubit, ContentRectOfEmptyPagesIsTheOrigin) {
  EXPECT_EQ(TransformCubit::getContentRect({}, std::nullopt), QRectF());
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

TEST(TransformCubit, AGlideOutsideTheLimitsReturnsInside) {
  // Starts 400 beyond the left limit, which for this view and content is -100.
  TransformCubit camera(1, QPointF(-500, 0));
  CameraConstraints constraints;
  constraints.viewSize = QSizeF(100, 50);
  constraints.limitViewportMultiplier = 1.0;
  constraints.contentRect = [] { return QRectF(0, 0, 20, 10); };
  constraints.flags << "smoothNavigation";
  // No velocity, but out of bounds: a short settle back to the limit.
  camera.slideConstrained(QPointF(), std::nullopt, constraints);
  // The state holds the end of the glide at once; the friction beside it carries the duration.
  EXPECT_EQ(camera.state().position.x(), -100);
  ASSERT_TRUE(camera.state().friction);
  EXPECT_DOUBLE_EQ(camera.state().friction->duration, 0.18);
  // At the left limit, a fling further left (positive velocity) is dropped.
  camera.slideConstrained(QPointF(5000, 0), std::nullopt, constraints);
  EXPECT_EQ(camera.state().position.x(), -100);
}

}  // namespace
}  // namespace quillet
