// The style sheet dialog, its named style lists and the span and paragraph
// editors, driven as real widgets; each reported value is handed back the
// way the owner does.

#include <application/dialogs/packs/styles/named_styles_view.h>
#include <application/dialogs/packs/styles/style_dialog.h>
#include <application/dialogs/packs/styles/text_style_view.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/chrome/font_style_field.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/exact_slider.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace quillet::test_support {
namespace {

class StyleDialogTest : public ::testing::Test {
 protected:
  StyleDialogTest() { window.show(); }
  // Runs before the members are destroyed, so the dialogs go while the application and the window
  // still exist.
  ~StyleDialogTest() override {
    // Deleting a dialog deletes the questions it owns, which are top-level
    // windows of their own: guarded pointers skip those already gone.
    std::vector<QPointer<QDialog>> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(widget)) dialogs.emplace_back(dialog);
    for (const QPointer<QDialog>& dialog : dialogs) delete dialog.data();
  }

  // Pumps events until the condition holds, or gives up after ten seconds and returns false. A
  // condition that already holds returns without running any event. Deferred deletes are sent
  // explicitly because processEvents does not deliver them, and replaced views would otherwise
  // stay alive.
  bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
      if (clock.elapsed() > 10000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
  }
  QPushButton* shownButton(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible())
        if (auto* button = widget->findChild<QPushButton*>(name)) return button;
    return nullptr;
  }
  // Plays the user on a question that a suspended coroutine has opened or is about to open.
  // Returning once the button is gone does not promise that the coroutine has finished its work,
  // so tests that expect a change wait for it separately. A failed assertion here leaves only this
  // helper, not the calling test.
  void answer(const QString& button) {
    ASSERT_TRUE(waitFor([&] { return shownButton(button) != nullptr; })) << button.toStdString();
    shownButton(button)->click();
    waitFor([&] { return shownButton(button) == nullptr; });
  }
  // A span editor that takes back what it reports, as its owner does.
  TextStyleView* spanEditor(DefinedSpanProperty start = {}) {
    span = start;
    auto* view = new TextStyleView(start, [this](const DefinedSpanProperty& value) { span = value; }, &window);
    return view;
  }
  void handBack(TextStyleView* view) { view->setValue(span); }

  // A QWidget needs a running application object, so app stands before window: it is built first
  // and destroyed last.
  WidgetApplication app;
  QWidget window;
  DefinedSpanProperty span;
};

TEST_F(StyleDialogTest, AnUnsetSpanStyleShowsPlaceholdersAndTheRowsSetAndClearTheirProperty) {
  TextStyleView* view = spanEditor();
  for (const char* field : {"color", "backgroundColor", "size", "letterSpacing", "fontWeight", "decorationThickness"})
    EXPECT_FALSE(view->removeButton(field)) << field;
  // The sliders show a number although nothing is set: 12 for the size, 0 for the spacing, 1 for
  // the thickness. Only the missing remove buttons tell such a placeholder from a stored value.
  EXPECT_EQ(static_cast<ExactSlider*>(view->row("size"))->value(), 12);
  EXPECT_EQ(static_cast<ExactSlider*>(view->row("letterSpacing"))->value(), 0);
  EXPECT_EQ(static_cast<ExactSlider*>(view->row("decorationThickness"))->value(), 1);
  // The half-checked state stands for an unset italic, and the index -1 for an unset weight.
  EXPECT_EQ(view->check("italic")->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(view->fontWeightMenu()->currentIndex(), -1);

  view->setValue(DefinedSpanProperty().withBackgroundColor(SRGBColor(0xFF00FF00)));
  EXPECT_TRUE(view->removeButton("backgroundColor"));
  EXPECT_FALSE(view->removeButton("color"));
  view->removeButton("backgroundColor")->click();
  EXPECT_FALSE(span.backgroundColor());

  // Three taps on the italic box: off, on, unset.
  view->setValue(DefinedSpanProperty());
  std::vector<std::optional<bool>> states;
  // Each reported value is handed back before the next click, so every tap starts from the state
  // the last one produced.
  for (int i = 0; i < 3; ++i) {
    view->check("italic")->click();
    states.push_back(span.italic());
    handBack(view);
  }
  EXPECT_EQ(states, (std::vector<std::optional<bool>>{false, true, std::nullopt}));

  // "Bold" is the index 6, and shows as chosen; "Not set" removes it.
  QComboBox* weights = view->fontWeightMenu();
  ASSERT_EQ(weights->count(), 10);
  EXPECT_EQ(weights->itemText(3), "Normal");
  // Emitting the signal by hand does not move the box's own index, so the "Bold" read after
  // handBack comes from the stored value 6.
  Q_EMIT weights->activated(6);
  EXPECT_EQ(span.fontWeight(), 6);
  handBack(view);
  EXPECT_EQ(view->fontWeightMenu()->currentText(), "Bold");
  Q_EMIT view->fontWeightMenu()->activated(9);
  EXPECT_FALSE(span.fontWeight());

  // The size's reset reports the default, which then counts as set.
  auto* size = static_cast<ExactSlider*>(view->row("size"));
  ASSERT_TRUE(size->resetButton());
  // The slider reads 12 before and after the reset; what changes is span.size(), from empty to 12.
  size->resetButton()->click();
  EXPECT_EQ(span.size(), 12);
}

TEST_F(StyleDialogTest, TheParagraphEditorChangesOneFieldAtATime) {
  DefinedParagraphProperty paragraph(
      {.span = DefinedSpanProperty().withColor(SRGBColor(0xFFFF0000)), .alignment = HorizontalAlignment::left});
  // The view is on the stack although window is its parent. It is destroyed first and leaves the
  // parent's list of children, so window does not delete it again.
  ParagraphStyleView view(paragraph, [&](const DefinedParagraphProperty& value) { paragraph = value; }, &window);
  EXPECT_TRUE(view.alignmentButton(0)->isChecked());
  view.alignmentButton(3)->click();
  EXPECT_EQ(paragraph.alignment(), HorizontalAlignment::justify);
  EXPECT_EQ(paragraph.span().color(), SRGBColor(0xFFFF0000));
  // Handing back the justified paragraph first lets the colour edit start from it; the last check
  // then shows that neither edit undid the other.
  view.setValue(paragraph);
  EXPECT_TRUE(view.alignmentButton(3)->isChecked());
  view.spanView()->removeButton("color")->click();
  EXPECT_FALSE(paragraph.span().color());
  EXPECT_EQ(paragraph.alignment(), HorizontalAlignment::justify);
}

TEST_F(StyleDialogTest, TheNamedListsShowPredefinedNamesTranslatedAndMoveRenamedStylesToTheEnd) {
  TextStyleSheet sheet;
  NamedStylesView texts(NamedStyleKind::span, sheet, [&](const TextStyleSheet& next) { sheet = next; }, &window);
  EXPECT_FALSE(texts.currentStyle());
  EXPECT_TRUE(texts.createButton());
  EXPECT_EQ(texts.missingPredefined().size(), 8);
  // isVisibleTo asks whether the button would show if its view did. The view is never shown here,
  // so isVisible would be false for every button.
  EXPECT_FALSE(texts.renameButton()->isVisibleTo(&texts));
  EXPECT_EQ(texts.displayName("$em"), "Emphasis");
  EXPECT_EQ(texts.displayName("\\/em"), "/em");
  EXPECT_EQ(texts.displayName("mine"), "mine");

  TextStyleSheet paragraphs;
  NamedStylesView view(NamedStyleKind::paragraph, paragraphs,
                       [&](const TextStyleSheet& next) { paragraphs = next; }, &window);
  view.predefinedButton()->menu()->findChild<QAction*>("predefined.h1")->trigger();
  ASSERT_TRUE(paragraphs.paragraphProperties().contains("h1"));
  EXPECT_EQ(view.selector()->itemText(0), "Headline 1");
  EXPECT_EQ(view.selector()->itemData(0, Qt::ForegroundRole).value<QColor>(), VireoTheme::of(&window).scheme.primary);
  // Adding from the menu puts the style into the sheet but leaves the selection empty, unlike
  // create(), which selects what it adds.
  EXPECT_FALSE(view.currentStyle());

  // Renaming the first of three makes it the last.
  TextStyleSheet three = TextStyleSheet().withSpanProperties(
      {{"one", DefinedSpanProperty()}, {"two", DefinedSpanProperty()}, {"three", DefinedSpanProperty()}});
  NamedStylesView list(NamedStyleKind::span, three, [&](const TextStyleSheet& next) { three = next; }, &window);
  ASSERT_EQ(list.currentStyle(), "one");
  // The coroutine runs up to its dialog and suspends there. The test holds the task while it finds
  // the dialog by object name and fills it in.
  auto renaming = list.rename();
  NameDialog* asked = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible() && widget->objectName() == "renameStyleDialog") asked = qobject_cast<NameDialog*>(widget);
    return asked != nullptr;
  }));
  EXPECT_EQ(asked->text(), "one");
  asked->field()->setText("first");
  asked->submit();
  // The callback only stores the sheet and never calls setStyle, so the new order is read from the
  // view's own copy. The style was taken out and appended, and the selection followed it to its
  // new name.
  ASSERT_TRUE(waitFor([&] { return list.names().size() == 3 && list.names().back() == "first"; }));
  EXPECT_EQ(list.names(), (QStringList{"two", "three", "first"}));
  EXPECT_EQ(list.currentStyle(), "first");

  // Deleting the selected one asks, then leaves nothing selected.
  auto removing = list.remove();
  answer("deleteYes");
  // No neighbour takes over the selection after a delete, so the view falls back to its state
  // without a style: the create button is there and the delete button is hidden.
  ASSERT_TRUE(waitFor([&] { return !list.currentStyle(); }));
  EXPECT_EQ(list.names(), (QStringList{"two", "three"}));
  EXPECT_TRUE(list.createButton());
  EXPECT_FALSE(list.deleteButton()->isVisibleTo(&list));

  // A sheet without the selected name selects its first one.
  list.choose("three");
  list.setStyle(TextStyleSheet().withSpanProperties({{"other", DefinedSpanProperty()}}));
  EXPECT_EQ(list.currentStyle(), "other");
}

TEST_F(StyleDialogTest, CreateRefusesABadNameAndAsksBeforeItReplacesAStyle) {
  TextStyleSheet sheet = TextStyleSheet().withSpanProperties(
      {{"strong", DefinedSpanProperty().withFontWeight(6)}, {"mine", DefinedSpanProperty()}});
  NamedStylesView view(NamedStyleKind::span, sheet, [&](const TextStyleSheet& next) { sheet = next; }, &window);
  // The sheet has no style called "none", so choosing it clears the selection and brings up the
  // create button.
  view.choose("none");
  ASSERT_TRUE(view.createButton());
  const TextStyleSheet before = sheet;
  for (const QString bad : {"", "a/b"}) {
    view.selector()->setEditText(bad);
    // No events run between this call and the check, so the sheet must be unchanged as soon as
    // create() returns.
    auto creating = view.create();
    EXPECT_EQ(sheet, before) << bad.toStdString();
  }

  view.selector()->setEditText("strong");
  auto keeping = view.create();
  answer("replaceStyleNo");
  // The weight 6 tells the old style from a new one, which has no weight: it stays after No and is
  // gone after Yes.
  EXPECT_EQ(sheet.spanProperties().find("strong")->fontWeight(), 6);

  view.choose("none");
  view.selector()->setEditText("strong");
  auto replacing = view.create();
  answer("replaceStyleYes");
  // The click only answers the question; the replacement happens when the coroutine resumes, so
  // the result is waited for.
  ASSERT_TRUE(waitFor([&] { return !sheet.spanProperties().find("strong")->fontWeight(); }));
  EXPECT_EQ(view.currentStyle(), "strong");

  view.choose("none");
  view.selector()->setEditText("new");
  auto creating = view.create();
  // A free name needs no question, so the style is there at once. Three entries, "strong", "mine"
  // and "new", also show that replacing "strong" added no second one.
  EXPECT_EQ(sheet.spanProperties().size(), 3u);
  EXPECT_EQ(view.currentStyle(), "new");
}

TEST_F(StyleDialogTest, SaveChecksTheSheetNameAndAsksBeforeTakingAnotherSheetsName) {
  int saved = 0;
  QString name = "Notes";
  TextStyleSheet out;
  // Does not delete itself on closing, so it can still be examined after each save; the fixture
  // deletes it at the end.
  auto* dialog = new StyleDialog(&window, {.style = TextStyleSheet(),
                                           .onChanged =
                                               [&](const TextStyleSheet& sheet) {
                                                 ++saved;
                                                 out = sheet;
                                               },
                                           .name = name,
                                           .onNameChanged = [&](const QString& next) { name = next; },
                                           .otherNames = {"Taken"}});
  dialog->show();
  ASSERT_TRUE(dialog->generalView());
  QLineEdit* field = dialog->generalView()->nameField();

  // Saving a bad name rebuilds the General tab, so in the second round field belongs to the hidden
  // old view. It is still alive, because no deferred delete has been sent yet, and it still writes
  // to the dialog's name. The error label is fetched anew each time, as it must be the one on the
  // new view.
  for (const QString bad : {"", "a/b"}) {
    field->setText(bad);
    dialog->save();
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->generalView()->nameError()->isHidden());
  }

  // The field is fetched again here because the old one goes when answer() sends the deferred
  // deletes.
  dialog->generalView()->nameField()->setText("Taken");
  // The name reaches the owner while it is typed, before any save; the sheet does not, as saved
  // stays 0.
  EXPECT_EQ(name, "Taken");
  dialog->save();
  answer("replaceSheetNo");
  EXPECT_EQ(saved, 0);
  EXPECT_TRUE(dialog->isVisible());

  // The font family leaves the fallbacks in their order without itself.
  const TextStyleSheet fonts = TextStyleSheet().withFontFamilyFallback({"A", "B", "C"});
  EXPECT_EQ(GeneralStyleView::withFamily(fonts, "B").fontFamilyFallback(), (List<QString>{"A", "C"}));
  EXPECT_EQ(GeneralStyleView::withFamily(fonts, "D").fontFamilyFallback(), (List<QString>{"A", "B", "C"}));

  // The General view is dropped by this switch, but the name "Taken" stays with the dialog, so the
  // next save must ask about it again.
  dialog->showTab(StyleDialog::Tab::text);
  ASSERT_TRUE(dialog->namedView());
  dialog->namedView()->addPredefined("em");
  // That a second question appears also shows that the No above ended the first one and left Save
  // usable.
  dialog->save();
  answer("replaceSheetYes");
  // The sheet goes out only after the coroutine has resumed. A count of exactly 1 shows that the
  // refused saves delivered nothing, and "em" that the edit made on the Text tab reached the
  // working copy.
  ASSERT_TRUE(waitFor([&] { return saved == 1; }));
  EXPECT_TRUE(out.spanProperties().contains("em"));
}

}  // namespace
}  // namespace quillet::test_support
