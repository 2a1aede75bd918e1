/*
 * Checks how the edit toolbar follows changes in the user settings while it is shown. The fixture
 * joins a settings cubit with a document fixture held as a member; a test changes a setting
 * through given() and then reads the bar's height, cells or outlines.
 */
#include <application/views/chrome/edit_toolbar.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <application/views/chrome/tool_slot_button.h>

#include <application/cubits/settings/tests/settings_cubit_fixture.h>

#include <QTest>

namespace quillet::test_support {
namespace {

// The bar over real settings in a temporary preferences file.
class EditToolbarSettingsTest : public SettingsCubitTest {
 protected:
  EditToolbarSettingsTest() { ensureChromeApplication(); }
  void SetUp() override {
    document.openTools({penTool("a"), penTool("b"), penTool("c"), penTool("d")});
    toolbar = std::make_unique<EditToolbar>(
        EditToolbar::Sources{.bloc = *document.bloc, .tools = document.tools, .host = host, .settings = cubit.get()},
        EditToolbar::Options{});
    toolbar->resize(800, toolbar->height());
    toolbar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolbar.get()));
  }
  QPoint cellOf(int index) const { return toolbar->toolButton(index)->geometry().center(); }
  // A gtest fixture cannot be created without a TestBody, so an empty one lets ChromeFixture serve
  // as a plain member.
  struct Document : ChromeFixture {
    void TestBody() override {}
  } document;
  // Built after the document whose tools it refers to and before the toolbar that refers to it, so
  // destruction runs safely in reverse.
  RecordingToolbarHost host{document.tools};
  std::unique_ptr<EditToolbar> toolbar;
};

TEST_F(EditToolbarSettingsTest, RowsFillAcrossTheBarBeforeAlongIt) {
  // Each row takes a 60 pixel button plus 4, and 4 more are added once: 68 for one row, 132 for
  // two.
  EXPECT_EQ(toolbar->height(), 64 + 4);
  given([](const QuilletSettings& s) { return s.withToolbarRows(2); });
  EXPECT_EQ(toolbar->height(), 128 + 4);
  EXPECT_EQ(toolbar->toolButton(0)->width(), 60);
  // The second tool sits below the first, the third beside it, once the layout has run.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return cellOf(1).x() == cellOf(0).x() && cellOf(1).y() > cellOf(0).y() && cellOf(2).x() > cellOf(0).x() &&
               cellOf(2).y() == cellOf(0).y() && cellOf(3).x() == cellOf(2).x();
      },
      5000));
}

TEST_F(EditToolbarSettingsTest, ToolsBoundToAnInputAreOutlined) {
  // By default the right mouse button and the pen buttons reach slots 1 to 3.
  const auto outlined = [&] {
    std::vector<bool> marks;
    for (int i = 0; i < toolbar->toolCount(); ++i)
      marks.push_back(toolbar->toolButton(i)->property("outlined").toBool());
    return marks;
  };
  EXPECT_EQ(outlined(), (std::vector<bool>{false, true, true, true}));
  // Right mouse now points at slot 0 and -1 leaves the other inputs without a slot, so one outline
  // remains.
  given([](const QuilletSettings& s) {
    return s.withInputConfiguration(
        s.inputConfiguration().withRightMouse(0).withSecondPenButton(-1).withFirstPenButton(-1).withInvertedPen(-1));
  });
  EXPECT_EQ(outlined(), (std::vector<bool>{true, false, false, false}));
}

}  // namespace
}  // namespace quillet::test_support
