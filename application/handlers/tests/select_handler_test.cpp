/*
 * Plays pointer gestures, clipboard calls and menu choices against SelectHandler and checks which
 * elements are selected, which events were sent and what the page then holds. SelectHost hands
 * each event to the fixture's real bloc and settles it, so the page and the renderers are up to
 * date when the call returns. Most tests select with drag() and then act on the selection. Calling
 * SetUp again restores the three strokes, but the host keeps its recorded events, menus and
 * counters, so looping tests clear those they check.
 */
#include <application/bloc/tests/bloc_test_support.h>
#include <application/handlers/polygon_handler.h>
#include <application/handlers/select_handler.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/renderers/visualizer/icon_font.h>
#include <quillet_api/models/element/pen_element.h>
#include <quillet_api/models/element/polygon_element.h>
#include <quillet_api/models/element/shape_element.h>
#include <record_kit/json/json_value.h>

#include <QFileInfo>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace quillet {
namespace {

using Corner = SelectionTransformCorner;

// The editor around the select tool: the real document bloc, the renderers
// its runtime derives, and a clipboard that may refuse data.
class SelectHost : public test_support::HandlerTestHost {
 public:
  explicit SelectHost(test_support::BlocFixture& fixture) : fixture_(fixture) {}
  DocumentLoadSuccessPtr state() const override { return fixture_.editing(); }
  // Records a copy before the event is moved into the bloc. Settling here makes the change visible
  // as soon as the handler's call returns, so a test may read the page straight after an
  // operation, as the cut test does.
  void addDocumentEvent(DocumentEvent event) override {
    events.push_back(event);
    fixture_.add(std::move(event));
    fixture_.settle();
  }
  std::vector<std::shared_ptr<RendererBase>> renderers() const override { return fixture_.runtime->list; }
  bool writeClipboard(const QString& mimeType, const QByteArray& data) override {
    if (!clipboardWorks) return false;
    clipboard[mimeType] = data;
    return true;
  }
  std::optional<QByteArray> readClipboard(const QString& mimeType) const override {
    const auto found = clipboard.find(mimeType);
    if (found == clipboard.end()) return std::nullopt;
    return found->second;
  }

  bool clipboardWorks = true;
  std::map<QString, QByteArray> clipboard;

 private:
  test_support::BlocFixture& fixture_;
};

// Five points at equal distances, index 0 at from and index 4 at to; the tests read these two to
// see where a stroke went. For "b", from (100, 200) to (150, 240), index 2 is (125, 220), the spot
// where the tap test aims.
PenElement stroke(QString id, QPointF from, QPointF to) {
  std::vector<PathPoint> points;
  for (int i = 0; i <= 4; ++i) {
    const QPointF p = from + (to - from) * (i / 4.0);
    points.push_back(PathPoint({.x = p.x(), .y = p.y(), .pressure = 0.5}));
  }
  return PenElement({.id = std::move(id), .points = List<PathPoint>(std::move(points))});
}

class SelectHandlerTest : public test_support::BlocFixture {
 protected:
  // Tests with a loop also call this by hand, to put the strokes back between cases. "a" and "b"
  // share the x range 100 to 150, so their common box runs from (100, 100) to (150, 240), with
  // "far" well outside it.
  void SetUp() override {
    test_support::ensureGuiApplication();
    open({{"Page", DocumentPage({.layers = {test_support::layerOf(
                                     "l", {PadElement(stroke("a", {100, 100}, {150, 100})),
                                           PadElement(stroke("b", {100, 200}, {150, 240})),
                                           PadElement(stroke("far", {600, 500}, {650, 520}))})}})}});
  }

  // A drag from one view point to another, with the modifiers at its end.
  void drag(SelectHandler& select, QPointF from, QPointF to, bool ctrl = false, bool shift = false, bool alt = false,
            int steps = 4) {
    // canChange sees the press before the gesture starts, and the direct gestures in the move
    // tests keep that order. The start carries no modifiers; the updates and the end do. In the
    // last update i / steps is 1, so the drag ends exactly on its target.
    select.canChange(PointerEvent{.localPosition = from}, host.context());
    ASSERT_TRUE(select.onScaleStart(ScaleStartDetails{.localFocalPoint = from}, host.context()));
    for (int i = 1; i <= steps; ++i)
      select.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = from + (to - from) * (double(i) / steps)},
                           host.context(shift, alt, ctrl));
    // context() takes shift, alt, ctrl, another order than this helper's own parameters. All are
    // bool, so the compiler would accept a swap.
    select.onScaleEnd(ScaleEndDetails{}, host.context(shift, alt, ctrl));
    settle();
  }

  QStringList selectedIds(const SelectHandler& select) const {
    QStringList ids;
    for (const auto& renderer : select.selectedRenderers()) ids.push_back(renderer->id());
    return ids;
  }

  // The reference points into the page as it is now, so tests call this again after a change. The
  // id must belong to a pen stroke. An unknown id throws, which fails the running test.
  const PenElement& element(const QString& id) const {
    for (const PadElement& e : page().layers()[0].content())
      if (e.id() == id) return *e.as<PenElement>();
    throw std::runtime_error("no element " + id.toStdString());
  }

  // Selects "a" and "b" and right-clicks inside their box.
  void openMenuOnBoth(SelectHandler& select) {
    drag(select, {90, 90}, {160, 250});
    // (125, 150) lies inside the common box but between the strokes, "a" at y 100 and "b" from y
    // 200 down, so the click keeps the selection. One recorded menu is expected, so the host's
    // list has to be empty before the call.
    select.onSecondaryTapUp(TapUpDetails{.localPosition = {125, 150}}, host.context());
    ASSERT_EQ(host.menus.size(), 1u);
  }

  SelectHost host{*this};
};

TEST_F(SelectHandlerTest, ARubberBandSelectsWhatItCoversAndControlAddsEachElementOnce) {
  SelectHandler select{SelectTool()};
  drag(select, {90, 90}, {160, 110});
  EXPECT_EQ(selectedIds(select), QStringList({"a"}));

  // Control keeps "a" and adds "b"; covering "a" again does not list it
  // twice. (The band starts clear of the box's handles.)
  drag(select, {60, 30}, {160, 250}, /*ctrl=*/true);
  EXPECT_EQ(selectedIds(select), QStringList({"a", "b"}));

  // Without Control a new band replaces the selection.
  drag(select, {590, 490}, {700, 600});
  EXPECT_EQ(selectedIds(select), QStringList({"far"}));
  EXPECT_TRUE(host.events.empty());
}

TEST_F(SelectHandlerTest, LassoAndRubberBandFollowTheRotatedCamera) {
  // The camera turned by 90 degrees: the view's x axis runs along the
  // document's y axis.
  host.transform = CameraTransform{}.withRotation(std::numbers::pi / 2);
  const auto view = [&](QPointF document) { return host.transform.globalToLocal(document); };

  // A band between the view images of two document corners covers what lies
  // between them on screen.
  SelectHandler band{SelectTool()};
  drag(band, view({90, 90}), view({160, 250}));
  EXPECT_EQ(selectedIds(band), QStringList({"a", "b"}));

  // The path runs round (90, 190) to (160, 250). "b" fits inside with 10 units to spare on each
  // side, and "a" at y 100 stays outside.
  SelectHandler lasso{SelectTool({.mode = SelectMode::lasso, .hitElementMode = HitElementMode::full})};
  const std::vector<QPointF> around = {{90, 190}, {160, 190}, {160, 250}, {90, 250}};
  lasso.onScaleStart(ScaleStartDetails{.localFocalPoint = view(around[0])}, host.context());
  for (const QPointF& p : around) lasso.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = view(p)}, host.context());
  lasso.onScaleEnd(ScaleEndDetails{}, host.context());
  EXPECT_EQ(selectedIds(lasso), QStringList({"b"}));
  // The box stays upright on screen.
  EXPECT_DOUBLE_EQ(lasso.transformManager().boxRotation(), -host.transform.rotation);
}

TEST_F(SelectHandlerTest, AMoveDragIsPreviewedAndCommittedAsOneUndoStep) {
  SelectHandler select{SelectTool()};
  drag(select, {90, 90}, {160, 250});
  ASSERT_EQ(selectedIds(select), QStringList({"a", "b"}));
  const std::size_t undos = bloc->undoCount();

  // Half way through the drag nothing has reached the document.
  const QPointF start(125, 170);
  // The press is at the centre of the common box, away from its handles, so the drag moves the
  // selection instead of scaling it. Ten updates lead to a total offset of (30, 40).
  select.canChange(PointerEvent{.localPosition = start}, host.context());
  ASSERT_TRUE(select.onScaleStart(ScaleStartDetails{.localFocalPoint = start}, host.context()));
  for (int i = 1; i <= 10; ++i)
    select.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = start + QPointF(3 * i, 4 * i)}, host.context());
  settle();
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(element("a").points()[0].toPoint(), QPointF(100, 100));
  // The stored strokes are hidden during the drag and the handler draws moved ones in their place.
  // The first of these starts at (100, 100) + (30, 40) = (130, 140), though the page still has it
  // at (100, 100).
  EXPECT_EQ(select.rendererStates().value("a"), RendererState::hidden);
  const Renderers preview = select.createForegrounds(host, page(), std::nullopt);
  ASSERT_GE(preview.size(), 3u);
  EXPECT_EQ(preview[0]->rect()->topLeft(), QPointF(130, 140));
  EXPECT_EQ(select.cursor(), std::nullopt);

  select.onScaleEnd(ScaleEndDetails{}, host.context());
  settle();
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_TRUE(host.events[0].as<ElementsChanged>());
  EXPECT_EQ(bloc->undoCount(), undos + 1);
  // Both strokes moved by (30, 40), so the end of "b" goes from (150, 240) to (180, 280). The
  // hidden states must be gone by now, or the moved strokes would stay invisible.
  EXPECT_EQ(element("a").points()[0].toPoint(), QPointF(130, 140));
  EXPECT_EQ(element("b").points()[4].toPoint(), QPointF(180, 280));
  EXPECT_TRUE(select.rendererStates().isEmpty());
  // The selection follows the moved elements.
  EXPECT_EQ(selectedIds(select), QStringList({"a", "b"}));

  bloc->sendUndo();
  settle();
  EXPECT_EQ(element("a").points()[0].toPoint(), QPointF(100, 100));
}

TEST_F(SelectHandlerTest, AManyElementSelectionIsDraggedAsOnePictureAndStillSentAsOneChange) {
  std::vector<PadElement> many;
  // Ten rows of 30 short strokes. Number 299 is in column 29 of row 9, so it starts at (290, 90),
  // and the drag by 20 brings it to (310, 90).
  for (int i = 0; i < 300; ++i)
    many.push_back(
        stroke(QString::number(i), QPointF(10 * (i % 30), 10 * (i / 30)), QPointF(10 * (i % 30) + 5, 10 * (i / 30))));
  open({{"Page", DocumentPage({.layers = {test_support::layerOf("l", List<PadElement>(many))}})}});
  SelectHandler select{SelectTool()};
  select.selectAll(host);
  ASSERT_EQ(select.selectedRenderers().size(), 300u);
  const QPointF start = select.transformManager().selectionBox().center();
  select.canChange(PointerEvent{.localPosition = start}, host.context());
  ASSERT_TRUE(select.onScaleStart(ScaleStartDetails{.localFocalPoint = start}, host.context()));
  select.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = start + QPointF(20, 0)}, host.context());
  const Renderers preview = select.createForegrounds(host, page(), std::nullopt);
  ASSERT_EQ(preview.size(), 2u);  // the picture and the box
  EXPECT_TRUE(std::dynamic_pointer_cast<SelectionPictureRenderer>(preview[0]));
  select.onScaleEnd(ScaleEndDetails{}, host.context());
  settle();
  ASSERT_EQ(host.events.size(), 1u);
  // The single picture belongs to the preview; the event still carries all 300 elements.
  EXPECT_EQ(host.events[0].as<ElementsChanged>()->elements().size(), 300u);
  EXPECT_EQ(element("299").points()[0].toPoint(), QPointF(310, 90));
}

TEST_F(SelectHandlerTest, HandlesScaleAndRotateTheSelection) {
  struct Case {
    const char* name;
    Corner corner;
    // Where the handle goes, as an offset from its place.
    QPointF by;
    // Where the first and last points of "b" end up.
    QPointF first, last;
  };
  // "b" runs from (100, 200) to (150, 240); alone its box is 50 × 40.
  const Case cases[] = {
      {"bottom right doubles", Corner::bottomRight, {50, 40}, {100, 200}, {200, 280}},
      {"right edge stretches", Corner::centerRight, {50, 0}, {100, 200}, {200, 240}},
      {"left edge past the right flips", Corner::centerLeft, {100, 0}, {200, 200}, {150, 240}},
  };
  // The side or corner opposite the handle stays fixed. Moving the bottom right by (50, 40) makes
  // 50 × 40 into 100 × 80, so the end of "b" goes to (200, 280). Moving the left edge from 100 to
  // 200 carries it past the right edge at 150: the width goes from 50 to -50, a factor of -1,
  // which puts the start at 200 and leaves the end at 150.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    host.events.clear();
    SelectHandler select{SelectTool()};
    drag(select, {90, 190}, {160, 250});
    ASSERT_EQ(selectedIds(select), QStringList({"b"}));
    // Asking for the handle's position makes the drag start on it whatever distance it keeps from
    // the box. The 1.0 is the zoom, which these tests leave unchanged.
    const QPointF handle = selectionHandlePosition(c.corner, select.transformManager().selectionBox(), 1.0);
    drag(select, handle, handle + c.by);
    ASSERT_EQ(host.events.size(), 1u);
    const PenElement& b = element("b");
    EXPECT_NEAR(b.points()[0].x(), c.first.x(), 1e-6);
    EXPECT_NEAR(b.points()[0].y(), c.first.y(), 1e-6);
    EXPECT_NEAR(b.points()[4].x(), c.last.x(), 1e-6);
    EXPECT_NEAR(b.points()[4].y(), c.last.y(), 1e-6);
  }

  // The rotate handle swung a quarter turn about the box's centre.
  SetUp();
  host.events.clear();
  SelectHandler select{SelectTool()};
  drag(select, {90, 90}, {160, 110});
  const QRectF box = select.transformManager().selectionBox();
  const QPointF pivot = box.center();
  const QPointF handle = selectionHandlePosition(Corner::center, box, 1.0);
  // Corner::center stands for the rotate handle, which sits above the box. As y grows downward,
  // the pivot's y less the handle's gives the radius. Going from straight above the pivot to the
  // same distance on its right is a quarter turn clockwise, +90 degrees.
  const double radius = pivot.y() - handle.y();
  drag(select, handle, pivot + QPointF(radius, 0));
  ASSERT_EQ(host.events.size(), 1u);
  const PenElement& a = element("a");
  EXPECT_NEAR(std::fmod(a.rotation(), 360.0), 90, 1e-6);
  // A renderer built anew from the stored element shows what was really saved. A turn about the
  // box's centre must leave that centre in place.
  const auto turned = RendererBase::fromInstance(PadElement(a));
  EXPECT_NEAR(turned->rect()->center().x(), pivot.x(), 1e-6);
  EXPECT_NEAR(turned->rect()->center().y(), pivot.y(), 1e-6);
}

TEST_F(SelectHandlerTest, CutWritesTheClipboardBeforeRemovingAndPasteBringsTheElementsBack) {
  SelectHandler select{SelectTool()};
  drag(select, {90, 90}, {160, 250});
  // Read before the cut, which empties the selection. The clipboard holds positions relative to
  // this corner, so the checks below need it.
  const QPointF origin = select.getSelectionRect()->topLeft();

  // A clipboard that refuses the data leaves the elements where they are.
  host.clipboardWorks = false;
  // This is why the clipboard is written first: were the elements removed before a write that
  // failed, they would be gone from the page and the clipboard alike.
  EXPECT_FALSE(select.copySelection(host, /*cut=*/true));
  EXPECT_EQ(page().layers()[0].content().size(), 3u);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(selectedIds(select), QStringList({"a", "b"}));

  host.clipboardWorks = true;
  ASSERT_TRUE(select.copySelection(host, true));
  EXPECT_EQ(page().layers()[0].content().size(), 1u);
  EXPECT_TRUE(select.selectedRenderers().empty());
  const JsonValue copied = JsonValue::parse(host.clipboard.at(selectionClipboardMimeType()).toStdString());
  const JsonArray content = copied.toObject().find("content")->toArray();
  ASSERT_EQ(content.size(), 2u);
  // Relative to the selection's top-left corner.
  const PenElement first = *PadElement::fromJsonText(content[0].toJsonText()).as<PenElement>();
  EXPECT_EQ(first.points()[0].toPoint(), QPointF(100, 100) - origin);

  // The paste point takes the place of the old top-left corner. With that corner at (100, 100),
  // the copy of "a" starts at (400, 300) and the copy of "b" ends at (450, 440).
  ASSERT_TRUE(select.paste(host, {400, 300}));
  settle();
  const auto& now = page().layers()[0].content();
  ASSERT_EQ(now.size(), 3u);
  // "far" stays at index 0 and the copies follow it. The copy of "a" has an id of its own, not the
  // one it was cut with.
  EXPECT_NE(now[1].id(), QString("a"));
  EXPECT_EQ(now[1].as<PenElement>()->points()[0].toPoint(), QPointF(400, 300) + QPointF(100, 100) - origin);
  EXPECT_EQ(now[2].as<PenElement>()->points()[4].toPoint(), QPointF(400, 300) + QPointF(150, 240) - origin);
  // The pasted elements are the selection.
  EXPECT_EQ(select.selectedRenderers().size(), 2u);
  EXPECT_EQ(selectedIds(select), QStringList({*now[1].id(), *now[2].id()}));
}

TEST_F(SelectHandlerTest, NothingIsCutWithoutASelection) {
  SelectHandler select{SelectTool()};
  EXPECT_FALSE(select.copySelection(host, true));
  EXPECT_TRUE(host.clipboard.empty());
  EXPECT_TRUE(host.events.empty());
}

TEST_F(SelectHandlerTest, SelectionOperationsEachSendOneChange) {
  struct Case {
    const char* name;
    std::function<void(SelectHandler&)> run;
    std::function<void()> check;
  };
  // Each case starts with "a" and "b" selected and has to send one event, which makes one undo
  // step. Later elements of a layer lie in front, so bringing the two to the front leaves "far" at
  // index 0.
  const Case cases[] = {
      {"delete", [&](SelectHandler& s) { s.deleteSelection(host); },
       [&] { EXPECT_EQ(page().layers()[0].content().size(), 1u); }},
      {"flip horizontally about the selection", [&](SelectHandler& s) { s.flipSelection(host, Qt::Horizontal); },
       [&] {
         // The selection spans x 100 to 150 as "a" does: its ends swap.
         EXPECT_NEAR(element("a").points()[0].x(), 150, 1e-6);
         // The mirror line is x 125, the middle of the box, so x becomes 250 - x: 100 goes to 150
         // and 150 to 100, for "b" as for "a".
         EXPECT_NEAR(element("a").points()[4].x(), 100, 1e-6);
         EXPECT_NEAR(element("b").points()[4].x(), 100, 1e-6);
       }},
      {"bring to front", [&](SelectHandler& s) { s.arrangeSelection(host, Arrangement::front); },
       [&] { EXPECT_EQ(page().layers()[0].content()[0].id(), QString("far")); }},
      {"duplicate, placed by a tap",
       [&](SelectHandler& s) {
         // This call sends nothing yet and leaves the originals visible, as the empty states show.
         // The one event comes from the tap that places the copies.
         s.duplicateSelection(host);
         EXPECT_TRUE(s.rendererStates().isEmpty());
         s.onTapUp(TapUpDetails{.localPosition = QPointF(300, 400)}, host.context());
         settle();
         EXPECT_TRUE(s.selectedRenderers().empty());
       },
       [&] {
         EXPECT_EQ(page().layers()[0].content().size(), 5u);
         EXPECT_EQ(element("a").points()[0].toPoint(), QPointF(100, 100));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    host.events.clear();
    SelectHandler select{SelectTool()};
    drag(select, {90, 90}, {160, 250});
    ASSERT_EQ(selectedIds(select), QStringList({"a", "b"}));
    const std::size_t undos = bloc->undoCount();
    c.run(select);
    settle();
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_EQ(bloc->undoCount(), undos + 1);
    c.check();
  }
}

TEST_F(SelectHandlerTest, TapsSelectToggleAndSwitchTheScaleMode) {
  host.quilletSettings = host.quilletSettings.withSelectSensitivity(5);
  SelectHandler select{SelectTool()};
  const auto tap = [&](QPointF at, bool ctrl = false) {
    select.onTapUp(TapUpDetails{.localPosition = at}, host.context(false, false, ctrl));
  };
  tap({125, 100});
  EXPECT_EQ(selectedIds(select), QStringList({"a"}));
  // Another element replaces it; with Control it is added.
  tap({125, 220});
  EXPECT_EQ(selectedIds(select), QStringList({"b"}));
  tap({625, 510}, true);
  EXPECT_EQ(selectedIds(select), QStringList({"b", "far"}));
  // Empty canvas with Control keeps the selection; without it clears it.
  tap({400, 50}, true);
  EXPECT_EQ(selectedIds(select), QStringList({"b", "far"}));

  // A tap inside the box switches free and proportional scaling.
  select.selectAll(host);
  EXPECT_EQ(select.transformManager().scaleMode(), SelectionScaleMode::scale);
  // With all three selected the box spans (100, 100) to (650, 520). (300, 300) is inside it and
  // away from the strokes, so the tap changes the scale mode and not the selection. (900, 50)
  // further down is outside and clears it.
  tap({300, 300});
  EXPECT_EQ(select.transformManager().scaleMode(), SelectionScaleMode::scaleProp);
  EXPECT_EQ(selectedIds(select), QStringList({"a", "b", "far"}));

  tap({900, 50});
  EXPECT_TRUE(select.selectedRenderers().empty());
}

TEST_F(SelectHandlerTest, TheCursorShowsTheHandleUnderThePointer) {
  SelectHandler select{SelectTool()};
  drag(select, {90, 190}, {160, 250});
  const QRectF box = select.transformManager().selectionBox();
  struct Case {
    // No value stands for the centre of the box, away from the handles, where a drag would move
    // the selection.
    std::optional<Corner> corner;
    Qt::CursorShape shape;
  };
  const Case cases[] = {
      {Corner::centerRight, Qt::SizeHorCursor},   {Corner::bottomCenter, Qt::SizeVerCursor},
      {Corner::bottomRight, Qt::SizeFDiagCursor}, {Corner::topRight, Qt::SizeBDiagCursor},
      {Corner::center, Qt::OpenHandCursor},       {std::nullopt, Qt::SizeAllCursor},
  };
  for (const Case& c : cases) {
    const QPointF at = c.corner ? selectionHandlePosition(c.corner, box, 1.0) : box.center();
    select.onPointerHover(PointerEvent{.localPosition = at}, host.context());
    EXPECT_EQ(host.cursor, c.shape) << (c.corner ? int(*c.corner) : -1);
  }
  // Away from the box and its handles the cursor is taken back, which leaves the host with none.
  select.onPointerHover(PointerEvent{.localPosition = {700, 50}}, host.context());
  EXPECT_EQ(host.cursor, std::nullopt);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// The menu as the user reads it: items by label, a group as "Label: a|b".
QStringList labelsOf(const ContextMenuEntries& entries) {
  QStringList labels;
  for (const CanvasMenuEntry& entry : entries) {
    if (const auto* item = std::get_if<ContextMenuItem>(&entry)) {
      labels.push_back(item->label);
      continue;
    }
    // Whatever is not an item has to be a group here: std::get throws on another kind, so a new
    // kind of entry would fail the test instead of being left out of the list.
    const auto& group = std::get<ContextMenuGroup>(entry);
    QStringList inner;
    for (const ContextMenuItem& item : group.items) inner.push_back(item.label);
    labels.push_back(group.label + ": " + inner.join('|'));
  }
  return labels;
}

// Chooses an entry by its label, in a group when given.
void choose(const ContextMenuEntries& entries, const QString& label, const QString& group = {}) {
  for (const CanvasMenuEntry& entry : entries) {
    const auto* item = std::get_if<ContextMenuItem>(&entry);
    // Runs the first match and returns. Without a group name this looks at top-level items alone,
    // so "Send to back" is found when "Arrange" is given with it. Leaving the loop means there was
    // no such entry, which counts as a failure.
    if (group.isEmpty() && item && item->label == label) return item->action();
    const auto* g = std::get_if<ContextMenuGroup>(&entry);
    if (!group.isEmpty() && g && g->label == group)
      for (const ContextMenuItem& inner : g->items)
        if (inner.label == label) return inner.action();
  }
  ADD_FAILURE() << "no entry " << label.toStdString();
}

TEST_F(SelectHandlerTest, TheContextMenuOffersPasteAloneOrTheSelectionsEntries) {
  const QStringList selectionEntries = {"Cut",
                                        "Copy",
                                        "Duplicate",
                                        "Delete",
                                        "Arrange: Bring forward|Send backward|Bring to front|Send to back",
                                        "Operations: Flip horizontal|Flip vertical",
                                        "Properties",
                                        "Change collection",
                                        "Move to layer",
                                        "Add to pack",
                                        "Export: SVG|Image|PDF"};
  struct Case {
    const char* name;
    std::function<void(SelectHandler&)> open;
    QStringList selected;
    QStringList entries;
  };
  const Case cases[] = {
      {"right click on empty canvas",
       [&](SelectHandler& s) {
         s.onSecondaryTapUp(TapUpDetails{.localPosition = {400, 50}}, host.context());
       },
       {},
       {"Paste"}},
      {"right click on a stroke selects it alone",
       [&](SelectHandler& s) {
         // The right click hits the middle of "far", outside the box of the two selected strokes,
         // so it replaces them. The long press further down uses the same spot and adds to them
         // instead.
         drag(s, {90, 90}, {160, 250});
         s.onSecondaryTapUp(TapUpDetails{.localPosition = {625, 510}}, host.context());
       },
       {"far"},
       selectionEntries},
      {"right click inside the box keeps the selection",
       [&](SelectHandler& s) {
         drag(s, {90, 90}, {160, 250});
         s.onSecondaryTapUp(TapUpDetails{.localPosition = {125, 150}}, host.context());
       },
       {"a", "b"},
       selectionEntries},
      {"long press adds to the selection",
       [&](SelectHandler& s) {
         drag(s, {90, 90}, {160, 250});
         s.onLongPressEnd(LongPressDetails{.localPosition = {625, 510}}, host.context());
       },
       {"a", "b", "far"},
       selectionEntries},
      {"the context-menu key opens at the selection's centre",
       [&](SelectHandler& s) {
         drag(s, {90, 90}, {160, 250});
         // The pointer is passed in at (700, 50), yet the menu has to open at the selection, whose
         // box lies between x 100 and 150.
         s.onContextMenu({700, 50}, host.context());
       },
       {"a", "b"},
       selectionEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The menus are cleared but the strokes are not set up again, since opening a menu changes no
    // element. The last case's menu stays in the host for the checks after the loop.
    host.menus.clear();
    SelectHandler select{SelectTool()};
    c.open(select);
    ASSERT_EQ(host.menus.size(), 1u);
    EXPECT_EQ(selectedIds(select), c.selected);
    EXPECT_EQ(labelsOf(host.menus[0].entries), c.entries);
  }
  // The key's menu opens where the selection is, not at the far pointer.
  EXPECT_LT(host.menus[0].at.x(), 200);

  // Every entry has a glyph of the icon font, so all share its column.
  test_support::ensureGuiApplication();
  // The font check comes last, so the menu checks above have already run where the font file is
  // absent and the test is reported as skipped.
  if (!QFileInfo::exists(iconFontPath())) GTEST_SKIP() << "no icon font";
  const QRawFont font(iconFontPath(), 24);
  for (const CanvasMenuEntry& entry : host.menus[0].entries) {
    const auto* item = std::get_if<ContextMenuItem>(&entry);
    const auto* group = std::get_if<ContextMenuGroup>(&entry);
    const QString label = item ? item->label : group->label;
    EXPECT_TRUE(font.supportsCharacter(item ? item->icon : group->icon)) << label.toStdString() << " " << std::hex << unsigned(item ? item->icon : group->icon);
  }
}

TEST_F(SelectHandlerTest, ContextMenuEntriesActOnTheSelection) {
  struct Case {
    const char* name;
    QString label, group;
    std::function<void(SelectHandler&)> check;
  };
  const Case cases[] = {
      {"flip mirrors both about the selection's centre in one change", "Flip horizontal", "Operations",
       [&](SelectHandler&) {
         ASSERT_EQ(host.events.size(), 1u);
         EXPECT_TRUE(host.events[0].as<ElementsChanged>());
         EXPECT_NEAR(element("a").points()[0].x(), 150, 1e-6);
         EXPECT_NEAR(element("b").points()[0].x(), 150, 1e-6);
         EXPECT_NEAR(element("b").points()[4].x(), 100, 1e-6);
       }},
      {"delete removes both, bakes and empties the selection",
       "Delete",
       {},
       [&](SelectHandler& s) {
         ASSERT_EQ(host.eventsOf<ElementsRemoved>().size(), 1u);
         EXPECT_EQ(host.events.size(), 1u);
         EXPECT_EQ(page().layers()[0].content().size(), 1u);
         EXPECT_EQ(host.bakes, 1);
         EXPECT_TRUE(s.selectedRenderers().empty());
       }},
      {"move to layer offers both and ends the selection",
       "Move to layer",
       {},
       [&](SelectHandler& s) {
         ASSERT_EQ(host.movedToLayer.size(), 1u);
         EXPECT_EQ(host.movedToLayer[0], (QStringList{"a", "b"}));
         EXPECT_TRUE(s.selectedRenderers().empty());
       }},
      {"add to pack takes both over their rectangle and keeps the selection",
       "Add to pack",
       {},
       [&](SelectHandler& s) {
         // Both elements are handed over together with the selection's rectangle. Comparing with
         // getSelectionRect() works after the fact because this entry, unlike moving to a layer,
         // leaves the selection alone.
         ASSERT_EQ(host.addedToPack.size(), 1u);
         EXPECT_EQ(host.addedToPack[0].first.size(), 2u);
         EXPECT_EQ(host.addedToPack[0].second, *s.getSelectionRect());
         EXPECT_EQ(s.selectedRenderers().size(), 2u);
       }},
      {"send to back arranges in one event", "Send to back", "Arrange",
       [&](SelectHandler&) {
         ASSERT_EQ(host.eventsOf<ElementsArranged>().size(), 1u);
         EXPECT_EQ(host.events.size(), 1u);
       }},
      {"duplicate keeps the originals and places copies at the next tap",
       "Duplicate",
       {},
       [&](SelectHandler& s) {
         EXPECT_TRUE(host.events.empty());
         EXPECT_TRUE(s.isDuplicating());
         EXPECT_EQ(element("b").points()[4].toPoint(), QPointF(150, 240));
         s.onTapUp(TapUpDetails{.localPosition = QPointF(325, 450)}, host.context());
         settle();
         // The copies land away from the originals and keep their places to each other.
         const auto layer = page().layers()[0].content();
         ASSERT_EQ(layer.size(), 5u);
         const QPointF copyA = layer[3].as<PenElement>()->points()[0].toPoint();
         EXPECT_NE(copyA, QPointF(100, 100));
         // From the start of the copied "a" to the end of the copied "b" is the original distance,
         // (150, 240) - (100, 100) = (50, 140). Checking that leaves open where exactly the tap
         // puts the pair.
         EXPECT_EQ(layer[4].as<PenElement>()->points()[4].toPoint() - copyA, QPointF(50, 140));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    host.menus.clear();
    host.bakes = 0;
    SelectHandler select{SelectTool()};
    // Menu entries act while the handler they were made for is the active one, as the next test
    // shows, so it is made active before the menu opens.
    host.active = &select;
    openMenuOnBoth(select);
    host.events.clear();
    choose(host.menus[0].entries, c.label, c.group);
    settle();
    c.check(select);
  }
}

TEST_F(SelectHandlerTest, AContextMenuEntryDoesNothingOnceAnotherHandlerIsActive) {
  SelectHandler select{SelectTool()};
  host.active = &select;
  openMenuOnBoth(select);
  host.events.clear();
  // The change comes between opening the menu and choosing from it. The entry still holds its
  // action, so whether the handler is active has to be asked when the entry runs, not when the
  // menu is built.
  host.active = nullptr;
  choose(host.menus[0].entries, "Delete");
  settle();
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(page().layers()[0].content().size(), 3u);
}

TEST_F(SelectHandlerTest, ALonePolygonsEditEntryOpensItInThePolygonTool) {
  const PolygonProperty property({.strokeWidth = 6, .paint = SolidElementPaint({.color = SRGBColor(0xFF3060C0)})});
  const PolygonElement polygon({.id = "poly",
                                .points = List<PolygonPoint>({PolygonPoint(400, 100, std::nullopt, std::nullopt),
                                                              PolygonPoint(500, 100, std::nullopt, std::nullopt),
                                                              PolygonPoint(450, 180, std::nullopt, std::nullopt)}),
                                .property = property});
  open({{"Page", DocumentPage({.layers = {test_support::layerOf(
                                   "l", {PadElement(stroke("a", {100, 100}, {150, 100})), PadElement(polygon)})}})}});
  SelectHandler select{SelectTool()};
  host.active = &select;
  // With the stroke beside it the polygon offers nothing of its own.
  drag(select, {90, 90}, {520, 200});
  // (450, 120) is inside the triangle and also inside the common box, so the click keeps both
  // elements selected.
  select.onSecondaryTapUp(TapUpDetails{.localPosition = {450, 120}}, host.context());
  ASSERT_EQ(host.menus.size(), 1u);
  EXPECT_FALSE(labelsOf(host.menus[0].entries).contains("Edit"));

  // A right click on empty canvas drops the selection.
  select.onSecondaryTapUp(TapUpDetails{.localPosition = {700, 500}}, host.context());
  host.menus.clear();
  drag(select, {380, 90}, {520, 200});
  ASSERT_EQ(selectedIds(select), QStringList({"poly"}));
  select.onSecondaryTapUp(TapUpDetails{.localPosition = {450, 120}}, host.context());
  ASSERT_EQ(host.menus.size(), 1u);
  const QStringList labels = labelsOf(host.menus[0].entries);
  ASSERT_TRUE(labels.contains("Edit"));
  EXPECT_EQ(labels.indexOf("Edit") + 1, labels.indexOf("Properties")) << labels.join(", ").toStdString();

  choose(host.menus[0].entries, "Edit");
  // Edit hands the polygon over: the selection ends, and the host gets a temporary polygon tool
  // that carries the polygon's own property.
  EXPECT_TRUE(select.selectedRenderers().empty());
  ASSERT_EQ(host.temporary.size(), 1u);
  EXPECT_EQ(host.temporary[0].second, TemporaryState::allowClick);
  const PolygonTool* tool = host.temporary[0].first.as<PolygonTool>();
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->property(), property);

  // Once installed, the polygon tool holds the element for editing and
  // hides its stored copy.
  const std::unique_ptr<Handler> installed = Handler::fromTool(host.temporary[0].first);
  ASSERT_TRUE(host.temporaryInstalled[0]);
  const int refreshes = host.refreshes;
  // The host recorded the callback without running it, so the test builds the handler from the
  // tool and makes the call itself. The refresh count was read just before, so its growth belongs
  // to this call.
  host.temporaryInstalled[0](*installed);
  const auto& editor = dynamic_cast<const PolygonHandler&>(*installed);
  ASSERT_TRUE(editor.element());
  EXPECT_EQ(editor.editedId(), "poly");
  EXPECT_EQ(editor.element()->points(), polygon.points());
  EXPECT_TRUE(installed->rendererStates().contains("poly"));
  EXPECT_GT(host.refreshes, refreshes);
}

}  // namespace
}  // namespace quillet
