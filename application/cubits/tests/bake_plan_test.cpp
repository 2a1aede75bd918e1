/*
 * Runs planBake over a table of small departures from one matching pair: a viewport already baked
 * at 100 × 80 and a target that asks for exactly that. A row edits the viewport, the target or
 * both, and names the four BakePlan fields it expects. The pair is built anew for each row, so
 * rows depend neither on one another nor on their order. Nothing is painted; the image is there
 * for its presence and its size.
 */
#include <application/cubits/bake_plan.h>

#include <gtest/gtest.h>

#include <functional>

namespace quillet {
namespace {

// A viewport baked at zoom 1 over (0,0)–(100,80), 100 × 80 pixels.
CameraViewport baked() {
  CameraViewport::BakeValues values;
  values.image = std::make_shared<QImage>(100, 80, QImage::Format_ARGB32_Premultiplied);
  values.width = 100;
  values.height = 80;
  // Scale, position, pixel ratio and resolution are set neither here nor in same(), so both sides
  // rest on their defaults. A default changed on one side alone would break the "unchanged" row.
  return CameraViewport().bake(std::move(values));
}

// A bake asked for at exactly the geometry and look of baked().
BakeTarget same() {
  BakeTarget t;
  t.rect = QRectF(0, 0, 100, 80);
  t.logicalSize = QSizeF(100, 80);
  t.pixels = QSize(100, 80);
  return t;
}

using Action = BakePlan::Action;

// In the table viewChanged comes with both resets, but not the other way round: a missing image or
// a move inside the old one resets the layers while the view counts as unchanged.
TEST(BakePlan, ReusesWhatStillFitsAndResetsWhatDoesNot) {
  const struct {
    const char* name;
    std::function<void(CameraViewport&)> viewport;
    std::function<void(BakeTarget&)> target;
    Action action;
    bool viewChanged, reset, resetAllLayers;
  } cases[] = {
      // The same geometry: the unbaked renderers are drawn over the old image.
      {"unchanged", [](CameraViewport&) {}, [](BakeTarget&) {}, Action::bake, false, false, false},
      {"nothing unbaked", [](CameraViewport&) {}, [](BakeTarget& t) { t.hasUnbaked = false; }, Action::keep, false,
       false, false},
      {"no renderers", [](CameraViewport&) {}, [](BakeTarget& t) { t.hasRenderers = false; }, Action::paintLive,
       false, false, false},
      {"asked to reset", [](CameraViewport&) {}, [](BakeTarget& t) { t.reset = true; }, Action::bake, false, true,
       false},
      {"asked to reset every layer", [](CameraViewport&) {}, [](BakeTarget& t) { t.resetAllLayers = true; },
       Action::bake, false, false, true},
      {"reset with nothing unbaked still bakes", [](CameraViewport&) {},
       [](BakeTarget& t) {
         // Having nothing unbaked gives Action::keep on its own, as in the second row; a requested
         // reset has to win over it.
         t.reset = true;
         t.hasUnbaked = false;
       },
       Action::bake, false, true, false},
      // A camera moved inside the images: still covered, but the old image is
      // elsewhere, so the current layer is painted afresh.
      {"moved inside the images",
       [](CameraViewport&) {},
       [](BakeTarget& t) {
         // The rect spans x 10–60 and y 10–50, within the baked 100 × 80, so viewChanged stays
         // false.
         t.rect = QRectF(10, 10, 50, 40);
         t.logicalSize = QSizeF(50, 40);
         t.position = QPointF(10, 10);
         t.pixels = QSize(50, 40);
       },
       Action::bake, false, true, true},
      {"moved outside the images", [](CameraViewport&) {},
       [](BakeTarget& t) {
         // The rect now spans x 60–160 and passes the baked right edge at 100.
         t.rect.translate(60, 0);
         t.position = QPointF(60, 0);
       },
       Action::bake, true, true, true},
      {"zoomed", [](CameraViewport&) {}, [](BakeTarget& t) { t.scale = 2; }, Action::bake, true, true, true},
      {"other pixel ratio", [](CameraViewport&) {}, [](BakeTarget& t) { t.pixelRatio = 2; }, Action::bake, true,
       true, true},
      {"other resolution", [](CameraViewport&) {}, [](BakeTarget& t) { t.resolution = RenderResolution::high; },
       Action::bake, true, true, true},
      {"renderer states changed", [](CameraViewport&) {}, [](BakeTarget& t) { t.statesChanged = true; },
       Action::bake, true, true, true},
      {"a layer hidden", [](CameraViewport&) {}, [](BakeTarget& t) { t.invisibleLayers = {QStringLiteral("a")}; },
       Action::bake, true, true, true},
      // The same geometry, but the image is not there to draw over.
      {"image gone", [](CameraViewport& v) { v.image = nullptr; }, [](BakeTarget&) {}, Action::bake, false, true,
       true},
      {"image freed", [](CameraViewport& v) { v.image = std::make_shared<QImage>(); }, [](BakeTarget&) {},
       Action::bake, false, true, true},
      {"image of another size", [](CameraViewport&) {}, [](BakeTarget& t) { t.pixels = QSize(101, 80); },
       Action::bake, false, true, true},
      // Never baked: only an identical geometry keeps the incremental path.
      {"unbaked viewport, other place",
       [](CameraViewport& v) { v = v.unbake(); },
       [](BakeTarget& t) {
         // This is the place used in "moved inside the images", yet viewChanged is true here,
         // because an unbaked viewport has no images that could cover it.
         t.rect = QRectF(10, 10, 50, 40);
         t.position = QPointF(10, 10);
       },
       Action::bake, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CameraViewport viewport = baked();
    c.viewport(viewport);
    BakeTarget target = same();
    c.target(target);
    const BakePlan plan = planBake(viewport, target);
    EXPECT_EQ(plan.action, c.action);
    EXPECT_EQ(plan.viewChanged, c.viewChanged);
    EXPECT_EQ(plan.reset, c.reset);
    EXPECT_EQ(plan.resetAllLayers, c.resetAllLayers);
  }
}

}  // namespace
}  // namespace quillet
