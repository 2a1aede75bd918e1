// Recording a shortcut in its settings row with real keys from xdotool, then
// reading it back as the next start does: a new registry over the same
// preferences file.

#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/shortcuts/application_chordkit.h>
#include <chordkit/key_recorder/key_recorder_list_tile.h>
#include <chordkit/shortcut_manager/chordkit.h>
#include <material_vireo/tests/x11_tests/x11_waits.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace quillet::test_support {
namespace {

// Joins the widget application with the settings fixture, whose store, scheduler, workers and
// directory the test uses for both starts.
class ShortcutRecorderX11Test : public WidgetApplication, public SettingsCubitTest {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
  }
  // Turns the manual clock and the event loop until the task ends.
  template <class T>
  bool settle(QCoro::Task<T> task) {
    // The probe takes over the task and records how it ended. A timeout yields false before
    // failed() is asked, so true means finished without an error.
    TaskProbe<T> probe(std::move(task));
    return QTest::qWaitFor(
               [&] {
                 scheduler.runDue();
                 return probe.done();
               },
               kX11Wait) &&
           !probe.failed();
  }
  // Blocks until xdotool exits and returns its exit code, 0 for success. The window handles the
  // sent events later, when the event loop turns, so each call is followed by a wait.
  static int xdotool(QStringList arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments); }
};

TEST_F(ShortcutRecorderX11Test, ARecordedRedoCombinationIsReadBackByTheNextStart) {
  const SingleActivator recorded = SingleActivator::of(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  {
    // The block ends the first registry, its window and its tile before the second start begins.
    std::unique_ptr<Chordkit> shortcuts = createApplicationChordkit(*store);
    ASSERT_TRUE(settle(shortcuts->ready()));
    // Keeps each save's probe alive after the callback returns. The window is declared later and
    // so destroyed first, taking its child tile with it while the probes and the registry still
    // exist.
    std::vector<std::unique_ptr<TaskProbe<void>>> saves;
    // Declared ahead of its construction because the callback captures the variable and uses it
    // once a key is recorded.
    KeyRecorderListTile* tile = nullptr;
    QWidget window;
    tile = new KeyRecorderListTile(
        shortcuts->getActivator(QStringLiteral("redo")),
        [&](const SingleActivator& activator) {
          saves.push_back(
              std::make_unique<TaskProbe<void>>(shortcuts->updateBinding(QStringLiteral("redo"), activator)));
          // The callback itself hands the new combination to the tile, without waiting for the
          // save.
          tile->setActivator(activator);
        },
        QStringLiteral("Redo"), &window);
    tile->resize(400, 56);
    window.resize(400, 56);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kX11Wait));

    // xdotool moves the pointer in screen coordinates, so the tile's centre is mapped to global
    // ones.
    const QPoint at = tile->mapToGlobal(tile->rect().center());
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                       QStringLiteral("click"), QStringLiteral("1")}),
              0);
    // The keys must not be sent before the click has started the recording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->isRecording(); }, kX11Wait));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+z")}), 0);
    // The save needs the manual clock turned to finish. The check for an empty list comes first
    // because back() needs an element.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          scheduler.runDue();
          return !saves.empty() && saves.back()->done();
        },
        kX11Wait));
    EXPECT_FALSE(saves.back()->failed());
    EXPECT_EQ(tile->activator(), recorded);
    EXPECT_FALSE(tile->isRecording());
  }

  // The next start: a new store and registry over the same file.
  JsonFilePreferencesStore next(dir.filePath(QStringLiteral("prefs.json")), scheduler, workers);
  std::unique_ptr<Chordkit> restarted = createApplicationChordkit(next);
  ASSERT_TRUE(settle(restarted->ready()));
  EXPECT_EQ(restarted->getActivator(QStringLiteral("redo")), recorded);
  // Undo still has Ctrl+Z, which differs from the recorded redo by Shift alone, so the saved
  // change touched one binding.
  EXPECT_EQ(restarted->getActivator(QStringLiteral("undo")), SingleActivator::of(Qt::Key_Z, Qt::ControlModifier));
}

}  // namespace
}  // namespace quillet::test_support
