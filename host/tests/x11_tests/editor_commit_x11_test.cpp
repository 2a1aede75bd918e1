// A label still being typed belongs to the note: every save and every way
// out of the editor writes it. Each case reads the saved note back.
#include <host/tests/x11_tests/x11_test_support.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace quillet::x11_test;

namespace {

// Where the label started at (400, 400) shows its first line.
const QRect kLabel(390, 385, 500, 60);

class EditorCommitX11Test : public testing::Test {
 protected:
  // A note with a label tool second in its tool bar, saved under these
  // preferences, open in the program with a label started at (400, 400)
  // and "Hello" typed in it, each key seen on the screen.
  bool typeHello(const QJsonObject& preferences = {{"autosave", false}}) {
    note = labelToolNote(home.path(), data.path(), scratch.path(), preferences);
    if (note.isEmpty()) return false;
    program = std::make_unique<QuilletRun>(home.path(), QStringList{"-p", data.path(), note});
    if (!program->waitUntilShown() || !program->chooseTool("ctrl+2")) return false;
    program->click({400, 400});
    return typeEachSeen(*program, {"H", "e", "l", "l", "o"}, kLabel).isEmpty();
  }

  QTemporaryDir home, data, scratch;
  QString note;
  std::unique_ptr<QuilletRun> program;
};

TEST_F(EditorCommitX11Test, CtrlSWritesALabelBeingTypedWhoseTypingGoesOnUntilEscapeOrAToolShortcut) {
  ASSERT_TRUE(typeHello());
  QuilletRun& quillet = *program;
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello"}; }))
      << labelTexts(note).join(" | ").toStdString();
  // The caret stayed in the label.
  ASSERT_EQ(typeEachSeen(quillet, {"space", "t", "w", "o"}, kLabel), QString());
  quillet.press("Escape");
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello two"}; }))
      << labelTexts(note).join(" | ").toStdString();

  // A second label, ended by the select tool's shortcut.
  quillet.click({400, 600});
  ASSERT_EQ(typeEachSeen(quillet, {"t", "h", "r", "e", "e"}, kLabel.translated(0, 200)), QString());
  quillet.keys("ctrl+1");
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList({"Hello two", "three"}); }))
      << labelTexts(note).join(" | ").toStdString();
  EXPECT_TRUE(quillet.close());
}

TEST_F(EditorCommitX11Test, TheWindowManagersCloseAsksForALabelBeingTypedAndSaveWritesIt) {
  if (!haveWmctrl()) GTEST_SKIP() << "wmctrl is not installed";
  ASSERT_TRUE(typeHello());
  QuilletRun& quillet = *program;
  quillet.closeByWindowManager();
  const QByteArray question = quillet.waitForQuestion();
  ASSERT_FALSE(question.isEmpty()) << "a label being typed is unsaved work";
  quillet.answer(question, {"Return"});  // Save
  ASSERT_TRUE(quillet.exitsWithZero());
  EXPECT_EQ(labelTexts(note), QStringList{"Hello"});
}

TEST_F(EditorCommitX11Test, TheAutosaveWritesALabelBeingTypedAndTheTypingGoesOn) {
  ASSERT_TRUE(typeHello({{"autosave", true}}));
  QuilletRun& quillet = *program;
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello"}; }))
      << labelTexts(note).join(" | ").toStdString();
  ASSERT_EQ(typeEachSeen(quillet, {"space", "a", "g", "a", "i", "n"}, kLabel), QString());
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello again"}; }))
      << labelTexts(note).join(" | ").toStdString();
  EXPECT_TRUE(quillet.close());
  EXPECT_EQ(elementTypes(note), QStringList{"text"}) << "one label, written twice";
}

TEST_F(EditorCommitX11Test, GoingHomeFromTheMainMenuAsksForALabelBeingTypedAndSaveWritesIt) {
  ASSERT_TRUE(typeHello());
  QuilletRun& quillet = *program;
  const QImage beforeMenu = screenshot();
  quillet.click({31, 38});
  ASSERT_TRUE(waitFor([&] { return !sameIn(beforeMenu, QRect(quillet.toScreen({30, 90}), QSize(200, 30))); }))
      << "the main menu opens";
  quillet.click({70, 100});  // its first entry, Home
  const QByteArray question = quillet.waitForQuestion();
  ASSERT_FALSE(question.isEmpty()) << "a label being typed is unsaved work";
  quillet.answer(question, {"Return"});  // Save
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello"}; }))
      << labelTexts(note).join(" | ").toStdString();
  EXPECT_TRUE(quillet.close());
}

}  // namespace
