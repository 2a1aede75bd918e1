/*
 * Drives the tool runtime through the handlers it installs, toggles, borrows and ends. The fixture
 * passes itself as the controller, so what the runtime reports lands in fixture fields such as
 * selectedTool, inputResets and sent, and fields such as editable, closed and pointer steer what
 * it finds. Probe handlers share one ledger, which lets a test ask how often a given handler was
 * disposed; many tests close with the check that this is exactly once for each. Time passes only
 * when a test advances host.clock, so delays are stepped and not waited for.
 */
#include <application/cubits/tests/tool_runtime_fixture.h>

namespace quillet::test_support {
namespace {

TEST_F(ToolRuntimeTest, ChangingToolInstallsANewHandlerAndEndsTheOldOnes) {
  // Holding the pointer keeps the old handler object alive after the switch, so its disposals can
  // still be asked for.
  const HandlerPtr initial = cubit.state().handler;
  const HandlerPtr first = run(cubit.changeTool(*this, {.index = 0, .allowBake = false}));
  ASSERT_TRUE(first);
  EXPECT_EQ(cubit.state().handler, first);
  EXPECT_EQ(cubit.state().index, 0);
  EXPECT_EQ(cubit.state().cursor, Qt::CrossCursor);
  EXPECT_EQ(cubit.state().foregrounds.size(), 1u);
  EXPECT_EQ(disposalsOf(initial), 1);
  ASSERT_TRUE(selectedTool);
  EXPECT_EQ(selectedTool->second, 0);
  EXPECT_EQ(inputResets, 1);

  // The temporary handler lies over the active one without replacing it. The next permanent change
  // therefore has two handlers to end, and the temporary foregrounds go with them.
  run(cubit.changeTemporaryHandlerIndex(*this, 1));
  const HandlerPtr temporary = cubit.state().temporaryHandler;
  ASSERT_TRUE(temporary);
  const HandlerPtr second = run(cubit.changeTool(*this, {.index = 1, .allowBake = false}));
  EXPECT_EQ(disposalsOf(first), 1);
  EXPECT_EQ(disposalsOf(temporary), 1);
  EXPECT_FALSE(cubit.state().temporaryHandler);
  EXPECT_FALSE(cubit.state().temporaryForegrounds);
  EXPECT_EQ(rendererDisposals, 2);  // the first tool's and the temporary one's
  EXPECT_EQ(cubit.state().handler, second);
  expectEachHandlerDisposedOnce();
}

TEST_F(ToolRuntimeTest, ChangeToolRefusesWhatItCannotInstall) {
  const HandlerPtr initial = cubit.state().handler;
  // The cases share one cubit and run in order. After each one the loop loads a two-pen list and
  // sets editable again, so a setup does not leak into the next case.
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::optional<int> index;
  } cases[] = {
      {"position below the list", [] {}, -1},
      {"position past the list", [] {}, 4},
      {"empty tool list", [this] { load({}); }, std::nullopt},
      {"read-only embedding", [this] { editable = false; }, 0},
      {"presentation or no document", [this] { host.leaveEditing(), state = nullptr; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    EXPECT_FALSE(run(cubit.changeTool(*this, {.index = c.index, .allowBake = false})));
    EXPECT_EQ(cubit.state().handler, initial);
    load({pen("p1"), pen("p2")});
    editable = true;
  }
  // The count is still one after five refusals, so a refused change must be detected before a
  // handler is built, or there would be handlers left to dispose.
  EXPECT_EQ(ledger.made(), 1);
  EXPECT_TRUE(cubit.getHandler(false, false) != cubit.getHandler(false, false));
}

TEST_F(ToolRuntimeTest, AFailingForegroundLeavesTheOldToolInPlace) {
  const HandlerPtr first = run(cubit.changeTool(*this, {.index = 0, .allowBake = false}));
  // The handler is built here and passed in through the options, because the failure has to be
  // armed before the runtime asks for foregrounds.
  auto failing = std::make_shared<ProbeHandler>(tools()[1], ledger, &rendererDisposals);
  failing->failForegrounds = true;
  // Foregrounds have to be made before the old tool is given up: the exception reaches the caller
  // while the first handler is still installed, undisposed and with its own foreground intact.
  EXPECT_THROW(run(cubit.changeTool(*this, {.index = 1, .handler = failing, .allowBake = false})), std::runtime_error);
  EXPECT_EQ(cubit.state().handler, first);
  EXPECT_EQ(disposalsOf(first), 0);
  EXPECT_EQ(rendererDisposals, 0);
}

TEST_F(ToolRuntimeTest, ActionToolsActAndEndWithoutBeingInstalled) {
  const HandlerPtr first = run(cubit.changeTool(*this, {.index = 0, .allowBake = false}));
  // Position 3 holds an action tool. The call returns its handler already disposed, while the
  // state keeps the handler of position 0.
  const HandlerPtr undo = run(cubit.changeTool(*this, {.index = 3, .select = true, .allowBake = false}));
  ASSERT_TRUE(undo);
  EXPECT_EQ(cubit.state().handler, first);
  EXPECT_EQ(disposalsOf(undo), 1);
  expectEachHandlerDisposedOnce();
}

TEST_F(ToolRuntimeTest, ToggledHandlerIsKeptAndReusedByToolId) {
  const HandlerPtr active = cubit.state().handler;
  // Selecting position 2 toggles it beside the active handler. The three calls in this test go on,
  // off and on again: the first returns a handler, the second returns null, and the third returns
  // the first handler once more.
  const HandlerPtr on = run(cubit.changeTool(*this, {.index = 2, .select = true}));
  ASSERT_TRUE(on);
  EXPECT_EQ(cubit.state().handler, active);
  EXPECT_EQ(cubit.state().toggleableHandlers.at(2), on);
  EXPECT_EQ(cubit.state().toggleableForegrounds.at(2).size(), 1u);

  EXPECT_FALSE(run(cubit.changeTool(*this, {.index = 2, .select = true})));
  EXPECT_TRUE(cubit.state().toggleableHandlers.empty());
  EXPECT_EQ(disposalsOf(on), 0);  // kept for its id
  EXPECT_EQ(run(cubit.changeTool(*this, {.index = 2, .select = true})), on);
  expectEachHandlerDisposedOnce();
}

TEST_F(ToolRuntimeTest, ToggledHandlerWithoutIdEndsWhenSwitchedOff) {
  // Without an id there is nothing to find the handler by later, so switching it off has to end it
  // instead of keeping it.
  load({pen("p1"), grid(std::nullopt)});
  const HandlerPtr on = run(cubit.enableHandler(*this, 1));
  EXPECT_TRUE(cubit.disableHandler(*this, 1));
  EXPECT_EQ(disposalsOf(on), 1);
  // Nothing is enabled at position 1 any more, so a second switch-off reports false and must not
  // dispose again.
  EXPECT_FALSE(cubit.disableHandler(*this, 1));
  // The variable still owns the old handler, so a new one cannot get the same address and the
  // comparison is reliable.
  EXPECT_NE(run(cubit.enableHandler(*this, 1)), on);
  expectEachHandlerDisposedOnce();
}

TEST_F(ToolRuntimeTest, ToolListChangesMoveOrEndToggledAndActiveHandlers) {
  run(cubit.changeTool(*this, {.index = 1, .allowBake = false}));
  const HandlerPtr active = cubit.state().handler;
  const HandlerPtr on = run(cubit.enableHandler(*this, 2));
  const std::vector<Tool> before = tools();

  // Moved: re-keyed, not rebuilt; the active tool only changes its index.
  load({before[2], before[1], before[0], before[3]});
  // Loading a list does not move handlers by itself; this call compares them with it. Swapping
  // positions 0 and 2 moves the toggled handler from key 2 to key 0, while the active tool, in the
  // middle, stays at 1.
  run(cubit.updateIndex(*this));
  EXPECT_EQ(cubit.state().toggleableHandlers.at(0), on);
  EXPECT_EQ(cubit.state().handler, active);
  EXPECT_EQ(cubit.state().index, 1);
  EXPECT_EQ(disposalsOf(on), 0);

  // Deleted: the toggled handler ends with its foregrounds; the tool now at
  // the active position becomes active.
  const int renderersBefore = rendererDisposals;
  // Both the active tool and the toggled one are gone from this list. Position 1 now holds the
  // former fourth tool, which is why the check below looks for before[3].
  load({before[0], before[3]});
  run(cubit.updateIndex(*this));
  EXPECT_TRUE(cubit.state().toggleableHandlers.empty());
  EXPECT_EQ(disposalsOf(on), 1);
  EXPECT_NE(cubit.state().handler, active);
  EXPECT_TRUE(cubit.state().handler->tool() == before[3]);
  EXPECT_GT(rendererDisposals, renderersBefore);

  // Shorter than the position: nothing changes.
  const HandlerPtr now = cubit.state().handler;
  load({before[0]});
  run(cubit.updateIndex(*this));
  EXPECT_EQ(cubit.state().handler, now);
  expectEachHandlerDisposedOnce();
}

TEST_F(ToolRuntimeTest, ChangedRecordsKeepHandlersOfTheSameKind) {
  run(cubit.changeTool(*this, {.index = 0, .allowBake = false}));
  const HandlerPtr active = cubit.state().handler;
  const Tool renamed = tools()[0].withName(QStringLiteral("Fine"));
  // The id and the kind are unchanged, so the handler stays and only takes over the new record.
  // Rebuilding it would lose whatever it was in the middle of.
  run(cubit.updateTool(*this, renamed));
  EXPECT_EQ(cubit.state().handler, active);
  EXPECT_TRUE(active->tool() == renamed);

  // The id is the same but the kind is not. A pen's handler cannot serve a hand tool, so here the
  // handler is replaced and the old one ends.
  run(cubit.updateTool(*this, Tool(HandTool({.id = "p1"}))));
  EXPECT_NE(cubit.state().handler, active);
  EXPECT_EQ(disposalsOf(active), 1);

  const HandlerPtr on = run(cubit.enableHandler(*this, 2));
  const Tool wider = tools()[2].withName(QStringLiteral("Wide"));
  // Toggled handlers follow the same rule through a call of their own, which takes a list of
  // changed records.
  run(cubit.updateTogglingTools(*this, {wider}));
  EXPECT_EQ(cubit.state().toggleableHandlers.at(2), on);
  EXPECT_TRUE(on->tool() == wider);
  expectEachHandlerDisposedOnce();
}

TEST_F(ToolRuntimeTest, TemporaryHandlersEndOnTheRightEvent) {
  struct Case {
    const char* name;
    std::function<void()> install;
    // The value 99 stands for a handler that pointer-downs do not end; the loop below caps the
    // number it really sends at three.
    int downsSurvived;  // pointer-downs it lives through
    bool endsOnRelease;
  } cases[] = {
      {"mouse-button mapping", [this] { run(cubit.changeTemporaryHandlerIndex(*this, 1)); }, 0, false},
      {"allow click", [this] { run(cubit.changeTemporaryHandler(*this, tools()[1])); }, 1, false},
      {"hand while held", [this] { cubit.changeTemporaryHandlerMove(*this); }, 99, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.install();
    const HandlerPtr temporary = cubit.state().temporaryHandler;
    ASSERT_TRUE(temporary);
    // Sends 0, 1 and 3 pointer-downs for the three cases, and the handler must outlive them all.
    for (int i = 0; i < std::min(c.downsSurvived, 3); ++i) cubit.resetDownHandler(*this);
    EXPECT_EQ(cubit.state().temporaryHandler, temporary);
    if (c.endsOnRelease) {
      cubit.resetReleaseHandler(*this);
    } else {
      // The release comes first to show that it has no effect, then one more down ends the
      // handler: the first down for the button mapping, the second for the allowed click.
      cubit.resetReleaseHandler(*this);
      EXPECT_EQ(cubit.state().temporaryHandler, temporary) << "a release does not end it";
      cubit.resetDownHandler(*this);
    }
    EXPECT_FALSE(cubit.state().temporaryHandler);
    EXPECT_EQ(disposalsOf(temporary), 1);
  }
  expectEachHandlerDisposedOnce();
}

TEST_F(ToolRuntimeTest, ReplacedTemporaryHandlersEndExactlyOnce) {
  run(cubit.changeTemporaryHandlerIndex(*this, 0));
  const HandlerPtr first = cubit.state().temporaryHandler;
  EXPECT_EQ(run(cubit.changeTemporaryHandlerIndex(*this, 0)), first);  // already temporary
  cubit.changeTemporaryHandlerMove(*this);                             // replaces it
  EXPECT_EQ(disposalsOf(first), 1);
  // A temporary choice that is not installed leaves no disposed handler behind.
  run(cubit.changeTemporaryHandler(*this, tools()[3]));
  // Position 3 is an action tool, which acts and ends at once. The slot must be empty afterwards,
  // since a disposed handler left there would receive input and be disposed again.
  EXPECT_FALSE(cubit.state().temporaryHandler);
  run(cubit.changeTool(*this, {.index = 0, .allowBake = false}));
  run(cubit.changeTemporaryHandlerIndex(*this, 1));
  run(cubit.updateTool(*this, tools()[0]));  // drops the temporary handler
  EXPECT_FALSE(cubit.state().temporaryHandler);
  // This handler is made by the test but recorded in the same ledger, so the final check also
  // covers a handler handed in from outside.
  const HandlerPtr presenter = std::make_shared<ProbeHandler>(Tool(HandTool()), ledger, &rendererDisposals);
  run(cubit.updateHandler(*this, presenter));  // hands over
  EXPECT_EQ(cubit.state().handler, presenter);
  expectEachHandlerDisposedOnce();
}

TEST_F(ToolRuntimeTest, HandlerForToolFindsByIdNotByRecord) {
  run(cubit.enableHandler(*this, 2));
  const HandlerPtr on = cubit.state().toggleableHandlers.at(2);
  // The argument is a newly built record that shares only its id with the enabled tool. An unknown
  // id, or no tool at all, finds nothing.
  EXPECT_EQ(cubit.getHandlerForTool(grid("g")), on);
  EXPECT_FALSE(cubit.getHandlerForTool(grid("other")));
  EXPECT_FALSE(cubit.getHandlerForTool(std::nullopt));

  int built = 0;
  cubit.useHandler(
      *this, 2,
      [&](Handler& h) {
        ++built;
        EXPECT_EQ(&h, on.get());
      },
      true);
  // Position 1 is neither active nor toggled, so a handler is made just for this call and must be
  // ended after the callback.
  cubit.useHandler(
      *this, 1,
      [&](Handler& h) {
        ++built;
        EXPECT_TRUE(h.tool() == tools()[1]);
      },
      true);
  EXPECT_EQ(built, 2);
  expectEachHandlerDisposedOnce();  // the one made for the call too
}

TEST_F(ToolRuntimeTest, SelectionOperations) {
  const Tool a = tools()[0], b = tools()[1];
  cubit.changeSelection(SelectionItem(a));
  // Choosing the selected item again clears the selection. Passing false, as below, turns this
  // toggling off and the item stays selected.
  cubit.changeSelection(SelectionItem(a));
  EXPECT_FALSE(cubit.state().selection);
  cubit.changeSelection(SelectionItem(a));
  cubit.changeSelection(SelectionItem(a), false);
  ASSERT_TRUE(cubit.state().selection);

  cubit.insertSelection(SelectionItem(b));
  EXPECT_EQ(cubit.state().selection->selected().size(), 2u);
  // Taking out the last item leaves no selection at all, not an empty one. Inserting the same item
  // twice ends the same way.
  cubit.removeSelection({SelectionItem(a), SelectionItem(b)});
  EXPECT_FALSE(cubit.state().selection);
  cubit.insertSelection(SelectionItem(a));
  cubit.insertSelection(SelectionItem(a));
  EXPECT_FALSE(cubit.state().selection);

  cubit.insertSelection(SelectionItem(a));
  // A pinned selection survives an ordinary reset; only the forced one, with true, clears it.
  cubit.togglePin();
  cubit.resetSelection();
  EXPECT_TRUE(cubit.state().selection);
  cubit.resetSelection(true);
  EXPECT_FALSE(cubit.state().selection);
}

TEST_F(ToolRuntimeTest, SameCursorEmitsNothingAndEveryOtherEmissionNotifies) {
  int emitted = 0;
  auto sub = cubit.subscribe([&](const ToolRuntimeState&) { ++emitted; });
  cubit.setCursor(std::nullopt);
  EXPECT_EQ(emitted, 0);
  cubit.setCursor(Qt::IBeamCursor);
  // Setting the index to its present value still emits. Only an unchanged cursor is dropped, so
  // the count is one for the new cursor plus one for this call.
  cubit.setIndex(cubit.state().index);
  EXPECT_EQ(emitted, 2);
}

TEST_F(ToolRuntimeTest, DelayedRebuildsCoalesceAndAnImmediateOneDropsThem) {
  run(cubit.changeTool(*this, {.index = 0, .allowBake = false}));
  int rebuilt = 0;
  auto sub = cubit.subscribe([&](const ToolRuntimeState&) { ++rebuilt; });
  // The three requests fall within one delay and must end in a single rebuild: none after 5 ms,
  // one by 25 ms.
  for (int i = 0; i < 3; ++i) auto request = cubit.delayedRefreshForegrounds(*this);
  host.clock.advance(std::chrono::milliseconds(5));
  EXPECT_EQ(rebuilt, 0);
  host.clock.advance(std::chrono::milliseconds(20));
  EXPECT_EQ(rebuilt, 1);

  rebuilt = 0;
  auto delayed = cubit.delayedRefreshForegrounds(*this);
  // The immediate rebuild covers the pending one, so after another 40 ms the count is still one
  // and not two.
  auto immediate = cubit.refreshForegrounds(*this);
  host.clock.advance(std::chrono::milliseconds(40));
  EXPECT_EQ(rebuilt, 1);
  expectEachHandlerDisposedOnce();
}

TEST_F(ToolRuntimeTest, RefreshBakesFullyOnlyWhenRendererStatesChange) {
  run(cubit.changeTool(*this, {.index = 0, .allowBake = false}));
  // The handler asks for element e to be hidden; the refresh has to carry this over to the
  // renderer cubit's state.
  probe(cubit.state().handler)->states = {{QStringLiteral("e"), RendererState::hidden}};
  run(cubit.refresh(*this, false));
  EXPECT_EQ(renderer.state().rendererStates.value(QStringLiteral("e")), RendererState::hidden);
  EXPECT_EQ(cubit.state().foregrounds.size(), 1u);
  EXPECT_EQ(rendererDisposals, 1);  // the foreground it replaced
  // Once the controller reports itself closed, a refresh must leave the foregrounds as the very
  // same objects.
  closed = true;
  const Renderers kept = cubit.state().foregrounds;
  run(cubit.refresh(*this, true));
  EXPECT_EQ(cubit.state().foregrounds, kept);
}

TEST_F(ToolRuntimeTest, PresenceCarriesPointerAndDrawnElements) {
  cubit.bindController(this);
  run(cubit.changeTool(*this, {.index = 0, .allowBake = false}));
  host.clock.advance(std::chrono::milliseconds(60));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].cursor, host.transform.localToGlobal(QPointF()));
  EXPECT_TRUE(sent[0].foreground.empty());
  EXPECT_EQ(sent[0].name, QStringLiteral("Ada"));

  probe(cubit.state().handler)->drawsElement = true;
  run(cubit.refresh(*this, false));
  // A pointer that moves without a pause is still told every 50 ms, with
  // where it is at that moment; a burst of changes is told once.
  for (int i = 1; i <= 10; ++i) {
    pointer = QPointF(10 * i, 20);
    cubit.scheduleNetworkingState();
    host.clock.advance(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].cursor, host.transform.localToGlobal(QPointF(50, 20)));
  EXPECT_EQ(sent[2].cursor, host.transform.localToGlobal(QPointF(100, 20)));
  EXPECT_EQ(sent[2].foreground.size(), 1u);
  host.clock.advance(std::chrono::milliseconds(60));
  EXPECT_EQ(sent.size(), 3u);
  run(cubit.close());
  // After closing, a request must not start the timer again, so nothing more is sent.
  cubit.scheduleNetworkingState();
  host.clock.advance(std::chrono::milliseconds(60));
  EXPECT_EQ(sent.size(), 3u);
}

}  // namespace
}  // namespace quillet::test_support
