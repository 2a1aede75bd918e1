// The dialogs of an import, driven as a user would: real widgets, offscreen.

#include <application/dialogs/import_confirmations.h>
#include <application/dialogs/import_pages_dialog.h>
#include <application/dialogs/loading_dialog.h>
#include <application/dialogs/password_dialog.h>
#include <application/dialogs/select_pages_dialog.h>
#include <application/renderers/tests/render_test_support.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Pages that count what was drawn.
class CountingPreviews : public PdfPreviews {
 public:
  explicit CountingPreviews(int count) : count_(count) {}
  int pageCount() const override { return count_; }
  QSizeF pageSize(int) const override { return {612, 792}; }
  QImage preview(int) override {
    ++drawn;
    QImage image(40, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
  }
  int drawn = 0;

 private:
  int count_;
};

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    test_support::ensureGuiApplication();
    window.resize(900, 700);
  }
  QWidget window;
};

TEST_F(DialogTest, PageSelectionFollowsTheRangeFieldAndTheChecks) {
  std::vector<SelectablePage> pages;
  for (int i = 0; i < 10; ++i) pages.push_back({QString(), QString::number(i)});
  SelectPagesDialog dialog(&window, pages, {"0", "99"});
  EXPECT_EQ(dialog.rangeField()->text(), "1") << "keys of no page are dropped";

  QTest::keyClicks(dialog.rangeField(), "-3, 5");
  EXPECT_EQ(dialog.selectedKeys(), (QStringList{"0", "1", "2", "4"}));
  EXPECT_TRUE(dialog.rangeError()->isHidden());
  EXPECT_EQ(dialog.countLabel()->text(), "4 pages");

  QTest::keyClick(dialog.rangeField(), Qt::Key_Comma);
  EXPECT_FALSE(dialog.rangeError()->isHidden()) << "an item is missing after the comma";
  EXPECT_EQ(dialog.selectedKeys().size(), 4) << "an invalid text keeps the selection";

  dialog.list()->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(dialog.rangeField()->text(), "1, 3, 5");
  EXPECT_TRUE(dialog.rangeError()->isHidden());

  dialog.rangeField()->clear();
  EXPECT_TRUE(dialog.selectedKeys().isEmpty());
  EXPECT_FALSE(dialog.selectButton()->isEnabled());
  dialog.selectAllButton()->click();
  EXPECT_EQ(dialog.selectedKeys().size(), 10);
  EXPECT_EQ(dialog.rangeField()->text(), "1-10");
}

TEST_F(DialogTest, PdfPagesStartAllChosenAndToggleToTheEnd) {
  auto previews = std::make_shared<CountingPreviews>(4);
  ImportPagesDialog dialog(&window, previews, QString("Scan"), true);
  PageDialogCallback start = dialog.result();
  EXPECT_EQ(start.pages, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(start.createAreas && start.createPresets && start.spreadToPages);
  EXPECT_FALSE(start.invert);
  EXPECT_EQ(start.background, 0x00FFFFFFu);
  EXPECT_EQ(start.name, "Scan");

  dialog.toggle(1);
  dialog.toggle(1);
  EXPECT_EQ(dialog.result().pages, (std::vector<int>{0, 2, 3, 1}));
  dialog.invertSelection();
  EXPECT_TRUE(dialog.result().pages.empty());
  EXPECT_EQ(dialog.title()->text(), "No pages");

  dialog.setBackgroundAlpha(128);
  dialog.setBackgroundColor(0x123456);
  EXPECT_EQ(dialog.result().background, 0x80123456u) << "the colour keeps the alpha";
  dialog.setBackgroundAlpha(255);
  EXPECT_EQ(dialog.result().background, 0xFF123456u) << "the alpha keeps the colour";
}

TEST_F(DialogTest, APdfOfThousandsOfPagesDrawsOnlyThePreviewsShown) {
  auto previews = std::make_shared<CountingPreviews>(2000);
  ImportPagesDialog dialog(&window, previews, std::nullopt, false);
  dialog.show();
  QTest::qWait(50);
  dialog.view()->viewport()->repaint();
  EXPECT_GT(previews->drawn, 0);
  EXPECT_LT(previews->drawn, 200) << "previews are drawn as the list shows them";
}

TEST_F(DialogTest, PasswordsAreCheckedOnSubmit) {
  {
    PasswordDialog dialog(&window, {.title = "Open", .label = "Password"});
    dialog.submit();
    EXPECT_FALSE(dialog.passwordError()->isHidden());
    EXPECT_EQ(dialog.passwordError()->text(), "This value should not be empty");
    dialog.passwordField()->setText(" ");
    dialog.submit();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "blanks are a password";
    EXPECT_EQ(dialog.password(), " ");
  }
  {
    PasswordDialog dialog(&window, {.title = "Encrypt", .label = "Password", .confirm = true});
    dialog.submit();
    EXPECT_FALSE(dialog.passwordError()->isHidden());
    EXPECT_TRUE(dialog.confirmError()->isHidden()) << "two empty fields fail on the first only";
    dialog.passwordField()->setText("one");
    dialog.confirmField()->setText("two");
    dialog.submit();
    EXPECT_TRUE(dialog.passwordError()->isHidden());
    EXPECT_EQ(dialog.confirmError()->text(), "The passwords do not match");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
}

TEST_F(DialogTest, EachPasswordFieldShowsAndHidesOnItsOwnWithAnIconPerState) {
  PasswordDialog dialog(&window, {.title = "Encrypt", .label = "Password", .confirm = true});
  auto* showFirst = dialog.findChild<QAction*>("passwordFieldVisibility");
  auto* showSecond = dialog.findChild<QAction*>("confirmFieldVisibility");
  ASSERT_TRUE(showFirst && showSecond);
  const QImage hiddenLook = showFirst->icon().pixmap(20).toImage();
  EXPECT_FALSE(hiddenLook.isNull()) << "the button draws something";
  EXPECT_EQ(showFirst->toolTip(), "Show");
  showFirst->trigger();
  EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(dialog.confirmField()->echoMode(), QLineEdit::Password) << "the other field stays hidden";
  EXPECT_EQ(showFirst->toolTip(), "Hide");
  EXPECT_EQ(showSecond->toolTip(), "Show");
  EXPECT_NE(showFirst->icon().pixmap(20).toImage(), hiddenLook) << "the icon follows the state";
  showFirst->trigger();
  EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(showFirst->icon().pixmap(20).toImage(), hiddenLook);
}

TEST_F(DialogTest, TheDocumentChooserListsInTickingOrder) {
  NoteImportDialog dialog(&window, {"A", "B", "C"}, {"P", "Q"});
  EXPECT_EQ(dialog.choice().pages, (QStringList{"A", "B", "C"}));
  EXPECT_TRUE(dialog.choice().packs.isEmpty());
  dialog.pageList()->item(0)->setCheckState(Qt::Unchecked);
  dialog.pageList()->item(0)->setCheckState(Qt::Checked);
  dialog.packList()->item(0)->setCheckState(Qt::Checked);
  dialog.packList()->item(1)->setCheckState(Qt::Checked);
  dialog.packList()->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(dialog.choice().pages, (QStringList{"B", "C", "A"}));
  EXPECT_EQ(dialog.choice().packs, QStringList{"Q"});
}

TEST_F(DialogTest, MetadataFromTheFileIsShownAsPlainText) {
  const FileMetadata metadata({.type = NoteFileType::pack, .name = "<b>Shapes</b>", .description = "<a href='x'>y</a>"});
  ImportConfirmationDialog dialog(&window, ImportConfirmationDialog::Kind::pack, metadata);
  QStringList texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->text().contains('<')) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    texts << label->text();
  }
  EXPECT_TRUE(texts.contains("<b>Shapes</b>"));
  EXPECT_TRUE(texts.contains("by ")) << "an empty author still shows the line";
}

TEST_F(DialogTest, TheLoadingOverlayClosesOnceAndReportsProgress) {
  window.show();
  auto handler = showLoadingDialog(&window);
  ASSERT_TRUE(handler);
  auto* overlay = window.findChild<LoadingDialog*>();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->bar()->maximum(), 0) << "no end until the first report";
  handler->setProgress(0.5);
  EXPECT_EQ(overlay->bar()->value(), 500);
  handler->close();
  handler->close();
  EXPECT_TRUE(handler->isClosed());
  EXPECT_FALSE(showLoadingDialog(nullptr));
}

}  // namespace
}  // namespace quillet
