/*
 * Tests a list tile whose title can be edited in place, from entering edit mode to the saved text.
 * The fixture puts the tile in a shown window beside a second line edit, so that there is
 * somewhere else to click, and collects what the tile saves. Whether a save callback exists
 * decides if editing is possible at all, and the given actions decide between an edit button and a
 * menu. The last test separates the text that is shown from the text that is edited.
 */
#include <application/widgets/lists/editable_list_tile.h>
#include <application/widgets/plain_text.h>
#include <application/widgets/tests/widget_test_support.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet {
namespace {

struct TileFixture {
  test_support::WidgetApp app;
  QWidget window;
  QStringList saved;
  EditableListTile* tile = nullptr;
  QLineEdit* outside = new QLineEdit(&window);
  // Fills in the collecting callback only when the caller gave none and `withSave` is on, so that
  // flag must be changed before this call. The tile starts at y = 40, below the other field's 30
  // pixels, so clicks on one can't land on the other.
  void make(EditableListTileOptions options) {
    if (!options.onSaved && withSave) options.onSaved = [this](const QString& text) { saved.push_back(text); };
    tile = new EditableListTile(std::move(options), &window);
    tile->setGeometry(0, 40, 300, 48);
    outside->setGeometry(0, 0, 300, 30);
    window.resize(300, 100);
    window.show();
    // Waits for the window to be really on screen before mouse and focus events are sent to it.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  bool withSave = true;
};

TEST(EditableListTileTest, EveryWayOutOfEditingSavesOnce) {
  TileFixture f;
  f.make({.initialValue = "Page 1", .showEditButton = true});
  QTest::mouseDClick(f.tile, Qt::LeftButton, {}, QPoint(150, 20));
  ASSERT_TRUE(f.tile->isEditing());
  ASSERT_TRUE(f.tile->field());
  EXPECT_EQ(f.tile->field()->text(), QStringLiteral("Page 1"));
  f.tile->field()->setText(QStringLiteral("Intro"));
  QTest::keyClick(f.tile->field(), Qt::Key_Return);
  // A press outside right after done finds editing over already.
  QTest::mouseClick(f.outside, Qt::LeftButton);
  // Return and the later click outside are both ways to end editing, yet only one entry may
  // appear.
  EXPECT_EQ(f.saved, QStringList{"Intro"});
  EXPECT_FALSE(f.tile->isEditing());

  // The save button saves the unchanged text too.
  QTest::mouseClick(f.tile->editButton(), Qt::LeftButton);
  ASSERT_TRUE(f.tile->isEditing());
  EXPECT_EQ(f.tile->editButton()->toolTip(), QStringLiteral("Save"));
  // The same button starts editing on the first click and saves on the second.
  QTest::mouseClick(f.tile->editButton(), Qt::LeftButton);
  // The second "Intro" was never typed in this round: the field was filled with the text saved
  // before, not with the initial "Page 1".
  EXPECT_EQ(f.saved, (QStringList{"Intro", "Intro"}));

  // A press outside the field saves as well.
  f.tile->startEditing();
  f.tile->field()->setText(QStringLiteral("Outro"));
  // The press alone has to save; no release is sent.
  QTest::mousePress(f.outside, Qt::LeftButton);
  EXPECT_EQ(f.saved, (QStringList{"Intro", "Intro", "Outro"}));
  EXPECT_FALSE(f.tile->isEditing());
}

TEST(EditableListTileTest, WithoutOnSavedNothingEdits) {
  TileFixture f;
  // Leaves onSaved empty in the options, which is what makes the tile read-only.
  f.withSave = false;
  QAction other(QStringLiteral("Delete"));
  f.make({.initialValue = "Fixed", .showEditButton = true, .actions = {&other}});
  QTest::mouseDClick(f.tile, Qt::LeftButton, {}, QPoint(150, 20));
  EXPECT_FALSE(f.tile->isEditing());
  // The edit button was asked for, but without a way to save it is not made.
  EXPECT_FALSE(f.tile->editButton());
  ASSERT_TRUE(f.tile->menu());
  ASSERT_EQ(f.tile->menu()->actions().size(), 1);  // no rename entry
  EXPECT_EQ(f.tile->menu()->actions()[0], &other);
}

TEST(EditableListTileTest, ActionsGetARenameFirstAndOnlyTheMenuButtonTrails) {
  TileFixture f;
  QAction other(QStringLiteral("Delete"));
  f.make({.initialValue = "Area", .showEditButton = true, .actions = {&other}});
  // With actions present, renaming moves into the menu, so the requested edit button gives way to
  // the menu button.
  EXPECT_FALSE(f.tile->editButton());
  ASSERT_TRUE(f.tile->menuButton());
  ASSERT_EQ(f.tile->menu()->actions().size(), 2);
  EXPECT_EQ(f.tile->menu()->actions()[0]->text(), QStringLiteral("Rename"));
  f.tile->menu()->actions()[0]->trigger();
  EXPECT_TRUE(f.tile->isEditing());
}

TEST(EditableListTileTest, TheFormatterAndLongTextsChangeOnlyWhatIsShown) {
  TileFixture f;
  // Markup in the name shows whether it is treated as plain text, and the 200 letters are too wide
  // for the 300 pixel tile, which forces the cut.
  const QString longName = QStringLiteral("<b>A</b> ") + QString(200, u'n');
  f.make({.initialValue = longName, .textFormatter = [](const QString& text) { return QStringLiteral("» ") + text; }});
  ElidedLabel* title = f.tile->titleLabel();
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  // fullText() holds the formatted name uncut, whatever the label has room to show.
  EXPECT_EQ(title->fullText(), QStringLiteral("» ") + longName);
  // Cut once the layout gives the title its width.
  EXPECT_TRUE(QTest::qWaitFor([&] { return title->text().endsWith(QStringLiteral("\u2026")); }, 2000));
  // The whole text in the tool tip, as text rather than markup.
  EXPECT_TRUE(title->toolTip().contains(longName.toHtmlEscaped()));
  f.tile->startEditing();
  // The field gets the raw name: with the formatter's prefix in it, each save would add the prefix
  // to the name itself.
  EXPECT_EQ(f.tile->field()->text(), longName);
}

}  // namespace
}  // namespace quillet
