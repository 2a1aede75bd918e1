/*
 * Covers the path of a change through the holder: the new record becomes the state, subscribers
 * hear it, and the save finishes once the scheduler runs. Further tests look at flags, the full
 * reset, the comparison with the running version and the refusal after close(). Tests that involve
 * the version start a task first and complete or fail the pending answer later, so other changes
 * can happen in between. The last test builds its own holder, because its store has to fail.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>

#include <tov_file_system/api/atomic_write.h>

namespace quillet {
namespace {

using test_support::SettingsCubitTest;
using test_support::TaskProbe;
using test_support::texts;

TEST_F(SettingsCubitTest, AnEqualRecordIsHeardOnlyTheFirstTimeButAlwaysWrittenWhole) {
  finish(cubit->changeShowVerboseLogs(false));
  EXPECT_EQ(emitted.size(), 1u) << "the first emission passes although nothing changed";
  EXPECT_TRUE(cubit->hasEmitted());

  // Drop one key behind the holder's back: the next save writes it again.
  dropKey("theme_mode");
  // The record is equal again and the first emission is spent, so nothing is emitted, but the save
  // runs and restores the dropped key.
  finish(cubit->changeShowVerboseLogs(false));
  EXPECT_EQ(emitted.size(), 1u);
  EXPECT_TRUE(store->containsKey(QStringLiteral("theme_mode")));

  finish(cubit->changeShowVerboseLogs(true));
  finish(cubit->changeBannerVisibility(BannerVisibility::never));
  ASSERT_EQ(emitted.size(), 3u);
  EXPECT_TRUE(reread().showVerboseLogs());
  EXPECT_EQ(reread().bannerVisibility(), BannerVisibility::never);
}

TEST_F(SettingsCubitTest, ASliderDragEndsWithItsLastValueStored) {
  std::vector<std::unique_ptr<TaskProbe<void>>> saves;
  // The changes run from 0.05 to 1.0 without letting the scheduler run in between, so the saves
  // overlap. Whatever the store does with the earlier ones, each task has to finish and 1.0 must
  // be the value left in the file.
  for (int step = 1; step <= 20; ++step)
    saves.push_back(std::make_unique<TaskProbe<void>>(cubit->changeImageScale(step / 20.0)));
  scheduler.runDue();
  for (const auto& save : saves) {
    ASSERT_TRUE(save->done());
    EXPECT_FALSE(save->failed());
  }
  EXPECT_EQ(emitted.size(), 20u);
  // A fresh store reads the file the last write left.
  store.reset();
  // The holder was built on the store just destroyed, so no operation on it may follow from here.
  const JsonFilePreferencesStore reopened(dir.filePath(QStringLiteral("prefs.json")), scheduler, workers);
  EXPECT_EQ(QuilletSettings::fromPreferences(reopened).imageScale(), 1.0);
}

TEST_F(SettingsCubitTest, FlagsStayUniqueInTheirFirstOrder) {
  struct Case {
    List<QString> before;
    bool add;
    const char* flag;
    List<QString> after;
  };
  const std::vector<Case> cases = {
      {texts({"a"}), true, "b", texts({"a", "b"})},
      {texts({"a", "b"}), true, "a", texts({"a", "b"})},
      {texts({"a", "b", "a"}), true, "b", texts({"a", "b"})},
      {texts({"a"}), false, "x", texts({"a"})},
      // Every copy goes, or the switch of a flag brought twice could not turn it off.
      {texts({"a", "b", "a"}), false, "a", texts({"b"})},
  };
  for (const Case& c : cases) {
    // Seeding through resetSettings puts repeated flags into the record, which addFlag would not
    // produce. It also replaces what the previous case left behind.
    finish(cubit->resetSettings(
        [&](const QuilletSettings& current, const QuilletSettings&) { return current.withFlags(c.before); }));
    // Adding tidies the list too: {a, b, a} plus b gives {a, b}, with the first copy of a keeping
    // its place.
    finish(c.add ? cubit->addFlag(QString::fromLatin1(c.flag)) : cubit->removeFlag(QString::fromLatin1(c.flag)));
    EXPECT_EQ(cubit->state().flags(), c.after) << c.flag;
    EXPECT_EQ(reread().flags(), c.after) << c.flag;
  }
  finish(cubit->resetFlags());
  EXPECT_TRUE(reread().flags().empty());
}

TEST_F(SettingsCubitTest, ResettingEverythingKeepsHistoryAndConnections) {
  const List<AssetLocation> history = {AssetLocation({.path = QStringLiteral("/a.qlet")})};
  const List<ExternalStorage> connections = {LocalStorage({.name = QStringLiteral("Disk")})};
  finish(cubit->resetSettings([&](const QuilletSettings& current, const QuilletSettings&) {
    return current.withHistory(history)
        .withConnections(connections)
        .withLastVersion(QStringLiteral("1.0"))
        .withFlags(texts({"collaboration"}))
        .withPenOnlyInput(true)
        .withGridView(true);
  }));
  finish(cubit->resetAllSettings());
  EXPECT_EQ(cubit->state(), QuilletSettings().withHistory(history).withConnections(connections));
  EXPECT_EQ(reread(), cubit->state());

  // Before the reset the recorded version was 1.0, the same as the answer given below. The result
  // is true because the reset cleared it, and a missing version counts as different.
  TaskProbe<bool> newer(cubit->hasNewerVersion());
  version.answer.complete(QStringLiteral("1.0"));
  ASSERT_TRUE(newer.done());
  EXPECT_TRUE(*newer.value()) << "no recorded version";
}

TEST_F(SettingsCubitTest, TheVersionIsRecordedOnTheRecordCurrentAfterTheWait) {
  TaskProbe<void> update(cubit->updateLastVersion());
  // This change lands while the update still waits for the version. Had the update kept the record
  // from before the wait, its save would turn verbose logs off again.
  finish(cubit->changeShowVerboseLogs(true));
  version.answer.complete(QStringLiteral("2.1.0"));
  scheduler.runDue();
  ASSERT_TRUE(update.done());
  EXPECT_FALSE(update.failed());
  EXPECT_EQ(reread().lastVersion(), QStringLiteral("2.1.0"));
  EXPECT_TRUE(reread().showVerboseLogs());

  // The version is already known by now, so the probe has its value at once and needs no run of
  // the scheduler.
  TaskProbe<bool> same(cubit->hasNewerVersion());
  EXPECT_FALSE(*same.value());
  // Plain inequality: a recorded version newer than the running one counts.
  finish(cubit->resetSettings([](const QuilletSettings& current, const QuilletSettings&) {
    return current.withLastVersion(QStringLiteral("9.0"));
  }));
  TaskProbe<bool> older(cubit->hasNewerVersion());
  EXPECT_TRUE(*older.value());
}

TEST_F(SettingsCubitTest, AVersionThatCannotBeReadChangesNothing) {
  TaskProbe<void> update(cubit->updateLastVersion());
  version.answer.fail(std::make_exception_ptr(std::runtime_error("no package")));
  ASSERT_TRUE(update.failed());
  EXPECT_TRUE(emitted.empty());
  EXPECT_FALSE(store->containsKey(QStringLiteral("last_version")));
}

TEST_F(SettingsCubitTest, AClosedHolderRefusesChangesAndWritesNothing) {
  cubit->close();
  // A change on a closed holder throws at the call, before there is a task to wait for. The
  // version update below reports its failure through the task instead.
  EXPECT_THROW((void)cubit->changeShowVerboseLogs(true), SettingsClosedError);
  EXPECT_FALSE(store->containsKey(QStringLiteral("show_verbose_logs")));
  EXPECT_FALSE(log.problems().empty());

  TaskProbe<void> update(cubit->updateLastVersion());
  version.answer.complete(QStringLiteral("1.0"));
  EXPECT_TRUE(update.failed());
}

TEST(SettingsCubitSaveTest, AFailedSaveFailsTheTaskAndKeepsTheRecord) {
  QTemporaryDir dir;
  ManualScheduler scheduler;
  InlineWorkers workers;
  test_support::LogCapture log;
  // The store's folder is a file, so nothing can be written below it.
  writeFileAtomically(dir.filePath(QStringLiteral("blocker")), "x");
  JsonFilePreferencesStore store(dir.filePath(QStringLiteral("blocker/prefs.json")), scheduler, workers);
  NoSettingsWindow window;
  test_support::PendingVersion version;
  // The holder comes last so that it is destroyed before the store, window and version it was
  // built on.
  SettingsCubit cubit(QuilletSettings(), store, window, version);
  TaskProbe<void> saved(cubit.changeShowVerboseLogs(true));
  scheduler.runDue();
  ASSERT_TRUE(saved.done());
  EXPECT_TRUE(saved.failed());
  // The record is changed before the save and is not rolled back when that fails, so holder and
  // store can differ afterwards; the failed task is how the caller learns of it.
  EXPECT_TRUE(cubit.state().showVerboseLogs());
}

}  // namespace
}  // namespace quillet
