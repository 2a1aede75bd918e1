/*
 * Sends element and description events to a bloc and checks that the page, the runtime's
 * renderers, the recorded changes and the undo history agree afterwards. The first fixture opens a
 * page with a, b and c on layer "l" and d on layer "m", plus a second page with p, q and r.
 * Renderers are listed through the layers from bottom to top, so index 3 is d; many checks rely on
 * these positions. The second fixture starts with empty layers and follows image bytes into the
 * document and out of it again.
 */
#include "bloc_test_support.h"

#include <async_state/tests/task_probe.h>

#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/helpers/element_assets.h>
#include <quillet_api/models/element/shape_element.h>
#include <quillet_api/models/element/sourced_element.h>

#include <limits>

namespace quillet {
namespace {

using test_support::idsOf;
using test_support::layerOf;
using test_support::stroke;
using test_support::TaskProbe;
using Ids = std::vector<QStringList>;

// The length counts the eight signature bytes and the six of " first". The texts of the two images
// differ, so they are stored under different names.
const QByteArray pastedPng("\x89PNG\r\n\x1a\n first", 14);
const QByteArray otherPng("\x89PNG\r\n\x1a\n second", 15);

PadElement image(QString id, QString source) {
  return ImageElement({.id = std::move(id), .source = std::move(source), .width = 10, .height = 10});
}

// The path follows from the bytes and the fixed extension, so equal images share one path, and a
// test can tell where an import must land.
QString storedPath(const QByteArray& bytes) { return "QLET/images/" + getAssetFileName(bytes, "png"); }

class ElementEventsTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    // The current layer is the last one, "m", so an event that names no layer works there.
    open({{"Page", DocumentPage({.layers = {layerOf("l", {stroke("a"), stroke("b", 20), stroke("c", 40)}),
                                            layerOf("m", {stroke("d", 60)})}})},
          {"Other", DocumentPage({.layers = {layerOf("x", {stroke("p"), stroke("q", 2), stroke("r", 100)})}})}});
  }
  // Reads the page from the document's data and not from the state's current page. The stem must
  // exist, since the result is used unchecked.
  DocumentPage storedPage(const QString& stem) const { return *editing()->data().getPage(stem); }
  std::size_t changesSeen() const { return runtime->changes.size(); }
};

TEST_F(ElementEventsTest, CreatedElementsGetIdsAndRenderersOnTheTargetLayer) {
  runtime->refreshOnCreate = true;
  // The second element has no id, so the creation has to give it one; "e" keeps its own.
  add(ElementsCreated({.elements = Elements{stroke("e"), PenElement(PenElement::Fields{})}}));
  const auto& content = page().layers()[1].content();  // the current layer is the last one
  ASSERT_EQ(content.size(), 3u);
  EXPECT_EQ(content[1].id(), "e");
  ASSERT_TRUE(content[2].id());
  EXPECT_FALSE(content[2].id()->isEmpty());
  const auto& made = runtime->derived.back();
  // The renderers come in the order of the event's elements, and the made-up id is the same on the
  // page and in its renderer.
  EXPECT_EQ(idsOf(made.added), (QStringList{"e", *content[2].id()}));
  EXPECT_EQ(made.added[0]->layer(), "m");
  EXPECT_EQ(runtime->toolRefreshes, 1);
  EXPECT_TRUE(runtime->unsaved);

  // A layer id the page does not hold makes a new layer on top, with that id and an empty name.
  add(ElementsCreated({.elements = Elements{stroke("f")}, .layer = "new"}));
  ASSERT_EQ(page().layers().size(), 3u);
  EXPECT_EQ(page().layers()[2].id(), "new");
  EXPECT_EQ(page().layers()[2].name(), "");
  EXPECT_EQ(idsOf(page()).back(), QStringList{"f"});
}

TEST_F(ElementEventsTest, EmptyOrUnchangedEditsLeaveNoTrace) {
  // Compared as a pointer at the end: an equal copy would already mean that an edit had made a new
  // state.
  const DocumentStatePtr before = bloc->state();
  add(ElementsCreated({.elements = Elements{}}));
  add(ElementsChanged({.elements = Replacements{}}));
  // Replacing b by an equal b must count as no change, or it would add an undo step that does
  // nothing.
  add(ElementsChanged({.elements = Replacements{{"b", {page().layers()[0].content()[1]}}}}));  // b by itself
  add(ElementsChanged({.elements = Replacements{{"nobody", {}}}}));
  add(ElementsRemoved({.elements = Names{}}));
  add(ElementsRemoved({.elements = Names{"nobody"}}));
  add(ElementsArranged({.arrangement = Arrangement::front, .elements = Names{"c"}}));  // already on top
  add(DocumentDescriptionChanged(DocumentDescriptionChanged::Fields{}));
  add(ElementsCreated({.elements = Elements{stroke("z")}, .pageName = "9.Missing"}));
  EXPECT_EQ(bloc->state(), before);
  EXPECT_EQ(bloc->undoCount(), 0u);
  EXPECT_EQ(changesSeen(), 0u);
  EXPECT_FALSE(runtime->unsaved);
}

TEST_F(ElementEventsTest, CoordinatesThatAreNoNumberAreRefused) {
  // What a broken pen sample or a camera zoom of 0 gives: no save could write it.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const DocumentStatePtr before = bloc->state();
  // One bad coordinate in the second of two points is enough to refuse the element.
  const PadElement broken =
      PenElement({.id = "broken", .points = List<PathPoint>({PathPoint(0, 0, 0.5), PathPoint(nan, 3, 0.5)})});
  // "fine" is sound but comes in the same event as "broken", and neither is created: the event is
  // refused as a whole.
  add(ElementsCreated({.elements = Elements{stroke("fine"), broken}}));
  // The same for a change, here with an infinite value in a shape's corner in place of a pen
  // point.
  add(ElementsChanged(
      {.elements = Replacements{{"a", {ShapeElement({.id = "a", .secondPosition = QPointF(infinity, 0)})}}}}));
  EXPECT_EQ(bloc->state(), before);
  EXPECT_EQ(bloc->undoCount(), 0u);
  EXPECT_EQ(changesSeen(), 0u);
  // Saving is a task, so it is started, given its turns and then checked for having ended without
  // an error.
  TaskProbe<QByteArray> saving(editing()->saveBytes());
  settle();
  ASSERT_TRUE(saving.done());
  EXPECT_FALSE(saving.failed()) << "the document can be saved";
}

// A page never holds two elements under one id (a peer may send the same
// creation twice): a creation of an id the page holds, or of one id twice,
// is refused whole with a warning, also when it was queued before the
// first one was in.
TEST_F(ElementEventsTest, ACreationUnderAnIdThePageHoldsIsRefusedWhole) {
  const DocumentStatePtr before = bloc->state();
  // "a" is already on the page, so "new" is not created either.
  add(ElementsCreated({.elements = Elements{stroke("new"), stroke("a", 5)}}));
  add(ElementsCreated({.elements = Elements{stroke("twin"), stroke("twin", 3)}}));
  settle();
  EXPECT_EQ(bloc->state(), before);
  // Two refused events give two warnings, one for an id the page holds and one for an id given
  // twice in the event.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& line) { return line.message.contains("ElementsCreated refused"); }),
            2);
  add(ElementsCreated({.elements = Elements{stroke("twice")}}));
  add(ElementsCreated({.elements = Elements{stroke("twice", 7)}}));
  settle();
  // The ids are gathered from all layers, so a second copy would be counted wherever it landed.
  QStringList ids;
  for (const QStringList& layer : idsOf(page())) ids += layer;
  EXPECT_EQ(ids.count("twice"), 1);
  // Once removed, the id is free again.
  add(ElementsRemoved({.elements = Names{"twice"}}));
  // A removed id must not stay blocked, or an element could not be put back under its old id.
  add(ElementsCreated({.elements = Elements{stroke("twice", 9)}}));
  settle();
  ids.clear();
  for (const QStringList& layer : idsOf(page())) ids += layer;
  EXPECT_EQ(ids.count("twice"), 1);
}

TEST_F(ElementEventsTest, ChangedElementsAreReplacedInPlaceWithTheirRenderers) {
  // Kept before the change, because index 1 holds the renderer of b1 afterwards.
  const auto oldB = runtime->list[1];
  runtime->selection = RendererList{oldB, runtime->list[3]};
  // b is split in two, and c gets an empty list, which removes it.
  add(ElementsChanged({.elements = Replacements{{"b", {stroke("b1", 20), stroke("b2", 25)}}, {"c", {}}}}));

  EXPECT_EQ(idsOf(page()), (Ids{{"a", "b1", "b2"}, {"d"}}));
  EXPECT_EQ(idsOf(runtime->list), (QStringList{"a", "b1", "b2", "d"}));
  EXPECT_EQ(runtime->list[1]->layer(), "l");
  // Only the first piece of a split element stays selected, after the rest of the selection.
  EXPECT_EQ(idsOf(*runtime->selection), (QStringList{"d", "b1"}));
  // The runtime hears of each replaced id with the ids that took its place; for c that list is
  // empty.
  EXPECT_EQ(runtime->updates, (std::vector<std::pair<QString, QStringList>>{{"b", {"b1", "b2"}}, {"c", {}}}));
}

TEST_F(ElementEventsTest, ArrangingRestacksElementsAndRenderersAlike) {
  // The ids are moved one after the other: b goes to the bottom first, giving b, a, c, then c goes
  // below it, giving c, b, a.
  add(ElementsArranged({.arrangement = Arrangement::back, .elements = Names{"b", "c"}}));
  EXPECT_EQ(idsOf(page()), (Ids{{"c", "b", "a"}, {"d"}}));  // the last id ends at the bottom
  EXPECT_EQ(idsOf(runtime->list), (QStringList{"c", "b", "a", "d"}));

  add(ElementsArranged({.arrangement = Arrangement::front, .elements = Names{"c"}}));
  EXPECT_EQ(idsOf(page()), (Ids{{"b", "a", "c"}, {"d"}}));
  // On the page c moves to the top of its own layer, while in the renderer list it goes to the
  // very end, after d of the layer above.
  EXPECT_EQ(idsOf(runtime->list), (QStringList{"b", "a", "d", "c"}));
}

TEST_F(ElementEventsTest, ForwardAndBackwardStepPastTheNextOverlappingElement) {
  bloc.reset();
  runtime = std::make_shared<test_support::RecordingRuntime>();
  stems.clear();
  // a and c overlap, b lies apart between them.
  open({{"Page", DocumentPage({.layers = {layerOf("l", {stroke("a", 0, 0, 10), stroke("b", 500, 500, 10),
                                                        stroke("c", 5, 5, 10)})}})}});
  // c overlaps a, which lies below it, and nothing above, so there is nothing to step past.
  add(ElementsArranged({.arrangement = Arrangement::forward, .elements = Names{"c"}}));
  EXPECT_EQ(bloc->undoCount(), 0u);  // the topmost of its overlaps stays

  // The next overlapping element above a is c, so a passes both b and c. Stepping past b alone
  // would change nothing on screen.
  add(ElementsArranged({.arrangement = Arrangement::forward, .elements = Names{"a"}}));
  EXPECT_EQ(idsOf(page()), (Ids{{"b", "c", "a"}}));
  EXPECT_EQ(idsOf(runtime->list), (QStringList{"b", "c", "a"}));

  // Going back, a stops directly below c, the nearest element it overlaps; b stays at the bottom.
  add(ElementsArranged({.arrangement = Arrangement::backward, .elements = Names{"a"}}));
  EXPECT_EQ(idsOf(page()), (Ids{{"b", "a", "c"}}));
  EXPECT_EQ(idsOf(runtime->list), (QStringList{"b", "a", "c"}));
}

TEST_F(ElementEventsTest, EditsOfAnotherPageLeaveTheCurrentPageAndRuntimeAlone) {
  // The page and the renderer list are kept to show that four edits elsewhere change neither.
  const DocumentPage current = page();
  const RendererList renderers = runtime->list;
  add(ElementsCreated({.elements = Elements{stroke("new")}, .pageName = stems[1]}));
  add(ElementsChanged({.elements = Replacements{{"p", {stroke("p2")}}}, .pageName = stems[1]}));
  // p2 and q lie 2 apart and overlap, so p2 moves above q; r, far off at 100, is then removed,
  // which leaves q, p2.
  add(ElementsArranged({.arrangement = Arrangement::forward, .elements = Names{"p2"}, .pageName = stems[1]}));
  add(ElementsRemoved({.elements = Names{"r"}, .pageName = stems[1]}));

  EXPECT_EQ(editing()->pageName(), stems[0]);
  EXPECT_EQ(page(), current);
  EXPECT_EQ(runtime->list, renderers);
  // Without a layer the elements go to the current layer's id, made on that page.
  EXPECT_EQ(idsOf(storedPage(stems[1])), (Ids{{"q", "p2"}, {"new"}}));
  EXPECT_EQ(storedPage(stems[1]).layers()[1].id(), "m");
  // Each of the four edits is reported to the runtime as a change, though none of them adds or
  // replaces a renderer.
  ASSERT_EQ(changesSeen(), 4u);
  for (const auto& change : runtime->changes)
    EXPECT_FALSE(change.reset);  // the current page read back is the one in memory
  for (const auto& made : runtime->derived) {
    EXPECT_TRUE(made.added.empty());
    EXPECT_FALSE(made.replaced);
  }
  // Edits of another page can be undone like those of the current one.
  EXPECT_EQ(bloc->undoCount(), 4u);
}

TEST_F(ElementEventsTest, RemovingFromAnotherLayerRebakesAllLayers) {
  runtime->selection = RendererList{runtime->list[0], runtime->list[3]};
  add(ElementsRemoved({.elements = Names{"d"}}));  // on the current layer
  EXPECT_FALSE(runtime->derived.back().resetAllLayers);
  // a lies on "l", which is not the current layer, so all layers are reset. The unknown id is
  // passed over and does not stop the removal of a.
  add(ElementsRemoved({.elements = Names{"a", "missing"}}));
  EXPECT_TRUE(runtime->derived.back().resetAllLayers);
  EXPECT_EQ(idsOf(page()), (Ids{{"b", "c"}, {}}));
  EXPECT_EQ(idsOf(runtime->list), (QStringList{"b", "c"}));
  // Both selected elements are gone, and the selection is left set but empty.
  EXPECT_TRUE(runtime->selection->empty());
}

TEST_F(ElementEventsTest, DescriptionChangesOnlyWhatIsGiven) {
  add(DocumentDescriptionChanged({.name = "Notes", .description = "Week one"}));
  // The description is left out, which means keep it, not clear it.
  add(DocumentDescriptionChanged({.name = "Renamed"}));
  EXPECT_EQ(editing()->metadata().name(), "Renamed");
  EXPECT_EQ(editing()->metadata().description(), "Week one");
}

TEST_F(ElementEventsTest, AReadOnlyEmbeddingOnlyRestacks) {
  runtime->editable = false;
  const DocumentPage before = page();
  add(ElementsCreated({.elements = Elements{stroke("e")}}));
  add(ElementsChanged({.elements = Replacements{{"a", {}}}}));
  add(ElementsRemoved({.elements = Names{"b"}}));
  add(DocumentDescriptionChanged({.name = "No"}));
  // The four edits before this must leave the page equal to what it was; the arrangement after it
  // still works.
  EXPECT_EQ(page(), before);
  add(ElementsArranged({.arrangement = Arrangement::back, .elements = Names{"c"}}));
  EXPECT_EQ(idsOf(page()), (Ids{{"c", "a", "b"}, {"d"}}));
}

class ElementAssetsTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    open({{"Page", DocumentPage({.layers = {layerOf("l")}})}, {"Other", DocumentPage({.layers = {layerOf("x")}})}});
  }
  bool stored(const QByteArray& bytes) const { return editing()->data().getAsset(storedPath(bytes)).has_value(); }
  // Looks in the first layer, and the element must have a source, as the result is used unchecked.
  QString sourceOf(std::size_t index) const { return *elementSource(page().layers()[0].content()[index]); }
};

TEST_F(ElementAssetsTest, EmbeddedDataMovesIntoTheDocumentOnce) {
  // Three kinds of source: data inside the element, a key into the bytes sent with the event, and
  // a file path, which is left as it stands.
  add(ElementsCreated({.elements = Elements{image("i1", makeBase64DataUri(pastedPng, "image/png")),
                                            image("i2", "asset:pasted"), image("i3", "file:///etc/passwd")},
                       .assets = {{"asset:pasted", pastedPng}}}));
  EXPECT_EQ(sourceOf(0), storedPath(pastedPng));
  EXPECT_EQ(sourceOf(1), storedPath(pastedPng));
  // A file named by whoever made the element is never read.
  EXPECT_EQ(sourceOf(2), "file:///etc/passwd");
  // i1 and i2 bring the same bytes, so the document holds them once, and i3 adds nothing.
  EXPECT_EQ(getValidAssets(editing()->data()), QStringList{storedPath(pastedPng)});
}

TEST_F(ElementAssetsTest, AnAssetGoesWithItsLastUserOnAnyPage) {
  add(ElementsCreated({.elements = Elements{image("i1", makeBase64DataUri(pastedPng, "image/png")),
                                            image("i2", makeBase64DataUri(otherPng, "image/png"))}}));
  // The other page shows the first image too, under the same stored path.
  add(ElementsCreated({.elements = Elements{image("o1", storedPath(pastedPng))}, .pageName = stems[1]}));

  // i1 now shows the same image as i2, which leaves o1 on the other page as the last user of the
  // first image.
  add(ElementsChanged({.elements = Replacements{{"i1", {image("i1", makeBase64DataUri(otherPng, "image/png"))}}}}));
  EXPECT_EQ(sourceOf(0), storedPath(otherPng));
  EXPECT_TRUE(stored(pastedPng)) << "the other page still shows it";

  // With o1 the last user goes, and the bytes go too, although the edit is on a page that is not
  // open.
  add(ElementsRemoved({.elements = Names{"o1"}, .pageName = stems[1]}));
  EXPECT_FALSE(stored(pastedPng));

  // Sharing counts within a page as well: the asset outlives i1 and goes with i2.
  add(ElementsRemoved({.elements = Names{"i1"}}));
  EXPECT_TRUE(stored(otherPng)) << "i2 still shows it";
  add(ElementsRemoved({.elements = Names{"i2"}}));
  EXPECT_FALSE(stored(otherPng));

  bloc->sendUndo();  // the history still holds the bytes
  EXPECT_TRUE(stored(otherPng));
}

}  // namespace
}  // namespace quillet
