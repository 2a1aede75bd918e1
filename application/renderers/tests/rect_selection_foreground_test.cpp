// The transform box: its handles, what a drag of them produces and the
// cursor over them.

#include <application/renderers/foregrounds/rect_selection_foreground.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillet {
namespace {

using Corner = SelectionTransformCorner;

// A box 100 × 50 at (0, 0), at zoom 1, dragged from a handle by an offset.
std::optional<TransformResult> dragged(RectSelectionForegroundManager& box, std::optional<Corner> corner, QPointF by,
                                       bool alt = false, bool shift = false) {
  // The order matters: the handle positions come from the selected box, and the transform is read
  // once the start, the modifiers and the pointer are in place. Selecting again also lets one
  // manager serve a second drag.
  box.select(QRectF(0, 0, 100, 50));
  // No corner means moving the whole box, so the drag starts at its centre.
  const QPointF start = corner ? selectionHandlePosition(corner, box.selectionBox()) : QPointF(50, 25);
  box.startTransformWithCorner(corner, start);
  box.updateModifiers(alt, shift);
  box.updateCurrentPosition(start + by);
  return box.getTransform();
}

TEST(RectSelectionForegroundTest, DragsOfTheHandlesScaleMoveAndRotate) {
  struct Case {
    const char* name;
    std::optional<Corner> corner;
    QPointF by;
    bool alt, shift, proportionalMode;
    TransformResult expected;
  };
  // The offset widens the box from 100 to 200, a factor of 2. With Alt both sides move, so the
  // width becomes 300, the factor 3, and the corner goes back by (300 - 100) / 2 = 100 and (150 -
  // 50) / 2 = 50. Dragging the left edge to 150 while the right one stays at 100 leaves a width of
  // -50, hence -0.5.
  const Case cases[] = {
      {"bottom right by the width", Corner::bottomRight, {100, 0}, false, false, false, {{0, 0}, 0, 2, 1}},
      {"proportional", Corner::bottomRight, {100, 0}, false, false, true, {{0, 0}, 0, 2, 2}},
      {"proportional about the centre", Corner::bottomRight, {100, 0}, true, false, true, {{-100, -50}, 0, 3, 3}},
      {"Shift frees the proportional mode", Corner::bottomRight, {100, 0}, false, true, true, {{0, 0}, 0, 2, 1}},
      {"top left past the opposite corner", Corner::topLeft, {150, 0}, false, false, false, {{150, 0}, 0, -0.5, 1}},
      {"a free move", std::nullopt, {30, 5}, false, false, false, {{30, 5}, 0, 1, 1}},
      // 45-degree steps: (30, 5) lies nearest the x axis.
      {"a locked move", std::nullopt, {30, 5}, false, false, true, {{30, 0}, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new manager for each case, since toggleTransformMode flips a state that would carry over
    // into the next one.
    RectSelectionForegroundManager box(true);
    if (c.proportionalMode) box.toggleTransformMode();
    const auto t = dragged(box, c.corner, c.by, c.alt, c.shift);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->position.x(), c.expected.position.x(), 1e-9);
    EXPECT_NEAR(t->position.y(), c.expected.position.y(), 1e-9);
    EXPECT_NEAR(t->scaleX, c.expected.scaleX, 1e-9);
    EXPECT_NEAR(t->scaleY, c.expected.scaleY, 1e-9);
    // A flipped box stays normalised.
    const QRectF r = box.getTransformedSelection();
    EXPECT_LE(r.left(), r.right());
  }

  // The rotate handle, swung to the right of the centre: a quarter turn.
  RectSelectionForegroundManager box(true);
  // Corner::center stands for the rotate handle above the box. Subtracting its position makes the
  // drag end at (175, 25), level with the centre (50, 25), so the pointer swings from straight up
  // to straight right.
  const auto t = dragged(box, Corner::center,
                         QPointF(50 + 125, 25) - selectionHandlePosition(Corner::center, QRectF(0, 0, 100, 50)));
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->rotation, 90, 1e-9);
  // No movement, no transform.
  EXPECT_FALSE(dragged(box, Corner::bottomRight, {0, 0}));
}

TEST(RectSelectionForegroundTest, HandlesAreFoundNearestFirstAndNeverOnAnEmptyBox) {
  RectSelectionForegroundManager box(true);
  box.select(QRectF(0, 0, 100, 50));
  EXPECT_EQ(box.getCornerHit({101, 51}, 1, 1), Corner::bottomRight);
  EXPECT_EQ(box.getCornerHit({50, -60}, 1, 1), Corner::center);
  // Inside the box but away from the handles: no corner is hit, yet the box as a whole can still
  // be transformed.
  EXPECT_EQ(box.getCornerHit({50, 25}, 1, 1), std::nullopt);
  EXPECT_TRUE(box.shouldTransform({50, 25}, 1, 1));
  // With hit areas this large every handle covers the pointer: the box acts
  // as a whole.
  EXPECT_EQ(box.getCornerHit({50, 25}, 1, 10), std::nullopt);

  RectSelectionForegroundManager area(false);
  area.select(QRectF(0, 0, 100, 50));
  // Built with false, the manager has no rotate handle where the box above found one.
  EXPECT_EQ(area.getCornerHit({50, -60}, 1, 1), std::nullopt);

  // A box without height is invalid, so even a pointer exactly on its edge finds no handle and
  // starts nothing.
  box.select(QRectF(0, 0, 100, 0));
  EXPECT_FALSE(box.isValid());
  EXPECT_EQ(box.getCornerHit({100, 0}, 1, 1), std::nullopt);
  EXPECT_FALSE(box.startTransform({50, 0}, 1, 1));
  EXPECT_FALSE(box.shouldTransform({50, 0}, 1, 1));
}

TEST(RectSelectionForegroundTest, TheResizeCursorTurnsWithCameraAndBox) {
  struct Case {
    Corner corner;
    double cameraRotation;
    Qt::CursorShape shape;
  };
  // The camera angle is in radians. With y pointing down, pi / 4 turns the right-hand side towards
  // the bottom right, the diagonal of SizeFDiagCursor.
  const Case cases[] = {
      {Corner::centerRight, 0, Qt::SizeHorCursor},
      {Corner::centerRight, std::numbers::pi / 4, Qt::SizeFDiagCursor},
      {Corner::topCenter, 0, Qt::SizeVerCursor},
      {Corner::topRight, 0, Qt::SizeBDiagCursor},
      {Corner::topRight, std::numbers::pi / 2, Qt::SizeFDiagCursor},
      {Corner::centerLeft, -std::numbers::pi / 4, Qt::SizeBDiagCursor},
  };
  for (const Case& c : cases) {
    RectSelectionForegroundManager box(true);
    box.select(QRectF(0, 0, 100, 50));
    // updateCursor takes no position, so the pointer is put on the handle first.
    box.updateCurrentPosition(selectionHandlePosition(c.corner, box.selectionBox(), 1.0));
    box.updateCursor(1, 1, c.cameraRotation);
    EXPECT_EQ(box.cursor(), c.shape) << int(c.corner) << " " << c.cameraRotation;
  }
}

TEST(RectSelectionForegroundTest, TheDragMatrixMapsPointsAsTheTransformDoes) {
  // A box turned by 30 degrees, scaled, moved and rotated: every point goes
  // where the box frame, the scale and the rotation about the new centre take it.
  const double a = std::numbers::pi / 6;
  const QRectF box(10, 20, 100, 50);
  const TransformResult t{{7, -3}, 40, 1.5, 0.5};
  const QTransform m = selectionTransformMatrix(t, box, a);
  const auto rotate = [](QPointF p, QPointF c, double r) {
    const QPointF d = p - c;
    return c + QPointF(d.x() * std::cos(r) - d.y() * std::sin(r), d.x() * std::sin(r) + d.y() * std::cos(r));
  };
  for (const QPointF p : {QPointF(0, 0), QPointF(50, 80), QPointF(-30, 12)}) {
    // The box angle a is in radians, t.rotation in degrees. The order of the steps counts: undo
    // the box's angle about the origin, scale in the box frame, turn about the scaled centre, then
    // put the box's angle back.
    QPointF expected = t.scalePoint(rotate(p, {}, -a), box);
    expected = rotate(expected, t.scalePoint(box.center(), box), t.rotation * std::numbers::pi / 180);
    expected = rotate(expected, {}, a);
    EXPECT_NEAR(m.map(p).x(), expected.x(), 1e-9);
    EXPECT_NEAR(m.map(p).y(), expected.y(), 1e-9);
  }
}

}  // namespace
}  // namespace quillet
