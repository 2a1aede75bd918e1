/*
 * Drives a key recorder, and the list tile built around one, with synthetic key and mouse events,
 * and checks the text that labels a key combination. Key events are sent straight to the recorder;
 * those it leaves unaccepted travel up to the parent window, which counts presses, so the count
 * tells what was swallowed and what passed on. Recorded combinations land in a vector of the
 * fixture. Qt needs a QApplication before the first widget, so each test reaches app() first,
 * directly or through a Window member.
 */
#include <chordkit/key_recorder/key_recorder.h>
#include <chordkit/key_recorder/key_recorder_list_tile.h>
#include <chordkit/l10n/chordkit_localizations.h>
#include <chordkit/shortcut_localizer/shortcut_localizer.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillet {
namespace {

// Created on the first call and never deleted, so one instance serves the whole program.
// QApplication keeps referring to argc and argv, which is why they are static rather than plain
// locals.
QApplication& app() {
  static int argc = 1;
  static char name[] = "chordkit_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Base classes are constructed in the order they are listed, so naming this one before QWidget
// makes the application exist by the time the QWidget constructor needs it.
struct AppFirst {
  AppFirst() { app(); }
};

// A window whose own key handler counts what passes the recorder.
class Window final : private AppFirst, public QWidget {
 public:
  int keyPresses = 0;

 protected:
  // Reached when a child leaves a key press unaccepted, as Qt then offers it to the parent.
  // Releases are not counted.
  void keyPressEvent(QKeyEvent* event) override {
    ++keyPresses;
    event->accept();
  }
};

class KeyRecorderTest : public ::testing::Test {
 protected:
  // Adding the recorder to the layout makes the window its parent, so the window deletes it. The
  // label's text shows which recording state the builder was given.
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    recorder = new KeyRecorder([this](const SingleActivator& a) { recorded.push_back(a); },
                               [](bool recording, std::function<void()>) {
                                 return new QLabel(recording ? QStringLiteral("recording") : QStringLiteral("idle"));
                               });
    layout->addWidget(recorder);
    window.show();
    // A widget has keyboard focus only in the active window, so focus is requested after the wait.
    // If activation fails, the fatal assertion keeps the test body from running.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    recorder->setFocus();
  }

  Window window;
  KeyRecorder* recorder = nullptr;
  std::vector<SingleActivator> recorded;
};

TEST_F(KeyRecorderTest, ModifiersAloneBuildUpAndTheNextKeyIsRecorded) {
  recorder->toggleRecording();
  ASSERT_TRUE(recorder->hasFocus());
  EXPECT_EQ(qobject_cast<QLabel*>(recorder->content())->text(), QStringLiteral("recording"));
  for (const Qt::Key modifier :
       {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Super_L, Qt::Key_Super_R}) {
    QTest::keyPress(recorder, modifier);
  }
  QTest::keyRelease(recorder, Qt::Key_Shift);
  EXPECT_TRUE(recorded.empty());
  EXPECT_TRUE(recorder->isRecording());

  // The first key that is not a modifier completes the recording. QTest sends its own Control and
  // Shift presses before Z, so a single entry also shows that those were not recorded.
  QTest::keyPress(recorder, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], SingleActivator::of(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(qobject_cast<QLabel*>(recorder->content())->text(), QStringLiteral("idle"));
  EXPECT_EQ(window.keyPresses, 0);  // every event while recording was the recorder's
}

TEST_F(KeyRecorderTest, RepeatsAndReleasesAreSwallowedWhileRecording) {
  recorder->toggleRecording();
  QTest::keyRelease(recorder, Qt::Key_A);
  // The closing true marks this press as an auto-repeat, as from a key held down since before
  // recording began. It must neither complete the recording nor reach the window.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
  QApplication::sendEvent(recorder, &repeat);
  EXPECT_TRUE(recorded.empty());
  EXPECT_TRUE(recorder->isRecording());
  EXPECT_EQ(window.keyPresses, 0);
}

TEST_F(KeyRecorderTest, WhenNotRecordingKeysAndShortcutsPassOn) {
  int fired = 0;
  QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &window);
  QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });

  QTest::keyClick(recorder, Qt::Key_A);
  EXPECT_EQ(window.keyPresses, 1);
  QTest::keyClick(recorder, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(recorded.empty());

  // Recording takes the combination before any shortcut of the window.
  recorder->toggleRecording();
  // QTest presses Control by itself before Z, and the window may have counted that press above, so
  // the baseline is read here instead of being assumed to be 1.
  const int passed = window.keyPresses;
  QTest::keyClick(recorder, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(window.keyPresses, passed);
  ASSERT_EQ(recorded.size(), 1u);

  // Toggling twice stops recording without recording anything.
  recorder->toggleRecording();
  recorder->toggleRecording();
  // With recording off again, B takes the same way as A did at the start and adds one press to the
  // window's count.
  QTest::keyClick(recorder, Qt::Key_B);
  EXPECT_EQ(recorded.size(), 1u);
  EXPECT_EQ(window.keyPresses, passed + 1);
}

TEST(ShortcutLocalizerTest, LabelsJoinModifiersAndTheKeyName) {
  app();
  struct Case {
    SingleActivator activator;
    const char* english;
  };
  // Modifier flags are a set without an order, so the sequence Ctrl, Shift, Alt comes from the
  // localizer. In "Ctrl++" the first plus is the separator and the second the key's name.
  const Case cases[] = {
      {SingleActivator::of(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), "Ctrl+Shift+Z"},
      {SingleActivator::of(Qt::Key_Space, Qt::MetaModifier), "Meta+Space"},
      {SingleActivator::of(Qt::Key_F11), "F11"},
      {SingleActivator::of(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier), "Ctrl+Shift+Alt+E"},
      {SingleActivator::of(Qt::Key_Plus, Qt::ControlModifier), "Ctrl++"},
      {SingleActivator::of(Qt::Key_MediaPrevious), "Media Previous"},
      {SingleActivator::of(Qt::Key_MediaNext), "Media Next"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutLocalizer::localize(nullptr, c.activator), QString::fromLatin1(c.english));
  }
  QWidget german;
  // The translation is attached to this widget and found through it: the first case reads
  // Ctrl+Shift+Z without a widget and Strg+Umschalt+Z with this one.
  ChordkitLocalizations::install(german, lookupChordkitLocalizations(LocaleTag::parse(u"de")));
  EXPECT_EQ(ShortcutLocalizer::localize(&german, cases[0].activator), QStringLiteral("Strg+Umschalt+Z"));
}

class KeyRecorderListTileTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE leaves the function it stands in with a plain return, so this helper has to return
  // void.
  void show(KeyRecorderListTile& tile) {
    tile.show();
    QApplication::setActiveWindow(&tile);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tile));
  }
  // The row is looked up at each tap instead of being kept, so a test can tap again after the tile
  // has changed its content.
  void tap(KeyRecorderListTile& tile) {
    QWidget* row = tile.recorder().content();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, row->height() / 2));
  }

  Window guard;  // the application first
  std::vector<SingleActivator> recorded;
  KeyRecorderListTile::OnRecorded record = [this](const SingleActivator& a) { recorded.push_back(a); };
};

TEST_F(KeyRecorderListTileTest, TappingRecordsAndTheOwnerShowsTheNewCombination) {
  KeyRecorderListTile tile(SingleActivator::of(Qt::Key_Z, Qt::ControlModifier), record, QStringLiteral("Undo"));
  show(tile);
  EXPECT_EQ(tile.chip()->text(), QStringLiteral("Ctrl+Z"));
  EXPECT_EQ(tile.resetButton(), nullptr);  // no reset offered

  tap(tile);
  ASSERT_TRUE(tile.isRecording());
  EXPECT_TRUE(tile.isSelected());
  EXPECT_EQ(tile.chip()->text(), QStringLiteral("Press any key..."));
  EXPECT_EQ(tile.chip()->palette().color(QPalette::Window), QColor(0xFF, 0x52, 0x52));
  EXPECT_EQ(tile.chip()->palette().color(QPalette::WindowText), QColor(Qt::white));

  QTest::keyClick(&tile.recorder(), Qt::Key_Y, Qt::ControlModifier);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_FALSE(tile.isRecording());
  EXPECT_EQ(tile.chip()->text(), QStringLiteral("Ctrl+Z"));  // until its owner says otherwise
  // The tile reports a combination without adopting it; the chip follows once the owner hands the
  // activator back.
  tile.setActivator(recorded[0]);
  EXPECT_EQ(tile.chip()->text(), QStringLiteral("Ctrl+Y"));

  tap(tile);
  tap(tile);  // a second tap stops recording
  EXPECT_FALSE(tile.isRecording());
}

TEST_F(KeyRecorderListTileTest, TheResetButtonCallsOnReset) {
  int resets = 0;
  KeyRecorderListTile::Options options;
  // Setting this callback is what makes the tile offer a reset button; the test above leaves it
  // unset and gets nullptr.
  options.onReset = [&] { ++resets; };
  // Drawing the icon here avoids depending on a theme or an image file. Copies of a QIcon share
  // its cacheKey, so equal keys mean the button shows this very icon.
  QPixmap drawn(24, 24);
  drawn.fill(Qt::red);
  options.resetIcon = QIcon(drawn);
  KeyRecorderListTile tile(SingleActivator::of(Qt::Key_Z, Qt::ControlModifier), record, QStringLiteral("Undo"),
                           options);
  show(tile);
  ASSERT_NE(tile.resetButton(), nullptr);
  EXPECT_EQ(tile.resetButton()->toolTip(), QStringLiteral("Reset"));
  // The program's own icon, not one of the system theme's.
  EXPECT_EQ(tile.resetButton()->icon().cacheKey(), options.resetIcon.cacheKey());
  QTest::mouseClick(tile.resetButton(), Qt::LeftButton);
  EXPECT_EQ(resets, 1);
  // The click on the button must not also count as a tap on the row, which would start recording.
  EXPECT_FALSE(tile.isRecording());
}

TEST_F(KeyRecorderListTileTest, ACombinationInUseIsNamedAndSwappedOnlyWhenAsked) {
  std::vector<SingleActivator> swapped;
  KeyRecorderListTile::Options options;
  // Names the holder of Ctrl+Z and returns QString() for anything else, which is the path Ctrl+K
  // takes at the end of the test.
  options.conflictOf = [](const SingleActivator& a) {
    return a == SingleActivator::of(Qt::Key_Z, Qt::ControlModifier) ? QStringLiteral("Undo") : QString();
  };
  options.onSwap = [&](const SingleActivator& a) { swapped.push_back(a); };
  KeyRecorderListTile tile(SingleActivator::of(Qt::Key_Y, Qt::ControlModifier), record, QStringLiteral("Redo"),
                           options);
  show(tile);

  tap(tile);
  QTest::keyClick(&tile.recorder(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(recorded.empty());
  ASSERT_NE(tile.conflictLabel(), nullptr);
  EXPECT_EQ(tile.conflictLabel()->text(), QStringLiteral("Already used by Undo"));
  // Cancelling drops the pending combination: neither callback runs and the tile keeps Ctrl+Y.
  QTest::mouseClick(tile.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(tile.conflictLabel(), nullptr);
  EXPECT_TRUE(swapped.empty());
  EXPECT_EQ(tile.chip()->text(), QStringLiteral("Ctrl+Y"));

  tap(tile);
  QTest::keyClick(&tile.recorder(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_NE(tile.swapButton(), nullptr);
  QTest::mouseClick(tile.swapButton(), Qt::LeftButton);
  // A swap is reported through onSwap alone, so an owner that handles both callbacks does not
  // apply the same combination twice.
  ASSERT_EQ(swapped.size(), 1u);
  EXPECT_EQ(swapped[0], SingleActivator::of(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_TRUE(recorded.empty());

  // A combination nobody uses goes straight to the owner.
  tap(tile);
  QTest::keyClick(&tile.recorder(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(recorded.size(), 1u);
}

}  // namespace
}  // namespace quillet
