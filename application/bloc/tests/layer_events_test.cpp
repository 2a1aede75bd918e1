/*
 * Sends layer and collection events to a bloc over a four-layer page and checks the layers, their
 * elements, the hidden set and the current layer and collection. One recording object serves as
 * runtime, layer view and session, so a test sees both what became of the document and what the
 * view was told. Tests of the history keep the state from before their events and hand it to
 * expectUndoRedo, which walks back to it and forward again.
 */
#include "layer_fixture.h"

namespace quillet {
namespace {

using test_support::idsOf;
using test_support::layerOf;
using test_support::stroke;
using Ids = std::vector<QStringList>;

QStringList layerIds(const DocumentPage& page) {
  QStringList ids;
  for (const auto& layer : page.layers()) ids.push_back(layer.id().value_or("<none>"));
  return ids;
}

class LayerEventsTest : public test_support::LayerFixture {
 protected:
  // One stroke per layer lets idsOf show which layer went where. c and d share the collection red
  // while a and b have none, and L4, being the last, starts as the current layer.
  void SetUp() override {
    openPages({{"Page", DocumentPage({.layers = {layerOf("L1", {stroke("a")}), layerOf("L2", {stroke("b", 20)}),
                                                 layerOf("L3", {stroke("c", 40).withCollection("red")}),
                                                 layerOf("L4", {stroke("d", 60).withCollection("red")})}})},
               {"Other", DocumentPage({.layers = {layerOf("x", {stroke("p"), stroke("q", 2)})}})}});
  }
  // The switch is an undo step of its own, so tests take their "before" state after this call.
  // Recorded changes are cleared so that later checks see just the events that follow.
  void makeCurrent(const QString& layer) {
    add(CurrentLayerChanged({.name = layer}));
    runtime->changes.clear();
  }
};

TEST_F(LayerEventsTest, DuplicatedLayersFollowTheirOriginalsWithNewIdsHiddenAndCurrent) {
  makeCurrent("L2");
  // L3 is hidden first so that its copy can be seen to take this over, with the copy of L1 as the
  // visible counterpart.
  add(LayerVisibilityChanged({.id = "L3", .visible = false}));
  const DocumentStatePtr before = bloc->state();
  add(LayersMerged({.layers = Names{"L1", "L3"}, .duplicate = true}));

  const auto& layers = page().layers();
  // Four layers and two copies make six. Each copy lies right above its original, which puts them
  // at 1 and 4.
  ASSERT_EQ(layers.size(), 6u);
  const QString copy1 = *layers[1].id(), copy3 = *layers[4].id();
  EXPECT_EQ(layerIds(page()), (QStringList{"L1", copy1, "L2", "L3", copy3, "L4"}));
  EXPECT_NE(copy1, "L1");
  EXPECT_EQ(layers[4].content().size(), 1u);
  // The copied stroke needs a new id as well, since a page cannot hold two elements under one id.
  // Its collection is kept.
  EXPECT_NE(layers[4].content()[0].id(), "c");
  EXPECT_EQ(layers[4].content()[0].collection(), "red");
  EXPECT_TRUE(editing()->invisibleLayers().contains(copy3));
  EXPECT_FALSE(editing()->invisibleLayers().contains(copy1));
  EXPECT_EQ(editing()->currentLayer(), copy3);  // L2 was not duplicated: the last copy
  const auto& added = runtime->derived.back().added;
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0]->layer(), copy1);
  EXPECT_EQ(added[1]->layer(), copy3);
  expectUndoRedo(before);

  const DocumentStatePtr now = bloc->state();
  add(LayersMerged({.layers = Names{"none"}, .duplicate = true}));
  EXPECT_EQ(bloc->state(), now);
}

TEST_F(LayerEventsTest, MergeKeepsTheDrawingOrderInTheFirstListedLayer) {
  makeCurrent("L4");
  const DocumentStatePtr before = bloc->state();
  // The first name picks the target, but the page decides the order of the content: a from L1, b
  // from L2, d from L4, and not b, d, a as listed. L4 was current and is gone, so the target takes
  // over.
  add(LayersMerged({.layers = Names{"L2", "L4", "L1"}}));
  EXPECT_EQ(layerIds(page()), (QStringList{"L2", "L3"}));
  EXPECT_EQ(idsOf(page()), (Ids{{"a", "b", "d"}, {"c"}}));
  EXPECT_EQ(editing()->currentLayer(), "L2");
  EXPECT_TRUE(runtime->unsaved);
  expectUndoRedo(before);
}

TEST_F(LayerEventsTest, MergesAndRestacksThatNameNothingChangeNothing) {
  const DocumentStatePtr before = bloc->state();
  // With four layers the places run from 0 to 3, so 4 and -1 both fall outside. The first merge
  // lacks its target and the second has nothing to merge into L1.
  const std::vector<DocumentEvent> events = {
      LayersMerged({.layers = Names{"L9", "L1"}}),
      LayersMerged({.layers = Names{"L1"}}),
      LayerOrderChanged({.id = "L9", .index = 0}),
      LayerOrderChanged({.id = "L1", .index = 4}),  // one more than the others
      LayerOrderChanged({.id = "L1", .index = -1}),
      LayerChanged({.id = "L9", .name = "x"}),
      LayerRemoved({.id = "L9"}),
      LayerCreated({.name = "new", .pageName = "9.Missing"}),
  };
  for (const auto& event : events) add(event);
  EXPECT_EQ(bloc->state(), before);
  EXPECT_EQ(bloc->undoCount(), 0u);
}

TEST_F(LayerEventsTest, RestackingHandsOnTheRenderersInTheNewOrder) {
  // The index is the place L1 ends at: it leaves the bottom and becomes the last of the four.
  add(LayerOrderChanged({.id = "L1", .index = 3}));
  EXPECT_EQ(layerIds(page()), (QStringList{"L2", "L3", "L4", "L1"}));
  const auto& made = runtime->derived.back();
  // The list is optional and must be there before it is dereferenced. It holds the renderers of
  // the whole page in layer order, so a comes behind d.
  ASSERT_TRUE(made.replaced);
  EXPECT_EQ(idsOf(*made.replaced), (QStringList{"b", "c", "d", "a"}));
  EXPECT_TRUE(runtime->changes.back().resetAllLayers);
}

TEST_F(LayerEventsTest, CreatedChangedAndRemovedLayers) {
  const DocumentStatePtr before = bloc->state();
  add(LayerCreated({.name = "Ink", .id = "L5"}));
  // With no id given one is made, unlike L5 above, whose id is taken as it is.
  add(LayerCreated({.name = "Auto"}));
  ASSERT_EQ(page().layers().size(), 6u);
  EXPECT_EQ(page().layers()[4].name(), "Ink");
  EXPECT_FALSE(page().layers()[5].id().value_or("").isEmpty());
  EXPECT_EQ(editing()->currentLayer(), "L4");  // creation does not switch

  add(LayerChanged({.id = "L5", .name = "Pencil"}));
  add(LayerChanged({.id = "L5"}));  // no name keeps it
  EXPECT_EQ(page().layers()[4].name(), "Pencil");

  // The stroke a goes with its layer, so its renderer has to disappear too.
  add(LayerRemoved({.id = "L1"}));
  EXPECT_EQ(idsOf(page()).front(), QStringList{"b"});
  EXPECT_TRUE(runtime->changes.back().reset);
  EXPECT_FALSE(idsOf(runtime->list).contains("a"));
  // The walk counts the undos it needs, so it does not matter how many of the events above added a
  // step.
  expectUndoRedo(before);
}

TEST_F(LayerEventsTest, ViewChangesTellTheSessionAndLeaveTheDocumentSaved) {
  const DocumentStatePtr before = bloc->state();
  add(LayerVisibilityChanged({.id = "L1", .visible = false}));
  EXPECT_TRUE(editing()->invisibleLayers().contains("L1"));
  EXPECT_EQ(view->unbakes, 1);
  add(CurrentLayerChanged({.name = "L2"}));
  EXPECT_EQ(editing()->currentLayer(), "L2");
  // Still 1 after two events: hiding L1 asked for no full bake, while switching the layer did.
  EXPECT_EQ(view->fullBakes, 1);
  add(CurrentCollectionChanged({.name = "red"}));
  EXPECT_EQ(editing()->currentCollection(), "red");
  ASSERT_EQ(view->sessionLayers.size(), 3u);
  // The last call carries collection, layer and hidden set together, although its event changed
  // the collection alone.
  EXPECT_EQ(view->sessionLayers.back(),
            (test_support::ViewRecordingRuntime::LayerView{"red", "L2", editing()->invisibleLayers()}));
  EXPECT_TRUE(runtime->changes.empty());
  EXPECT_FALSE(runtime->unsaved);

  add(LayerVisibilityChanged({.id = "L1", .visible = true}));
  EXPECT_TRUE(editing()->invisibleLayers().isEmpty());
  // Each view change is undone on its own.
  EXPECT_EQ(bloc->undoCount(), 4u);
  // This takes back the showing of L1. The walk below then undoes the three steps before it and
  // redoes those three.
  bloc->sendUndo();
  EXPECT_TRUE(editing()->invisibleLayers().contains("L1"));
  expectUndoRedo(before);
}

TEST_F(LayerEventsTest, AnEmbeddingThatMayNotEditStillRestacksAndHides) {
  runtime->editable = false;
  const DocumentStatePtr before = bloc->state();
  add(LayerCreated({.name = "x"}));
  add(LayerRemoved({.id = "L1"}));
  add(LayersMerged({.layers = Names{"L1", "L2"}}));
  // Switching the current layer is refused here, although hiding a layer, also a view change, is
  // let through below.
  add(CurrentLayerChanged({.name = "L1"}));
  add(CollectionRenamed({.oldName = "red", .newName = "blue"}));
  EXPECT_EQ(bloc->state(), before);

  // The order becomes L4, L1, L2, L3, so L2 is at index 2 when a is moved onto it and lies after
  // b.
  add(LayerOrderChanged({.id = "L4", .index = 0}));
  add(LayerVisibilityChanged({.id = "L2", .visible = false}));
  add(ElementsLayerMoved({.elements = Names{"a"}, .layerId = "L2"}));
  EXPECT_EQ(layerIds(page()).front(), "L4");
  EXPECT_TRUE(editing()->invisibleLayers().contains("L2"));
  EXPECT_EQ(idsOf(page())[2], (QStringList{"b", "a"}));
}

TEST_F(LayerEventsTest, CollectionsAreSetRenamedAndRemoved) {
  // Red is made current so that the rename and the removal below have a current collection to
  // carry along.
  add(CurrentCollectionChanged({.name = "red"}));
  add(ElementsCollectionChanged({.elements = Names{"a", "nobody"}, .collection = "red"}));
  EXPECT_EQ(page().layers()[0].content()[0].collection(), "red");
  EXPECT_TRUE(runtime->changes.back().reset);

  add(CollectionRenamed({.oldName = "red", .newName = "blue"}));
  EXPECT_EQ(editing()->currentCollection(), "blue");
  // b had no collection and must stay without one, while a, c and d turn blue.
  for (const auto& element : page().content()) EXPECT_EQ(element.collection(), element.id() == "b" ? "" : "blue");
  EXPECT_EQ(runtime->toolRefreshes, 1);

  // The elements go but their layers stay, now empty. The current collection was the removed one,
  // so it falls back to the empty name.
  add(CollectionElementsRemoved({.name = "blue"}));
  EXPECT_EQ(idsOf(page()), (Ids{{}, {"b"}, {}, {}}));
  EXPECT_EQ(editing()->currentCollection(), "");
  EXPECT_EQ(idsOf(runtime->list), QStringList{"b"});
}

TEST_F(LayerEventsTest, MovedElementsLieOnceOnTheTargetAfterItsOwn) {
  const DocumentStatePtr before = bloc->state();
  // d is named first and already lies on L4, yet the result is a, d: moved elements are laid down
  // in page order, and d is there once.
  add(ElementsLayerMoved({.elements = Names{"d", "a", "nobody"}, .layerId = "L4"}));
  EXPECT_EQ(idsOf(page()), (Ids{{}, {"b"}, {"c"}, {"a", "d"}}));
  EXPECT_TRUE(runtime->changes.back().reset);
  expectUndoRedo(before);
}

TEST_F(LayerEventsTest, MovingToALayerThePageLacksLosesNoElement) {
  const DocumentStatePtr before = bloc->state();
  // Taking the elements off their layers before the target is found would lose them. No layer of
  // this page lacks an id, so the empty id finds none either.
  add(ElementsLayerMoved({.elements = Names{"a", "b"}, .layerId = "gone"}));
  add(ElementsLayerMoved({.elements = Names{"a", "b"}, .layerId = ""}));
  EXPECT_EQ(bloc->state(), before);
  EXPECT_EQ(page().content().size(), 4u);
}

TEST_F(LayerEventsTest, TheEmptyLayerIdAddressesALayerWithoutId) {
  // An empty id that is given is not replaced by a made one, as happens when the id is left out.
  add(LayerCreated({.name = "Loose", .id = ""}));
  add(ElementsLayerMoved({.elements = Names{"a"}, .layerId = ""}));
  EXPECT_EQ(idsOf(page()).back(), QStringList{"a"});
}

TEST_F(LayerEventsTest, ConvertedElementsGetANewTopLayer) {
  // Page order counts again: a comes before c, although c is named first. The new layer goes on
  // top and L4 stays current.
  add(ElementsLayerConverted({.elements = Names{"c", "a"}, .name = "Both"}));
  ASSERT_EQ(page().layers().size(), 5u);
  EXPECT_EQ(page().layers()[4].name(), "Both");
  EXPECT_EQ(idsOf(page()), (Ids{{}, {"b"}, {}, {"d"}, {"a", "c"}}));
  EXPECT_EQ(editing()->currentLayer(), "L4");

  // No element matches, but the layer is made all the same and stays empty.
  add(ElementsLayerConverted({.elements = Names{"nobody"}}));
  EXPECT_EQ(page().layers().size(), 6u);
  EXPECT_TRUE(page().layers()[5].content().empty());
}

TEST_F(LayerEventsTest, EditsOfAnotherPageLeaveTheCurrentOneAlone) {
  const auto renderers = runtime->list;
  // p leaves x for the new layer. Duplicating x later puts the copy right above it, giving x,
  // copy, Moved, which is why Moved is found at index 2.
  add(ElementsLayerConverted({.elements = Names{"p"}, .name = "Moved", .pageName = stems[1]}));
  add(LayerVisibilityChanged({.id = "L3", .visible = false}));
  add(LayersMerged({.layers = Names{"x"}, .duplicate = true, .pageName = stems[1]}));
  const DocumentPage other = storedPage(stems[1]);
  ASSERT_EQ(other.layers().size(), 3u);
  EXPECT_EQ(other.layers()[2].name(), "Moved");
  EXPECT_EQ(idsOf(other)[0], QStringList{"q"});
  EXPECT_EQ(idsOf(page()), (Ids{{"a"}, {"b"}, {"c"}, {"d"}}));
  EXPECT_EQ(runtime->list, renderers);
  EXPECT_FALSE(runtime->changes.back().reset);
  // The hidden set and current layer computed for the other page are dropped.
  EXPECT_EQ(editing()->currentLayer(), "L4");
  EXPECT_EQ(editing()->invisibleLayers(), QSet<QString>{"L3"});
}

}  // namespace
}  // namespace quillet
