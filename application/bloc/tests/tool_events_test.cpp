/*
 * Sends the document bloc events that create, move, remove, replace and change tools or swap page
 * backgrounds, then checks both the document and what the runtime was asked to do. The tool
 * runtime records its calls, and a subscription to the bloc sets a flag in it at the first
 * emission, which lets a test tell whether a call came before or after the new state. That
 * subscription belongs to one bloc and has to be renewed whenever a document is opened. The
 * background tests use a plain recording runtime and follow one image asset shared by two pages.
 */
#include "bloc_test_support.h"

#include <application/bloc/tool_runtime_access.h>
#include <application/models/document_defaults.h>

#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/element_assets.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/document/document_info.h>

namespace quillet {
namespace {

using test_support::layerOf;

// The editor runtime with a tool runtime that records what it is asked.
class ToolRuntime : public test_support::RecordingRuntime, public ToolRuntimeAccess {
 public:
  std::optional<int> toolIndex() const override { return index; }
  // Notes whether a state had been emitted by the time of the call, since the index has to be
  // right before listeners see the new tool bar.
  void setToolIndex(int i) override {
    index = i;
    indexSets.push_back(i);
    emittedAtIndexSet = emitted;
  }
  std::optional<Tool> currentTool() const override { return current; }
  // There is no temporary tool in these tests, so updateTemporaryTool should leave no entry in the
  // calls.
  std::optional<int> temporaryIndex() const override { return std::nullopt; }
  std::optional<Tool> temporaryTool() const override { return std::nullopt; }
  std::optional<std::vector<Tool>> toolSelection() const override { return selection; }
  void setToolSelection(std::vector<Tool> tools) override { selection = std::move(tools); }
  // The suffix records the order against the emission, so "updateTool C2 after" means that
  // listeners had the new state first.
  QCoro::Task<> updateTool(Tool tool) override {
    calls.push_back("updateTool " + tool.name() + (emitted ? " after" : " before"));
    current = tool;
    co_return;
  }
  QCoro::Task<> updateTogglingTools(std::vector<Tool> changed) override {
    calls.push_back("toggling " + QString::number(changed.size()));
    co_return;
  }
  QCoro::Task<> updateTemporaryTool(Tool tool) override {
    calls.push_back("temporary " + tool.name());
    co_return;
  }

  std::optional<int> index;
  // Set by the tests and overwritten by updateTool, so it follows the active tool as it changes.
  std::optional<Tool> current;
  std::optional<std::vector<Tool>> selection;
  std::vector<int> indexSets;
  QStringList calls;
  // Set by the subscription of the fixture and not cleared again, so it tells before from after
  // only for the first emission of a runtime.
  bool emitted = false;
  bool emittedAtIndexSet = false;
};

// An empty id gives a tool with no id at all, and an empty name falls back to the id. So pen("A")
// is named "A", while pen("", "New") has only a name.
Tool pen(QString id, QString name = {}) {
  return PenTool({.name = name.isEmpty() ? id : name, .id = id.isEmpty() ? std::nullopt : std::optional(id)});
}

QStringList namesOf(const List<Tool>& tools) {
  QStringList names;
  for (const auto& tool : tools) names.push_back(tool.name());
  return names;
}

class ToolEventsTest : public test_support::BlocFixture {
 protected:
  // Makes a new runtime on each call, so a test may call it again to start over with an empty
  // record and the bar A, B, C, D.
  void SetUp() override {
    tools = std::make_shared<ToolRuntime>();
    runtime = tools;
    ports.tools = tools.get();
    NoteData data = DocumentDefaults::createDocument("Notes");
    reopen(data.setInfo(DocumentDefaults::createInfo().withTools({pen("A"), pen("B"), pen("C"), pen("D")})));
  }
  void reopen(NoteData data) {
    subscription.cancel();  // before the bloc it listens to goes
    openData(std::move(data));
    // Subscribes only after opening, so the flag reports emissions caused by the events of the
    // test.
    subscription = bloc->subscribe([this](const DocumentStatePtr&) { tools->emitted = true; });
  }
  QStringList bar() const { return namesOf(editing()->info().tools()); }

  std::shared_ptr<ToolRuntime> tools;
  Subscription subscription;
};

TEST_F(ToolEventsTest, CreatedToolsKeepTheirIdOrGetAFreshOne) {
  add(ToolCreated({.tool = pen("A", "A again")}));
  add(ToolCreated({.tool = pen("", "New")}));
  settle();
  const auto& bar = editing()->info().tools();
  ASSERT_EQ(bar.size(), 6u);
  // The id "A" is already in the bar, yet the new tool keeps it; ids are not made unique here.
  EXPECT_EQ(bar[4].id(), "A");
  ASSERT_TRUE(bar[5].id());
  EXPECT_FALSE(bar[5].id()->isEmpty());
  // Each creation is an undo step of its own, so two undos bring back the first four tools.
  bloc->sendUndo();
  bloc->sendUndo();
  EXPECT_EQ(this->bar(), (QStringList{"A", "B", "C", "D"}));
}

TEST_F(ToolEventsTest, ReorderingMovesTheToolAndTheActiveIndex) {
  struct Case {
    QString id;
    int newIndex;
    QStringList bar;
    std::optional<int> index;  // none: refused, nothing changes
  };
  // The new index counts places before the tool is taken out. A to 3 means in front of D, and A
  // ends at index 2. So 4, the length of the bar, is the last valid value and moves a tool to the
  // end. B is active at index 1 throughout: it slides to 0 when A passes it, to 2 when D goes in
  // front, and to 3 when it moves itself.
  const std::vector<Case> cases = {
      {"A", 3, {"B", "C", "A", "D"}, 0},
      {"D", 0, {"D", "A", "B", "C"}, 2},
      {"B", 4, {"A", "C", "D", "B"}, 3},
      {"A", 5, {"A", "B", "C", "D"}, std::nullopt},
      {"A", -1, {"A", "B", "C", "D"}, std::nullopt},
      {"nobody", 0, {"A", "B", "C", "D"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString() + " to " + std::to_string(c.newIndex));
    // Every row begins with a fresh document, as the expected bars all start from A, B, C, D.
    SetUp();
    tools->index = 1;
    add(ToolReordered({.id = c.id, .newIndex = c.newIndex}));
    settle();
    EXPECT_EQ(bar(), c.bar);
    if (c.index) {
      // Comparing the whole list also shows that the index was set just once.
      EXPECT_EQ(tools->indexSets, std::vector<int>{*c.index});
      EXPECT_FALSE(tools->emittedAtIndexSet) << "the index is set before the state is emitted";
    } else {
      EXPECT_TRUE(tools->indexSets.empty());
      EXPECT_EQ(bloc->undoCount(), 0u);
    }
  }
}

TEST_F(ToolEventsTest, RemovingAndReplacingAskTheRuntimeToFollowTheActiveTool) {
  // An unknown name beside a known one is passed over and does not stop the removal.
  add(ToolsRemoved({.tools = Names{"B", "nobody"}}));
  settle();
  EXPECT_EQ(bar(), (QStringList{"A", "C", "D"}));
  EXPECT_TRUE(runtime->changes.back().updateIndex);

  // If none of the names is in the bar, the runtime must not even be told of a change.
  const std::size_t seen = runtime->changes.size();
  add(ToolsRemoved({.tools = Names{"nobody"}}));
  settle();
  EXPECT_EQ(runtime->changes.size(), seen);

  add(ToolsReplaced({.tools = List<Tool>{pen("X"), pen("", "Y")}}));
  settle();
  EXPECT_EQ(bar(), (QStringList{"X", "Y"}));
  // A replacement without an id is given one, as a created tool is.
  EXPECT_TRUE(editing()->info().tools()[1].id());
  EXPECT_TRUE(runtime->changes.back().updateIndex);
}

TEST_F(ToolEventsTest, ChangingTheActiveToolUpdatesItsHandlerAfterTheEmission) {
  // Makes C the active tool, which the index and the current tool both have to say.
  tools->index = 2;
  tools->current = editing()->info().tools()[2];
  add(ToolsChanged({.tools = List<Tool>{pen("C", "C2"), pen("A", "A2")}}));
  settle();
  // The tools are matched by id, so C2 and A2 land in their old places although the event lists
  // them the other way round.
  EXPECT_EQ(bar(), (QStringList{"A2", "B", "C2", "D"}));
  // Only the active tool gets a handler update, while the toggle refresh receives both changed
  // tools.
  EXPECT_EQ(tools->calls, (QStringList{"updateTool C2 after", "toggling 2"}));

  // A tool neither active nor selected: only the toggle refresh.
  tools->calls.clear();
  add(ToolsChanged({.tools = List<Tool>{pen("D", "D2")}}));
  settle();
  EXPECT_EQ(tools->calls, (QStringList{"toggling 1"}));
}

TEST_F(ToolEventsTest, ChangingAToolToAnEqualOneIsNoEdit) {
  // Sends back the tool exactly as the document holds it, so only a comparison by value can spot
  // that there is nothing to do.
  const Tool same = editing()->info().tools()[1];
  add(ToolsChanged({.tools = List<Tool>{same}}));
  settle();
  EXPECT_EQ(bloc->undoCount(), 0u);
  EXPECT_FALSE(runtime->unsaved);
  EXPECT_TRUE(tools->calls.isEmpty());
}

TEST_F(ToolEventsTest, ToolsWithoutIdsAreMatchedByTheirPlaceInTheSelection) {
  NoteData data = DocumentDefaults::createDocument("Bare");
  const Tool first = PenTool({.name = "first"}), second = PenTool({.name = "second"});
  reopen(data.setInfo(DocumentDefaults::createInfo().withTools({first, second})));
  // Tools read back from the document are new objects: select those.
  const auto& bar = editing()->info().tools();
  // Selected in reverse, so place in the selection and place in the bar differ. The first tool of
  // the event, "second2", replaces the first one selected, which is the second in the bar.
  tools->selection = std::vector<Tool>{bar[1], bar[0]};
  add(ToolsChanged({.tools = List<Tool>{PenTool({.name = "second2"}), PenTool({.name = "first2"})}}));
  settle();
  EXPECT_EQ(this->bar(), (QStringList{"first2", "second2"}));
  ASSERT_TRUE(tools->selection);
  // The selection now holds the new tools in the order in which the old ones were selected.
  EXPECT_EQ(namesOf(List<Tool>(*tools->selection)), (QStringList{"second2", "first2"}));
}

TEST_F(ToolEventsTest, AnEmbeddingThatMayNotEditKeepsTheToolBar) {
  // Each kind of tool event follows, and a background event too, so one that skipped the check
  // would show in the bar or the undo count.
  runtime->editable = false;
  add(ToolCreated({.tool = pen("E")}));
  add(ToolsRemoved({.tools = Names{"A"}}));
  add(ToolReordered({.id = "A", .newIndex = 2}));
  add(ToolsChanged({.tools = List<Tool>{pen("A", "A2")}}));
  add(ToolsReplaced({.tools = List<Tool>{}}));
  add(DocumentBackgroundsChanged({.backgrounds = List<Background>{}}));
  settle();
  EXPECT_EQ(bar(), (QStringList{"A", "B", "C", "D"}));
  EXPECT_EQ(bloc->undoCount(), 0u);
}

// --- backgrounds ---

const QByteArray backgroundPng("\x89PNG\r\n\x1a\n back", 13);

class BackgroundEventsTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    // The file name is derived from the bytes, and both pages below use this same path. The asset
    // may therefore go only when neither page needs it any more.
    path = "QLET/images/" + getAssetFileName(backgroundPng, "png");
    const Background image = ImageBackground({.source = path, .width = 4, .height = 4});
    NoteData data = DocumentDefaults::createDocument("Notes", false).setAsset(path, backgroundPng);
    data = data.addPage(DocumentPage({.backgrounds = {image}}), "First").first;
    data = data.addPage(DocumentPage({.backgrounds = {image}}), "Second").first;
    openData(data);
    // Read after opening, because the events and the state address pages by their stored names.
    pageStems = data.getPages(true);
  }
  QString path;
  QStringList pageStems;
};

TEST_F(BackgroundEventsTest, ReplacingTheCurrentBackgroundsGivesNewRenderers) {
  const Background texture = TextureBackground({.texture = PatternTexture()});
  add(DocumentBackgroundsChanged({.backgrounds = List<Background>{texture}}));
  settle();
  EXPECT_EQ(page().backgrounds(), List<Background>{texture});
  // Replacing the backgrounds of the open page must hand new renderers to the runtime, here one
  // for the one texture.
  ASSERT_TRUE(runtime->derived.back().backgrounds);
  EXPECT_EQ(runtime->derived.back().backgrounds->size(), 1u);
  // The second page still shows the image: its entry stays.
  EXPECT_TRUE(editing()->data().getAsset(path));

  // Once no page uses it, the entry goes.
  add(DocumentBackgroundsChanged({.backgrounds = List<Background>{texture}, .pageName = pageStems[1]}));
  settle();
  EXPECT_FALSE(editing()->data().getAsset(path));
  const auto stored = editing()->data().getPage(pageStems[1])->backgrounds();  // read back: a new record
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].is<TextureBackground>());
  EXPECT_FALSE(runtime->derived.back().backgrounds) << "another page gets no renderers";
  // Changing another page by name must not switch the editor to it.
  EXPECT_EQ(editing()->pageName(), pageStems[0]);

  bloc->sendUndo();
  // Undo has to bring back the stored image as well, or the second page would refer to an entry
  // that is gone.
  EXPECT_TRUE(editing()->data().getAsset(path));
}

TEST_F(BackgroundEventsTest, DataSourcesAndMissingPagesAreLeftAlone) {
  // The picture is held in the source text itself and has no entry in the document, so replacing
  // it must work without an asset to drop.
  const QString dataUri = "data:image/png;base64," + backgroundPng.toBase64();
  add(DocumentBackgroundsChanged(
      {.backgrounds = List<Background>{ImageBackground({.source = dataUri, .width = 1, .height = 1})}}));
  settle();
  add(DocumentBackgroundsChanged({.backgrounds = List<Background>{}}));
  settle();
  EXPECT_TRUE(page().backgrounds().empty());

  // Taken after the edits above, so the comparison covers only the event for the missing page.
  const DocumentStatePtr before = bloc->state();
  add(DocumentBackgroundsChanged({.backgrounds = List<Background>{}, .pageName = "9.Missing"}));
  settle();
  EXPECT_EQ(bloc->state(), before);
}

}  // namespace
}  // namespace quillet
