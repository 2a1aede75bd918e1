// The label tool's option bar on real widgets: what its controls show of a
// label context and the context each hands on; the style sheet chooser over
// a real data directory with its packs.

#include <application/services/tests/storage_fixture.h>
#include <application/views/chrome/font_style_field.h>
#include <application/views/chrome/label_toolbar_view.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <application/views/packs/select_pack_asset_dialog.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet::test_support {
namespace {

// Builds a rich-text context whose label holds a single paragraph made of the given spans. The
// selection counts characters over the whole paragraph, across span borders, and may run
// backwards: its first number is where it began, its second where it ended.
TextContext textContext(std::vector<InlineSpan> spans, TextSelection selection, std::optional<TextStyleSheetItem> sheet = {}) {
  TextContext context{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  context.element = TextElement({.styleSheet = std::move(sheet),
                                 .area = TextArea({.paragraph = TextParagraph({.textSpans = List<InlineSpan>(std::move(spans))})})});
  context.selection = selection;
  return context;
}

// Without a text the context has no element at all, which differs from a label whose text is
// empty.
MarkdownContext markdownContext(std::optional<QString> text, TextSelection selection) {
  MarkdownContext context{.tool = LabelTool().withMode(LabelMode::markdown),
                          .textPainter = std::make_shared<LabelTextPainter>()};
  if (text) context.element = MarkdownElement({.text = *text});
  context.selection = selection;
  return context;
}

// Fixture that records contexts instead of applying them: a click adds to `sent`, but the bar goes
// on showing its old context until a test hands it a new one.
class LabelToolbarTest : public StorageTest {
 protected:
  // Widgets need a running application object, so it is ensured here, before a test body can build
  // a bar.
  LabelToolbarTest() { ensureChromeApplication(); }

  // A bar over the context; every context it hands on is kept.
  LabelToolbarView* barOf(LabelContext value, bool withPacks = false) {
    // `sent` is not cleared here, so a test that calls barOf twice counts the contexts of both
    // bars.
    auto toolbar = std::make_shared<LabelToolbar>(std::move(value), [this](LabelContext next) { sent.push_back(next); });
    // Assigning the new bar destroys the one before, so control pointers taken from an earlier bar
    // must not be used after this.
    bar = std::make_unique<LabelToolbarView>(toolbar, OptionBarContext{.fileSystem = withPacks ? fs.get() : nullptr});
    bar->show();
    return bar.get();
  }
  // Gives null both for an unknown name and for a control that is no tool button; assert the
  // result before relying on it.
  QToolButton* button(const QString& name) { return qobject_cast<QToolButton*>(bar->control(name)); }
  bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(
        [&] {
          // Work queued on the test's scheduler is run on every poll, while qWaitFor itself
          // handles the Qt events in between. The wait gives up with false after 20 seconds.
          scheduler.runDue();
          return condition();
        },
        20000);
  }

  std::vector<LabelContext> sent;
  std::unique_ptr<LabelToolbarView> bar;
};

TEST_F(LabelToolbarTest, BoldFromTheBarGoesToTheSelectedWord) {
  // A backward selection: "Hello " fills offsets 0 to 5 and the word runs from 6 to the end at 11.
  barOf(textContext({TextSpan({.text = QStringLiteral("Hello wörld")})}, {11, 6}));
  QToolButton* bold = button("Bold");
  ASSERT_TRUE(bold);
  EXPECT_FALSE(bold->isChecked());
  EXPECT_FALSE(button("Paragraph")->isChecked()) << "a word is selected, not the paragraph";
  bold->click();
  ASSERT_EQ(sent.size(), 1u);
  const TextParagraph paragraph = sent[0].asText()->element->area().paragraph();
  // The single span is split at offset 6, and only the selected part gets a property.
  EXPECT_EQ(paragraph.textSpans(), List<InlineSpan>({TextSpan({.text = "Hello "}),
                                                      TextSpan({.text = QStringLiteral("wörld"),
                                                                .property = DefinedSpanProperty({.fontWeight = 6})})}));
  // The handler answers with a new bar of that context: bold now shows on.
  ASSERT_TRUE(bar->takeToolbar(std::make_shared<LabelToolbar>(sent[0], [](LabelContext) {})));
  // Looked up again by name, so the check holds whether the bar kept its controls or built new
  // ones.
  EXPECT_TRUE(button("Bold")->isChecked());
}

TEST_F(LabelToolbarTest, TheStyleMenuNamesBuiltInStylesInTheirOwnWords) {
  const TextStyleSheet sheet({.paragraphProperties = Map<DefinedParagraphProperty>(
                                  {{"h1", DefinedParagraphProperty()}, {"$mine", DefinedParagraphProperty()}})});
  barOf(textContext({TextSpan({.text = "ab"})}, {2, 0}, TextStyleSheetItem("sheet", sheet)));
  auto* style = qobject_cast<QComboBox*>(bar->control("Style"));
  ASSERT_TRUE(style);
  // Two styles of the sheet plus a last row without text.
  ASSERT_EQ(style->count(), 3);
  EXPECT_EQ(style->itemData(0).toString(), "h1");
  EXPECT_NE(style->itemText(0), "h1") << "a built-in name reads as its localized name";
  EXPECT_TRUE(style->itemData(0, Qt::ForegroundRole).isValid()) << "and stands out";
  // The row shows the key "$mine" without its leading "$".
  EXPECT_EQ(style->itemText(1), "mine");
  EXPECT_FALSE(style->itemData(1, Qt::ForegroundRole).isValid());
  EXPECT_EQ(style->itemText(2), "");
  style->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test sends
  // it after moving the index.
  Q_EMIT style->activated(0);
  ASSERT_EQ(sent.size(), 1u);
  // The paragraph refers to the style by its key, not by the localized text shown in the menu.
  EXPECT_EQ(sent[0].asText()->element->area().paragraph().property(),
            ParagraphProperty(NamedParagraphProperty({.name = "h1"})));
}

TEST_F(LabelToolbarTest, MarkdownMarkersWaitForALabelAndWorkOnItsLine) {
  barOf(markdownContext(std::nullopt, {0, 0}));
  ASSERT_TRUE(bar->control("line ##"));
  EXPECT_FALSE(bar->control("line ##")->isEnabled());
  EXPECT_FALSE(bar->control("inline **")->isEnabled());
  EXPECT_FALSE(bar->control("Bold")) << "no rich-text controls for markdown";

  // In "one\n## two" the line break is offset 3 and the marker with its space takes 4 to 6, so 7
  // is the caret just before "two", on the second line.
  barOf(markdownContext("one\n## two", TextSelection::collapsed(7)));
  EXPECT_TRUE(qobject_cast<QToolButton*>(bar->control("line ##"))->isChecked());
  EXPECT_FALSE(qobject_cast<QToolButton*>(bar->control("line #"))->isChecked());
  // The marker is already on, so the click takes "## " off the caret's line and leaves "one"
  // alone.
  qobject_cast<QToolButton*>(bar->control("line ##"))->click();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].asMarkdown()->element->text(), "one\ntwo");
  qobject_cast<QToolButton*>(bar->control("inline `"))->click();
  ASSERT_EQ(sent.size(), 2u);
  // The "## " is back because the bar still holds its first context. With nothing selected, the
  // pair of backticks goes in at the caret, offset 7.
  EXPECT_EQ(sent[1].asMarkdown()->element->text(), "one\n## ``two");
}

TEST_F(LabelToolbarTest, AStyleSheetIsChosenFromThePacks) {
  // Without storage the button says it has no packs to offer.
  barOf(TextContext{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()});
  EXPECT_FALSE(bar->control("Select asset")->isEnabled());

  const NoteData pack = setStyle(NoteData().setMetadata(FileMetadata({.type = NoteFileType::pack, .name = "Serifs"})),
                                 "Serif", TextStyleSheet({.fontFamily = "Noto Serif"}));
  // The pack has to be stored before the chooser reads the directory.
  run(fs->createPack(pack, std::nullopt));
  barOf(TextContext{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()}, true);
  ASSERT_TRUE(bar->control("Select asset")->isEnabled());
  button("Select asset")->click();
  auto* chooser = dynamic_cast<SelectPackAssetDialog*>(bar->openChooser());
  ASSERT_TRUE(chooser);
  int row = -1;
  // The chooser's list fills in later, so the rows are searched anew on each poll; `row` stays -1
  // until a match turns up.
  ASSERT_TRUE(waitFor([&] {
    for (int i = 0; i < chooser->list()->count(); ++i)
      if (chooser->list()->item(i)->text().startsWith("Serif")) row = i;
    return row >= 0;
  }));
  Q_EMIT chooser->list()->itemClicked(chooser->list()->item(row));
  // The choice is handed on later too. Neither bar has sent anything before, so the first entry in
  // `sent` is the answer.
  ASSERT_TRUE(waitFor([&] { return !sent.empty(); }));
  // The context has no label, and the chosen sheet arrives on the tool.
  ASSERT_TRUE(sent.back().tool().styleSheet());
  EXPECT_EQ(sent.back().tool().styleSheet()->name(), "Serif");
  EXPECT_EQ(sent.back().tool().styleSheet()->item().fontFamily(), "Noto Serif");
}

TEST_F(LabelToolbarTest, TheFontFieldListsTheServicesFamiliesAndTheSheets) {
  QStringList fallbacks;
  FontStyleField field("Gone Sans", {"B", "A", "C"}, {}, [&](const QStringList& l) { fallbacks = l; }, true);
  field.setFonts({{.family = "Roboto", .isAppFont = true},
                  {.family = "B", .isSystemFont = true},
                  {.family = "A", .isAppFont = true, .isSystemFont = true}});
  QComboBox* menu = field.familyMenu();
  QStringList names;
  for (int i = 0; i < menu->count(); ++i) names << menu->itemData(i).toString();
  // Four names from the sheet and three from the service, with A and B in both, give five rows.
  EXPECT_EQ(names, QStringList({"A", "B", "C", "Gone Sans", "Roboto"})) << "sorted, the sheet's own families added";
  EXPECT_EQ(menu->currentData().toString(), "Gone Sans");
  EXPECT_EQ(menu->currentText(), "Gone Sans, B, A, C") << "installed nowhere: no source mark";
  // The number is the place in the fallback order B, A, C, not the row in the sorted menu.
  EXPECT_TRUE(menu->itemText(2).startsWith("C (fallback 3)"));
  EXPECT_TRUE(menu->itemText(1).startsWith(FontStyleField::sourceMark({.family = "B", .isSystemFont = true})));
  EXPECT_NE(FontStyleField::sourceMark({.isAppFont = true}), FontStyleField::sourceMark({.isSystemFont = true}));
  // The current family cannot be its own fallback; ticking appends, unticking takes out.
  const QList<QAction*> entries = field.fallbackMenu()->actions();
  ASSERT_EQ(entries.size(), 5);
  // The entries follow the sorted family order, so index 3 is "Gone Sans", 4 is Roboto and 1 is B.
  EXPECT_FALSE(entries[3]->isEnabled());
  entries[4]->trigger();
  EXPECT_EQ(fallbacks, QStringList({"B", "A", "C", "Roboto"}));
  entries[1]->trigger();
  // Roboto is missing because the field starts again from the fallbacks it was built with: it
  // reports a changed list but does not adopt it.
  EXPECT_EQ(fallbacks, QStringList({"A", "C"}));
}

// After a field of the bar, the keyboard goes back to the label being
// edited: a size typed and confirmed with Enter, and the keys after it
// reach the canvas again, also when the handler answers with a new bar.
TEST_F(LabelToolbarTest, TheKeyboardGoesBackToTheLabelAfterAField) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* canvas = new QWidget(&window);
  canvas->setFocusPolicy(Qt::ClickFocus);
  canvas->setMinimumSize(200, 100);
  // Declared before the callback, which captures it by reference, and set afterwards, because the
  // view's constructor needs the callback.
  LabelToolbarView* view = nullptr;
  std::function<void(LabelContext)> changed = [&](LabelContext next) {
    sent.push_back(next);
    // As the handler does: a new bar of the changed context.
    view->takeToolbar(std::make_shared<LabelToolbar>(next, changed));
  };
  // "a" of "ab" selected.
  view = new LabelToolbarView(
      std::make_shared<LabelToolbar>(LabelContext(textContext({TextSpan({.text = "ab"})}, {1, 0})), changed),
      OptionBarContext{}, &window);
  layout->addWidget(view);
  layout->addWidget(canvas);
  window.show();
  window.activateWindow();
  // A widget only has the keyboard focus while its window is active, so the focus checks below
  // depend on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  canvas->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(canvas->hasFocus());

  auto* size = qobject_cast<QLineEdit*>(view->control("Size"));
  ASSERT_TRUE(size);
  QTest::mouseClick(size, Qt::LeftButton);
  ASSERT_TRUE(size->hasFocus());
  // Typing then replaces the size shown instead of adding digits to it.
  size->selectAll();
  QTest::keyClicks(size, "24");
  QTest::keyClick(size, Qt::Key_Return);
  // One context for the whole entry: typing "2" and "4" sends nothing, Enter does.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].asText()->element->area().paragraph().textSpans()[0].property(),
            SpanProperty(DefinedSpanProperty({.size = 24.0})));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == canvas; })) << "the label has the keyboard";

  // Escape in a field leaves it and changes nothing.
  auto* scale = qobject_cast<QLineEdit*>(view->control("Scale"));
  QTest::mouseClick(scale, Qt::LeftButton);
  ASSERT_TRUE(scale->hasFocus());
  QTest::keyClicks(scale, "9");
  QTest::keyClick(scale, Qt::Key_Escape);
  // Still the one context from the size field; the typed "9" was dropped.
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == canvas; }));
}

TEST_F(LabelToolbarTest, TheModeMenuShowsEachModesIcon) {
  barOf(textContext({TextSpan({.text = "ab"})}, {2, 0}));
  QToolButton* mode = button("Choose label mode");
  ASSERT_TRUE(mode && mode->menu());
  EXPECT_FALSE(mode->icon().isNull());
  const QList<QAction*> entries = mode->menu()->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0]->text(), "Markdown");
  EXPECT_EQ(entries[1]->text(), "Text");
  for (QAction* entry : entries) EXPECT_FALSE(entry->icon().isNull()) << entry->text().toStdString();
  // QIcon has no equality operator, so the icons are compared as drawn images.
  EXPECT_NE(entries[0]->icon().pixmap(24).toImage(), entries[1]->icon().pixmap(24).toImage());
  EXPECT_EQ(mode->icon().pixmap(24).toImage(), entries[1]->icon().pixmap(24).toImage()) << "the mode in force";
}

}  // namespace
}  // namespace quillet::test_support
