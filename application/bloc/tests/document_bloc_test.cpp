/*
 * Drives a bloc through events, posted states, undo and redo, then checks its states by pointer
 * and by content, along with what the runtime, the channel and the log recorded. The fixture opens
 * a one-page document with the empty layer "l"; a test then changes it and moves the scheduler's
 * clock by hand, so delays are exact to the millisecond. The held fixture adds workers that keep
 * an image import waiting until the test releases it, which lets a test look at the bloc while a
 * handler is still preparing. Two plain tests build a fixture object themselves because they open
 * it with other data or options.
 */
#include "bloc_test_support.h"

#include <application/models/document_defaults.h>
#include <async_state/tests/task_probe.h>

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::idsOf;
using test_support::layerOf;
using test_support::stroke;

class DocumentBlocTest : public test_support::BlocFixture {
 protected:
  void SetUp() override { open({{"Page", DocumentPage({.layers = {layerOf("l")}})}}); }

  void draw(const QString& id) { add(ElementsCreated({.elements = Elements{stroke(id)}})); }

  // A new state of the current page under another page name, as a page
  // change would make it.
  void switchPage(const QString& pageName) {
    // The bloc must be editing when this runs, as the result of asEditing is used unchecked. The
    // page content stays the same and just the name differs, so an undo across it is a pure page
    // change.
    bloc->post([pageName](const DocumentStatePtr& current) {
      return DocumentStatePtr(asEditing(current)->copyWith({.pageName = pageName}));
    });
  }

  // A presentation over the current editing state, its ticks and its end,
  // as the presentation handlers emit them.
  void present(int ticks) {
    // Taken before the first post: once the presentation is the bloc's state, there is no editing
    // state at the top to take.
    const auto editing = this->editing();
    bloc->post([editing](const DocumentStatePtr&) {
      return DocumentStatePtr(std::make_shared<const DocumentPresentationState>(
          editing, AnimationTrack(AnimationTrack::Fields{}), nullptr, false));
    });
    // Ticks count from 1, so present(3) makes five posts: the start, ticks 1, 2 and 3, and the
    // end.
    for (int tick = 1; tick <= ticks; ++tick)
      bloc->post(
          [tick](const DocumentStatePtr& current) { return DocumentStatePtr(asPresenting(current)->copyWith(tick)); });
    // Hands back the editing state the presentation was given, so a caller can compare the pointer
    // from before the show with the one after it.
    bloc->post([](const DocumentStatePtr& current) { return DocumentStatePtr(asPresenting(current)->editing()); });
  }
};

TEST_F(DocumentBlocTest, StartsInTheEditingStateOfTheFirstPage) {
  ASSERT_TRUE(editing());
  EXPECT_EQ(editing()->pageName(), stems[0]);
  EXPECT_EQ(editing()->currentLayer(), "l");
  EXPECT_EQ(runtime->location, "/notes/a.qlet");
  EXPECT_FALSE(bloc->canSendUndo());
  EXPECT_FALSE(bloc->canSendRedo());
}

TEST_F(DocumentBlocTest, UndoAndRedoWalkWholeStates) {
  const DocumentStatePtr opened = bloc->state();
  draw("a");
  const DocumentStatePtr afterA = bloc->state();
  draw("b");
  EXPECT_EQ(idsOf(page()), (std::vector<QStringList>{{"a", "b"}}));

  bloc->sendUndo();
  EXPECT_EQ(bloc->state(), afterA);  // the very state, not a copy
  bloc->sendUndo();
  EXPECT_EQ(bloc->state(), opened);
  EXPECT_FALSE(bloc->canSendUndo());
  // Two undos and one redo leave the history between "a" and "b", so "b" can still be redone until
  // the next stroke.
  bloc->sendRedo();
  EXPECT_EQ(bloc->state(), afterA);
  EXPECT_TRUE(bloc->canSendRedo());

  draw("c");  // a new edit drops what could be redone
  EXPECT_FALSE(bloc->canSendRedo());
  EXPECT_EQ(idsOf(page()), (std::vector<QStringList>{{"a", "c"}}));
}

// The first undo shows on the next turn; quick ones after it rebuild the
// runtime once, a delay after the first, and an undo with nothing left to
// undo rebuilds nothing.
TEST_F(DocumentBlocTest, AnUndoShowsAtOnceAndQuickOnesAfterItRebuildTheRuntimeOnce) {
  for (const char* id : {"a", "b", "c", "d", "e"}) draw(id);
  // Rebuilds are compared with this count, so whatever opening and drawing caused does not matter.
  const int before = runtime->reloads;

  bloc->sendUndo();
  scheduler.runDue();
  EXPECT_EQ(runtime->reloads, before + 1);
  // These four undos come 10, 20, 30 and 40 ms after the first one, all inside the delay it
  // started.
  for (int i = 0; i < 4; ++i) {
    scheduler.advance(10ms);
    bloc->sendUndo();
  }
  // 40 ms and 9 ms make 49 ms since the first undo, one short of the delay. The next millisecond
  // completes 50, which shows that the later undos do not restart the wait.
  scheduler.advance(9ms);
  EXPECT_EQ(runtime->reloads, before + 1);
  scheduler.advance(1ms);
  EXPECT_EQ(runtime->reloads, before + 2);
  EXPECT_TRUE(page().layers()[0].content().empty());

  // Five strokes and five undos have emptied the history, so this sixth undo must not schedule a
  // rebuild, even after twice the delay.
  bloc->sendUndo();
  scheduler.advance(100ms);
  EXPECT_EQ(runtime->reloads, before + 2);
}

TEST_F(DocumentBlocTest, PresentationsStayOutOfTheHistory) {
  draw("a");
  const DocumentStatePtr edited = bloc->state();
  present(3);
  EXPECT_EQ(bloc->state(), edited);
  // The one entry is the stroke; none of the five posted states of the show has added another.
  EXPECT_EQ(bloc->undoCount(), 1u);

  bloc->sendUndo();  // back before the stroke, not into the show
  ASSERT_TRUE(editing());
  EXPECT_TRUE(page().layers()[0].content().empty());
  bloc->sendRedo();
  EXPECT_EQ(bloc->state(), edited);
}

TEST_F(DocumentBlocTest, UndoIsRefusedWhileAPresentationRuns) {
  draw("a");
  const auto editing = this->editing();
  bloc->post([editing](const DocumentStatePtr&) {
    return DocumentStatePtr(std::make_shared<const DocumentPresentationState>(
        editing, AnimationTrack(AnimationTrack::Fields{}), nullptr, false));
  });
  EXPECT_FALSE(bloc->canSendUndo());
  // Called although canSendUndo answered no, because sendUndo has to refuse by itself and leave
  // the presentation running.
  bloc->sendUndo();
  EXPECT_TRUE(asPresenting(bloc->state()));
}

TEST_F(DocumentBlocTest, HistoryKeepsTheNewestChangesOnly) {
  // SetUp has already opened a document without these options, so the bloc and its runtime are
  // replaced before opening again with a cap of 3.
  bloc.reset();
  runtime = std::make_shared<test_support::RecordingRuntime>();
  open({{"Page", DocumentPage({.layers = {layerOf("l")}})}}, {.historyCap = 3});
  for (const char* id : {"a", "b", "c", "d", "e"}) draw(id);
  EXPECT_EQ(bloc->undoCount(), 3u);
  // Three entries are left for five undos, so the last two find nothing. The oldest state within
  // reach is the one after "b", because the entries for "a" and "b" were dropped.
  for (int i = 0; i < 5; ++i) bloc->sendUndo();
  EXPECT_EQ(idsOf(page()), (std::vector<QStringList>{{"a", "b"}}));

  // The budget counts what a change did not share with the state before: the
  // first stroke on a page read as one block copies its 100 elements, the
  // strokes after it only the block they land in, so more of them fit.
  bloc.reset();
  open({{"Page", DocumentPage({.layers = {layerOf("l", Elements(std::vector<PadElement>(100, stroke("x"))))}})}},
       {.historyBudget = 350});
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) draw(id);
  // At 100 elements a stroke, a budget of 350 would hold three entries. Six or more prove that
  // strokes after the first are charged for much less than the whole layer.
  EXPECT_GE(bloc->undoCount(), 6u);
  EXPECT_LT(bloc->undoCount(), 10u);  // the copying first stroke went
  const std::size_t kept = bloc->undoCount();
  // A new name copies no elements, so its entry fits into the budget without pushing out an older
  // one.
  add(DocumentDescriptionChanged({.name = "shares every layer"}));
  EXPECT_EQ(bloc->undoCount(), kept + 1);
}

TEST_F(DocumentBlocTest, UndoAcrossAPageChangeTellsTheSessionAndThePeers) {
  switchPage("1.Other");
  EXPECT_EQ(editing()->pageName(), "1.Other");
  // Drops what the switch itself recorded, so the comparison below sees the undo alone.
  runtime->pageChanges.clear();

  bloc->sendUndo();
  EXPECT_EQ(editing()->pageName(), stems[0]);
  EXPECT_EQ(runtime->pageChanges, (std::vector<std::pair<QString, bool>>{{stems[0], true}}));
  // The channel's list was not cleared, so this also shows that the posted switch had told the
  // peers no page.
  EXPECT_EQ(channel.pages, QStringList{stems[0]});
  EXPECT_GE(channel.inits, 1);

  runtime->pageChanges.clear();
  bloc->sendRedo();
  EXPECT_EQ(runtime->pageChanges, (std::vector<std::pair<QString, bool>>{{"1.Other", true}}));
}

TEST_F(DocumentBlocTest, EveryEventReachesThePeersBeforeItsHandlerWhateverItDoes) {
  draw("a");
  add(ElementsRemoved({.elements = Names{"nothing"}}));  // changes nothing
  add(LayerCreated({.name = "New"}));                    // changes the page
  // The removal that matches nothing is sent too, in its place between the others, yet the history
  // below counts two entries for three events.
  EXPECT_EQ(channel.events, (QStringList{"elementsCreated", "elementsRemoved", "layerCreated"}));
  EXPECT_EQ(bloc->undoCount(), 2u);
}

TEST_F(DocumentBlocTest, AsAClientUndoAndRedoGoToTheServer) {
  channel.client = true;
  channel.connected = true;
  // Nothing has been drawn, so the local history is empty and both answers come from the bloc
  // being a connected client.
  EXPECT_TRUE(bloc->canSendUndo());
  EXPECT_TRUE(bloc->canSendRedo());
  const DocumentStatePtr before = bloc->state();
  bloc->sendUndo();
  bloc->sendRedo();
  // Longer than the 50 ms a local undo may wait for its rebuild, so a rebuild started by mistake
  // would show in the count below.
  scheduler.advance(100ms);
  EXPECT_EQ(channel.undos, 1);
  EXPECT_EQ(channel.redos, 1);
  EXPECT_EQ(bloc->state(), before);
  EXPECT_EQ(runtime->reloads, 0);
}

TEST_F(DocumentBlocTest, ErrorAndPlaceholderBlocsTakeEventsAndChangeNothing) {
  std::vector<std::unique_ptr<DocumentBloc>> blocs;
  blocs.push_back(
      DocumentBloc::error(nullptr, blocPorts(), nullptr, "Cannot open", std::nullopt, {.scheduler = &scheduler}));
  blocs.push_back(DocumentBloc::placeholder(nullptr, blocPorts(), nullptr, {.scheduler = &scheduler}));
  for (const auto& made : blocs) {
    const DocumentStatePtr failed = made->state();
    ASSERT_EQ(failed->kind(), DocumentState::Kind::failure);
    // The event is accepted and passed to the channel, as the list after the loop shows, but the
    // failure state stays the very same object.
    EXPECT_TRUE(made->add(ElementsCreated({.elements = Elements{stroke("a")}})));
    scheduler.runDue();
    EXPECT_EQ(made->state(), failed);
    test_support::TaskProbe<void> closing(made->close());
    EXPECT_TRUE(closing.done());
    EXPECT_EQ(made->state(), failed);  // a bloc without document has no closing state
  }
  EXPECT_EQ(channel.events, (QStringList{"elementsCreated", "elementsCreated"}));
  // The temporary bloc and its state live until the comparison has been made, so the message can
  // be read straight from them.
  EXPECT_EQ(
      static_cast<const DocumentLoadFailure&>(
          *DocumentBloc::error(nullptr, {}, nullptr, "Cannot open", std::nullopt, {.scheduler = &scheduler})->state())
          .message(),
      "Cannot open");
}

TEST_F(DocumentBlocTest, CloseEndsInTheClosingStateAndRefusesLaterEvents) {
  draw("a");
  // The probe starts the close and holds its task; the close is done without the clock being
  // moved.
  test_support::TaskProbe<void> closing(bloc->close());
  EXPECT_TRUE(closing.done());
  EXPECT_EQ(bloc->state()->kind(), DocumentState::Kind::closing);
  EXPECT_TRUE(runtime->closed);
  EXPECT_EQ(bloc->undoCount(), 0u);
  EXPECT_FALSE(bloc->add(ElementsCreated({.elements = Elements{stroke("b")}})));
  // The bloc lets go of its runtime, while the fixture keeps its own pointer and can still read
  // the counters below.
  EXPECT_EQ(bloc->runtime(), nullptr);

  // After the close both calls must finish at once without reaching the runtime; a task left
  // waiting here would never end.
  test_support::TaskProbe<void> refreshing(bloc->refresh());
  test_support::TaskProbe<void> baking(bloc->bake());
  EXPECT_TRUE(refreshing.done() && baking.done());
  EXPECT_EQ(runtime->refreshes + runtime->bakes, 0);
}

TEST(DocumentBlocDefaults, ANewDocumentTakesElementEditsAndUndoesThemWhole) {
  // Overriding TestBody makes the fixture a class that can be created as a plain object. The test
  // framework does not call SetUp on it, so the test opens the document itself.
  struct Fixture : test_support::BlocFixture {
    void TestBody() override {}
  } f;
  f.openData(DocumentDefaults::createDocument("Notes"));
  const DocumentStatePtr opened = f.bloc->state();
  EXPECT_EQ(f.editing()->info().tools().size(), DocumentDefaults::createInfo().tools().size());
  EXPECT_EQ(f.editing()->metadata().name(), "Notes");
  const QString layer = f.editing()->currentLayer();

  f.add(ElementsCreated({.elements = Elements{stroke("a"), stroke("b", 20)}}));
  f.add(ElementsChanged({.elements = Replacements{{"a", {stroke("a2", 5)}}}}));
  f.add(ElementsRemoved({.elements = Names{"b"}}));
  f.add(DocumentDescriptionChanged({.description = "Week one"}));
  ASSERT_EQ(f.page().layers().size(), 1u);  // the first stroke made the current layer
  EXPECT_EQ(f.page().layers()[0].id(), layer);
  EXPECT_EQ(idsOf(f.page()), (std::vector<QStringList>{{"a2"}}));
  EXPECT_EQ(f.bloc->undoCount(), 4u);

  for (int i = 0; i < 4; ++i) f.bloc->sendUndo();
  EXPECT_EQ(f.bloc->state(), opened);
  for (int i = 0; i < 4; ++i) f.bloc->sendRedo();
  EXPECT_EQ(f.editing()->metadata().description(), "Week one");
  EXPECT_EQ(idsOf(f.page()), (std::vector<QStringList>{{"a2"}}));
  // The clock stands still through four undos and four redos, so all eight share a single rebuild.
  f.scheduler.advance(50ms);
  EXPECT_EQ(f.runtime->reloads, 1);
}

TEST(DocumentBlocFailures, AFailedHandlerIsLoggedAndLeavesLaterEventsAlone) {
  struct Fixture : test_support::BlocFixture {
    void TestBody() override {}
  } f;
  test_support::FailingWorkers workers;
  f.open({{"Page", DocumentPage({.layers = {layerOf("l")}})}}, {.workers = &workers});
  // Set after the opening, so that just the import of the first image fails.
  workers.fail = true;
  f.add(ElementsCreated({.elements = Elements{test_support::embeddedImage("lost")}}));
  workers.fail = false;
  f.add(ElementsCreated({.elements = Elements{test_support::embeddedImage("kept")}}));
  // The failed creation leaves neither an element nor a history entry, and the event after it is
  // handled normally.
  EXPECT_EQ(idsOf(f.page()), (std::vector<QStringList>{{"kept"}}));
  EXPECT_EQ(f.bloc->undoCount(), 1u);
  const bool logged = std::any_of(f.lines.begin(), f.lines.end(), [](const test_support::LoggedLine& line) {
    return line.level == LogLevel::Error && line.message.contains("ElementsCreated") &&
           line.detail.contains("worker lost");
  });
  EXPECT_TRUE(logged);
}

// A prepare step that awaits an image import the test holds back.
class HeldDocumentBlocTest : public DocumentBlocTest {
 protected:
  void SetUp() override { open({{"Page", DocumentPage({.layers = {layerOf("l")}})}}, {.workers = &workers}); }
  // The image carries its data inside, so its creation waits for a worker and stays off the page
  // until the test releases the import.
  void place(const QString& id) { add(ElementsCreated({.elements = Elements{test_support::embeddedImage(id)}})); }
  test_support::HeldWorkers workers;
};

TEST_F(HeldDocumentBlocTest, OnlyElementsWithDataToImportWaitForAWorker) {
  draw("ink");
  EXPECT_TRUE(workers.held.empty());
  EXPECT_EQ(idsOf(page()), (std::vector<QStringList>{{"ink"}}));
  add(ElementsChanged({.elements = Replacements{{"ink", Elements{stroke("ink", 5)}}}}));
  EXPECT_TRUE(workers.held.empty());

  place("picture");
  ASSERT_EQ(workers.held.size(), 1u);
  // While the import is held the page shows no half-made element; the picture appears once its
  // data is in.
  EXPECT_EQ(idsOf(page()), (std::vector<QStringList>{{"ink"}}));
  workers.releaseAll();
  EXPECT_EQ(idsOf(page()), (std::vector<QStringList>{{"ink", "picture"}}));
  // After the import the element names an asset of the document, so looking up its source there
  // must find the bytes.
  const QString source = *page().layers()[0].content()[1].sources().begin();
  EXPECT_TRUE(editing()->data().getAsset(source)) << source.toStdString();
}

TEST_F(HeldDocumentBlocTest, EditsWhosePreparationsOverlapAreAllKept) {
  place("slow");
  place("quick");
  workers.releaseOne();  // "slow" has its import done; "quick" still waits
  EXPECT_EQ(idsOf(page()), (std::vector<QStringList>{{"slow"}}));
  // Needs no import, so it overtakes "quick", which is still waiting.
  add(DocumentDescriptionChanged({.name = "Renamed"}));
  workers.releaseAll();
  // A handler must build on the state current after its wait. Had "quick" used the state from when
  // it was sent, "slow" and the new name would be lost here.
  EXPECT_EQ(idsOf(page()), (std::vector<QStringList>{{"slow", "quick"}}));
  EXPECT_EQ(editing()->metadata().name(), "Renamed");
  EXPECT_EQ(bloc->undoCount(), 3u);
}

TEST_F(HeldDocumentBlocTest, AHandlerThatNeverEndsIsLoggedAndEndsWithTheDocument) {
  place("stuck");
  // Longer waiting alone brings the warning; the handler is reported, not ended, and its import is
  // still held.
  scheduler.advance(5s);
  const bool logged = std::any_of(lines.begin(), lines.end(), [](const test_support::LoggedLine& line) {
    return line.level == LogLevel::Warning && line.message.contains("still running") &&
           line.detail.contains("ElementsCreated");
  });
  EXPECT_TRUE(logged);

  // The close must not wait for the held import, or a stuck handler would keep the document open
  // for good.
  test_support::TaskProbe<void> closing(bloc->close());
  EXPECT_TRUE(closing.done());
  EXPECT_EQ(bloc->state()->kind(), DocumentState::Kind::closing);
  workers.releaseAll();  // finishing late changes nothing
  EXPECT_EQ(bloc->state()->kind(), DocumentState::Kind::closing);
}

}  // namespace
}  // namespace quillet
