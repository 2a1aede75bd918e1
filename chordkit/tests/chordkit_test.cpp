/*
 * Tests the registry over a fake store whose load the test answers itself, so the time before the
 * load and the time after it can both be checked. The fixture and the fake store share one log,
 * which holds the answer to give and the texts saved. make leaves the load pending, while open
 * answers it as well. Each change is wrapped in a TaskProbe that tells whether it has finished and
 * whether it failed, and a counter records the notifications.
 */
#include <chordkit/shortcut_manager/chordkit.h>

#include <chordkit/tests/fake_chordkit_store.h>

#include <async_state/tests/log_capture.h>
#include <async_state/tests/task_probe.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillet {
namespace {

using test_support::FakeChordkitStore;
using test_support::TaskProbe;

const SingleActivator kCtrlZ = SingleActivator::of(Qt::Key_Z, Qt::ControlModifier);
const SingleActivator kCtrlY = SingleActivator::of(Qt::Key_Y, Qt::ControlModifier);
const SingleActivator kEscape = SingleActivator::of(Qt::Key_Escape);

// The intent's type is derived from the id, so "undo" gives "undoIntent"; the tests tell by it
// which definition won.
ShortcutDefinition definition(const char* id, SingleActivator activator) {
  return {QString::fromLatin1(id), {QString::fromLatin1(id) + QStringLiteral("Intent"), {}}, activator};
}

// The order matters: the expected saved texts and the order of getShortcuts follow undo, redo,
// exit.
std::vector<ShortcutDefinition> threeShortcuts() {
  return {definition("undo", kCtrlZ), definition("redo", kCtrlY), definition("exit", kEscape)};
}

class ChordkitTest : public ::testing::Test {
 protected:
  // A registry over a store holding `stored` (none: nothing stored), loaded.
  std::unique_ptr<Chordkit> open(std::optional<QString> stored) {
    // make attaches the listener before the answer arrives, so the load's own notification is
    // counted and tests start from 1.
    auto registry = make();
    store->answer.complete(std::move(stored));
    return registry;
  }
  std::unique_ptr<Chordkit> make() {
    // The registry owns the fake store, so the fixture keeps hold of the shared log to answer
    // loads and inspect saves.
    auto registry = std::make_unique<Chordkit>(threeShortcuts(), std::make_unique<FakeChordkitStore>(store));
    subscription = registry->addListener([this] { ++notified; });
    return registry;
  }

  std::shared_ptr<FakeChordkitStore::Log> store = std::make_shared<FakeChordkitStore::Log>();
  Subscription subscription;
  int notified = 0;
  test_support::LogCapture log;
};

TEST_F(ChordkitTest, DuplicateIdsAreRefused) {
  try {
    Chordkit registry({definition("undo", kCtrlZ), definition("undo", kCtrlY)},
                      std::make_unique<FakeChordkitStore>(store));
    FAIL() << "no error";
  } catch (const ChordkitArgumentError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Shortcut IDs must be unique."));
    EXPECT_EQ(error.invalidValue(), QStringLiteral("undo"));
    EXPECT_EQ(error.name(), QStringLiteral("definitions"));
  }
  // The constructor throws on the second definition, before it gets to load.
  EXPECT_EQ(store->loads, 0);
}

TEST_F(ChordkitTest, NothingStoredGivesTheDefaultsAndTellsListenersOnce) {
  const auto registry = open(std::nullopt);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(registry->isReady());
  EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), kCtrlZ);
  // The same unknown id gives none here and an exception from getActivator below.
  EXPECT_EQ(registry->getActivatorOrNull(QStringLiteral("nope")), std::nullopt);
  try {
    registry->getActivator(QStringLiteral("nope"));
    FAIL() << "no error";
  } catch (const ChordkitArgumentError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("No shortcut is registered with id."));
    EXPECT_EQ(error.name(), QStringLiteral("id"));
  }
  // Falling back to the defaults does not write them.
  EXPECT_TRUE(store->saved.isEmpty());
}

TEST_F(ChordkitTest, StoredMembersLoadOnlyWhenWellFormed) {
  struct Case {
    const char* member;
    SingleActivator expected;
  };
  const SingleActivator ctrlShiftZ = SingleActivator::of(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  // A result of kCtrlZ means that the member was refused and the default stayed. The second case
  // is accepted, but 1 and "true" are not the JSON value true, so it gives a plain Z.
  const Case cases[] = {
      {R"({"keyId": 90, "control": true, "shift": true, "alt": false, "meta": false})", ctrlShiftZ},
      {R"({"keyId": 90, "control": 1, "shift": "true"})", SingleActivator::of(Qt::Key_Z)},
      {R"({"keyId": 32, "meta": true})", SingleActivator::of(Qt::Key_Space, Qt::MetaModifier)},
      {R"({"keyId": 16777274})", SingleActivator::of(Qt::Key_F11)},
      {R"({"keyId": 1094, "alt": true})", SingleActivator{1094, false, false, true, false}},  // a Cyrillic letter
      {R"({"keyId": "90", "control": true})", kCtrlZ},                                        // not an integer
      {R"({"keyId": 90.5, "control": true})", kCtrlZ},
      {R"({"keyId": 40000000, "control": true})", kCtrlZ},  // no such key
      {R"({"keyId": -5})", kCtrlZ},
      {R"({"control": true})", kCtrlZ},
      {R"([90])", kCtrlZ},  // not an object
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    // A fresh log for each case, so that no answer carries over from the one before.
    store = std::make_shared<FakeChordkitStore::Log>();
    // "gone" has no definition and must be ignored; "redo" is absent and must keep its default.
    const auto registry = open(QStringLiteral(R"({"gone": {"keyId": 65}, "undo": %1})").arg(QLatin1String(c.member)));
    EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), c.expected);
    EXPECT_EQ(registry->getActivator(QStringLiteral("redo")), kCtrlY);
  }
  // A malformed member is skipped quietly; only a text that fails as a whole is logged.
  EXPECT_TRUE(log.problems().empty());
}

TEST_F(ChordkitTest, EverySaveWritesAllBindingsInRegistrationOrderAndDropsUnknownIds) {
  const auto registry = open(QStringLiteral(R"({"gone": {"keyId": 65}, "exit": {"keyId": 81, "control": true}})"));
  TaskProbe<void> changed(registry->updateBinding(
      QStringLiteral("redo"), SingleActivator::of(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)));
  ASSERT_TRUE(changed.done() && !changed.failed());
  // One for the load and one for the change.
  EXPECT_EQ(notified, 2);
  ASSERT_EQ(store->saved.size(), 1);
  // Only redo was changed, yet all three are written: undo with its default and exit with what was
  // loaded. "gone" never entered the bindings, so it is not in the text.
  EXPECT_EQ(store->saved[0],
            QStringLiteral(R"({"undo":{"keyId":90,"control":true,"shift":false,"alt":false,"meta":false},)"
                           R"("redo":{"keyId":90,"control":true,"shift":true,"alt":false,"meta":false},)"
                           R"("exit":{"keyId":81,"control":true,"shift":false,"alt":false,"meta":false}})"));

  TaskProbe<void> reset(registry->resetBinding(QStringLiteral("exit")));
  ASSERT_TRUE(reset.done() && !reset.failed());
  // The stored Ctrl+Q gives way to exit's default, Escape without modifiers.
  EXPECT_TRUE(store->saved.last().endsWith(
      QStringLiteral(R"("exit":{"keyId":16777216,"control":false,"shift":false,"alt":false,"meta":false}})")));
  // Resetting one shortcut leaves the earlier change of another in place.
  EXPECT_TRUE(store->saved.last().contains(QStringLiteral(R"("redo":{"keyId":90,"control":true,"shift":true)")));

  TaskProbe<void> defaults(registry->resetToDefaults());
  ASSERT_TRUE(defaults.done());
  EXPECT_EQ(registry->getActivator(QStringLiteral("redo")), kCtrlY);
  // The load, the update, the single reset and the full reset make 4.
  EXPECT_EQ(notified, 4);

  // The saved text reads back as the same bindings.
  Chordkit reread(threeShortcuts(), std::make_unique<FakeChordkitStore>(store));
  store->answer.complete(store->saved[0]);
  // Key 81 with control is Ctrl+Q, while exit's default is Escape, so this value must come from a
  // stored text.
  EXPECT_EQ(reread.getActivator(QStringLiteral("exit")), SingleActivator::of(Qt::Key_Q, Qt::ControlModifier));
}

TEST_F(ChordkitTest, ChangesOfUnregisteredIdsDoNothing) {
  const auto registry = open(std::nullopt);
  TaskProbe<void> update(registry->updateBinding(QStringLiteral("nope"), kCtrlY));
  TaskProbe<void> reset(registry->resetBinding(QStringLiteral("nope")));
  TaskProbe<void> swap(registry->swapBinding(QStringLiteral("nope"), kCtrlY));
  // An unknown id is no error: the function given to change returns false and the task ends early.
  EXPECT_TRUE(update.done() && !update.failed() && reset.done() && !reset.failed() && swap.done());
  // Still only the notification of the load.
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(store->saved.isEmpty());
}

TEST_F(ChordkitTest, AChangeBeforeTheLoadWaitsForItAndKeepsTheStoredBindings) {
  // The load is left unanswered here, so the change below has to wait in change.
  const auto registry = make();
  TaskProbe<void> changed(registry->updateBinding(QStringLiteral("redo"), kEscape));
  EXPECT_FALSE(changed.done());
  EXPECT_TRUE(store->saved.isEmpty());  // the defaults are not written over what is stored
  // Reads do not wait, so redo still shows its default.
  EXPECT_EQ(registry->getActivator(QStringLiteral("redo")), kCtrlY);

  // The answer lets the load finish and the waiting change go on. The stored text first puts redo
  // on key 82, and the change then replaces that with Escape.
  store->answer.complete(QStringLiteral(R"({"undo": {"keyId": 85, "control": true}, "redo": {"keyId": 82}})"));
  ASSERT_TRUE(changed.done() && !changed.failed());
  EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), SingleActivator::of(Qt::Key_U, Qt::ControlModifier));
  EXPECT_EQ(registry->getActivator(QStringLiteral("redo")), kEscape);  // the later change wins
  ASSERT_EQ(store->saved.size(), 1);
  // The one save carries undo as it was loaded, not its default Ctrl+Z, because it was encoded
  // after the load.
  EXPECT_TRUE(store->saved[0].startsWith(QStringLiteral(R"({"undo":{"keyId":85,"control":true)")));
  EXPECT_EQ(notified, 2);
}

TEST_F(ChordkitTest, AnUnreadableStoreIsLoggedAndNeverOverwrittenUntilAReset) {
  struct Case {
    const char* what;
    std::function<void(FakeChordkitStore::Log&)> answer;
  };
  // The first two texts make StoredShortcuts throw, one in parsing and one in the object check;
  // the third fails in the store's own load. All three end in the same handler.
  const Case cases[] = {
      {"damaged text", [](FakeChordkitStore::Log& s) { s.answer.complete(QStringLiteral(R"({"undo": {"keyId": 8)")); }},
      {"not an object", [](FakeChordkitStore::Log& s) { s.answer.complete(QStringLiteral("[1, 2]")); }},
      {"failed load",
       [](FakeChordkitStore::Log& s) { s.answer.fail(std::make_exception_ptr(std::runtime_error("unreadable"))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = std::make_shared<FakeChordkitStore::Log>();
    // The fixture lives through all the cases, so the count and the log are emptied by hand.
    notified = 0;
    log.lines.clear();
    const auto registry = make();
    c.answer(*store);
    // A failed load still completes ready; otherwise the change below would never finish.
    EXPECT_TRUE(registry->isReady());
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(log.problems().size(), 1u);
    EXPECT_TRUE(log.problems()[0].message.startsWith(QStringLiteral("Error loading shortcuts: ")));
    EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), kCtrlZ);

    // The edit and its notification come before the throw in change, so the task fails although
    // the new value holds.
    TaskProbe<void> changed(registry->updateBinding(QStringLiteral("undo"), kEscape));
    ASSERT_TRUE(changed.done());
    EXPECT_TRUE(changed.failed());  // reported, not silently dropped
    try {
      std::rethrow_exception(changed.error());
    } catch (const ChordkitNotSavedError&) {
    } catch (...) {
      ADD_FAILURE() << "another error";
    }
    EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), kEscape);  // kept in memory
    EXPECT_TRUE(store->saved.isEmpty());

    // The reset clears the flag set by the failed load, so this is the first change in the case to
    // reach the store.
    TaskProbe<void> reset(registry->resetToDefaults());
    ASSERT_TRUE(reset.done() && !reset.failed());
    EXPECT_EQ(store->saved.size(), 1);
  }
}

TEST_F(ChordkitTest, AFailedSaveFailsTheChangeAndKeepsItInMemory) {
  const auto registry = open(std::nullopt);
  // Here the load succeeded, so change does get as far as the store, and the failure comes from
  // the save itself.
  store->failSaves = true;
  TaskProbe<void> changed(registry->updateBinding(QStringLiteral("undo"), kEscape));
  ASSERT_TRUE(changed.done());
  EXPECT_TRUE(changed.failed());
  EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), kEscape);
  // Listeners are told before the save is tried, so the change that failed is counted too.
  EXPECT_EQ(notified, 2);
}

TEST_F(ChordkitTest, OneCombinationOnTwoShortcutsIsFoundAndCanBeSwapped) {
  const auto registry = open(std::nullopt);
  EXPECT_EQ(registry->conflictsOf(QStringLiteral("redo"), kCtrlZ), QStringList{QStringLiteral("undo")});
  // undo holds Ctrl+Z itself, but a shortcut's own binding is no conflict.
  EXPECT_TRUE(registry->conflictsOf(QStringLiteral("undo"), kCtrlZ).isEmpty());

  // updateBinding does not look for conflicts, so undo and redo now share Ctrl+Z.
  TaskProbe<void> same(registry->updateBinding(QStringLiteral("redo"), kCtrlZ));
  ShortcutMap shortcuts = registry->getShortcuts();
  ASSERT_EQ(shortcuts.size(), 2u);  // one activator fires one intent
  EXPECT_EQ(shortcuts[0].first, kCtrlZ);
  // redo is registered after undo, so its intent replaces undo's in the shared entry.
  EXPECT_EQ(shortcuts[0].second.type, QStringLiteral("redoIntent"));

  // Puts redo back on Ctrl+Y, so that the swap has a different combination to hand to undo.
  TaskProbe<void> reset(registry->resetBinding(QStringLiteral("redo")));
  // Counted here so that the check below measures the swap alone: two bindings change, but there
  // is one save.
  const int saves = store->saved.size();
  TaskProbe<void> swapped(registry->swapBinding(QStringLiteral("redo"), kCtrlZ));
  ASSERT_TRUE(swapped.done() && !swapped.failed());
  EXPECT_EQ(registry->getActivator(QStringLiteral("redo")), kCtrlZ);
  EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), kCtrlY);
  EXPECT_EQ(store->saved.size(), saves + 1);
  shortcuts = registry->getShortcuts();
  ASSERT_EQ(shortcuts.size(), 3u);
  // Entries follow the definitions, not the keys, so undo stays first with its new Ctrl+Y.
  EXPECT_EQ(shortcuts[0], std::make_pair(kCtrlY, ShortcutIntent{QStringLiteral("undoIntent"), {}}));
}

TEST_F(ChordkitTest, AListenerStopsWithItsSubscription) {
  const auto registry = open(std::nullopt);
  subscription.cancel();
  TaskProbe<void> changed(registry->updateBinding(QStringLiteral("undo"), kEscape));
  // The 1 comes from the load; the change made after cancel adds nothing.
  EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace quillet
