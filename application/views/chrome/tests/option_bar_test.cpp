// The option-bar card and the colour bar over one open document: a real data
// directory with its packs, the real bloc, controller, tool runtime and pen.

#include <application/bloc/document_bloc.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/tests/open_editor_document.h>
#include <application/services/tests/storage_fixture.h>
#include <application/views/chrome/color_toolbar_view.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <application/views/chrome/toolbar_view.h>
#include <application/views/packs/select_pack_asset_dialog.h>
#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/widgets/color_button.h>
#include <material_vireo/widgets/number_input.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/tool/drawing_tools.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace quillet::test_support {
namespace {

// The built-in pack's first palette: black, white, red, green, blue, yellow, purple, orange.
constexpr std::int64_t kRed = 0xFFF44336;
constexpr std::int64_t kBlue = 0xFF2196F3;
// Counts the colours of that palette. Tests also address its swatches by position: black is 0, red
// is 2 and blue is 4.
const int kBasicColors = 8;

// The tests speak of colours as ARGB numbers; the records hold SRGBColor.
SRGBColor srgb(std::int64_t color) { return SRGBColor(std::uint32_t(color)); }
std::vector<SRGBColor> paletteOf(const std::vector<std::int64_t>& colors) {
  std::vector<SRGBColor> out;
  for (std::int64_t c : colors) out.push_back(srgb(c));
  return out;
}
// The way back from records to numbers, so that a failed comparison prints plain values. They are
// 64 bits wide because an opaque colour such as 0xFFF44336 would be negative in a signed 32-bit
// number.
std::vector<std::int64_t> argbOf(const std::vector<SRGBColor>& colors) {
  std::vector<std::int64_t> out;
  for (SRGBColor c : colors) out.push_back(c.value());
  return out;
}

// A pen with a solid paint and a fixed width of 3; only the id and the colour differ between
// tests.
PenTool penOf(const char* id, std::int64_t color) {
  return PenTool({.id = QString::fromLatin1(id),
                  .property = PenProperty({.strokeWidth = 3, .paint = SolidElementPaint({.color = srgb(color)})})});
}

class OptionBarTest : public StorageTest {
 protected:
  // The fixture owns the file system, so the shared pointer gets a deleter that does nothing. An
  // ordinary one would delete it twice.
  OptionBarTest() : shared(fs.get(), [](QuilletFileSystem*) {}) { ensureChromeApplication(); }
  ~OptionBarTest() override {
    // Views go first because they work on the document's bloc and tools. Closing comes last and is
    // skipped when a test never opened a document or has closed it already.
    view.reset();
    bars.clear();
    if (doc && !doc->isClosed()) run(doc->close());
  }

  // A document whose tool bar holds a pen of that colour and the hand.
  void openWith(std::int64_t penColor) {
    auto [note, stem] = NoteData().addPage(DocumentPage({.layers = {layerOf("L1")}}), QStringLiteral("One"));
    note = note.setInfo(DocumentInfo({.tools = List<Tool>({Tool(penOf("p1", penColor)), Tool(HandTool({.id = "h"}))})}))
               .setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Notes"}));
    // The file is put on disk and then opened from there, so the tools come from a stored
    // document. The location "/a.qlet" is relative to the Documents directory.
    writeBytes(data + QStringLiteral("/Documents/a.qlet"), toFile(note).data());
    run(openInto(
        &doc, cubit.get(), shared,
        {.location = AssetLocation::local(QStringLiteral("/a.qlet")), .scheduler = &scheduler, .workers = &workers}));
  }
  EditorController& controller() { return doc->controller(); }
  ToolCubit& tools() { return controller().toolCubit(); }
  // Points into the open document, so openWith has to run before any bar is made.
  OptionBarContext context() { return {.bloc = &doc->bloc(), .settings = cubit.get(), .fileSystem = fs.get()}; }
  // Index 0 is the pen and 1 the hand, in the order openWith stores them. Waiting for the bloc
  // lets the change settle before the test reads state.
  void select(int index) {
    run(tools().changeTool(controller(), {.index = index, .select = true}));
    run(doc->bloc().idle());
  }
  std::unique_ptr<ToolbarView> makeView(bool floating = false) {
    auto made = std::make_unique<ToolbarView>(tools(), context(), floating);
    made->resize(800, 80);
    made->show();
    return made;
  }

  // Turns the manual clock and Qt's loop until the condition holds.
  bool settled(ToolbarView& v) {
    // Waits for the height animation to end; the content height is in between values until then.
    return waitFor([&] { return !v.isAnimating(); });
  }
  // Null when no bar is shown or the bar is not a colour bar.
  ColorToolbarView* colorBar(ToolbarView& v) { return dynamic_cast<ColorToolbarView*>(v.bar()); }
  bool paletteShown(ColorToolbarView* bar) {
    // The palette is read from storage after the bar appears. Until this holds, counting or
    // clicking swatches says nothing.
    return waitFor([&] { return !bar->isLoading(); });
  }
  // Matched by object name, so the swatch for the tool's own colour is not counted among the
  // palette's.
  QList<ColorButton*> swatches(QWidget* bar) { return bar->findChildren<ColorButton*>(QStringLiteral("paletteColor")); }
  // Null as long as the palette itself can show the tool's colour.
  ColorButton* toolSwatch(QWidget* bar) { return bar->findChild<ColorButton*>(QStringLiteral("toolColor")); }
  // Reads the current handler's tool, not the document, and requires it to be a pen.
  std::int64_t penColor() {
    return tools().state().handler->tool().as<PenTool>()->property().paint().previewColor().value();
  }

  // A description that records what the bar asks of its tool.
  std::shared_ptr<ColorToolbar> recordingBar(std::int64_t color) {
    // The callbacks write to the fixture's members, so a test can see what the bar asks without a
    // real tool behind it.
    auto bar = std::make_shared<ColorToolbar>();
    bar->color = srgb(color);
    bar->strokeWidth = 2;
    bar->onColorChanged = [this](SRGBColor c) { applied.push_back(c.value()); };
    bar->onEyeDropper = [this] { ++eyeDroppers; };
    return bar;
  }
  ColorToolbarView* standalone(std::int64_t color) {
    // Every bar stays alive until the fixture is torn down, so a test may open several and keep
    // the plain pointers.
    bars.push_back(std::make_unique<ColorToolbarView>(recordingBar(color), context()));
    bars.back()->show();
    return bars.back().get();
  }
  static std::vector<std::int64_t> colorsOf(ColorToolbarView* bar) {
    return argbOf(bar->palette()->item().colors().toVector());
  }
  // A user pack holding one palette, and where it is.
  PackAssetLocation createPalettePack(const char* name, std::vector<std::int64_t> colors) {
    // The pack and the palette in it get the same name, so the one argument serves for both.
    const NoteData pack = setPalette(
        NoteData().setMetadata(FileMetadata({.type = NoteFileType::pack, .name = QString::fromLatin1(name)})),
        QString::fromLatin1(name), ColorPalette({.colors = List<SRGBColor>(paletteOf(colors))}));
    QString key = run(fs->createPack(pack, std::nullopt));
    // The key may come back with a leading slash, while pack locations and the listing used by
    // storedPalette go without it. If left in, the comparison by pack name would fail.
    if (key.startsWith(u'/')) key.remove(0, 1);
    return PackAssetLocation({.namespace_ = key, .key = QString::fromLatin1(name)});
  }
  // Goes through the file system and not the bar, so it shows what has really been saved.
  std::vector<std::int64_t> storedPalette(const QString& pack, const char* name) {
    for (const auto& entry : run(fs->getCoreAndUserPacks()))
      if (entry.first == pack)
        if (auto palette = getPalette(entry.second, QString::fromLatin1(name)))
          return argbOf(palette->colors().toVector());
    // A missing pack and a missing palette give the same empty result as a palette without
    // colours.
    return {};
  }

  std::shared_ptr<QuilletFileSystem> shared;
  std::unique_ptr<EditorDocument> doc;
  std::unique_ptr<ToolbarView> view;
  std::vector<std::unique_ptr<ColorToolbarView>> bars;
  std::vector<std::int64_t> applied;
  int eyeDroppers = 0;
};

TEST_F(OptionBarTest, TappingAPaletteColourColoursThePenAndItsNextStroke) {
  openWith(0xFF000000);
  select(0);
  view = makeView();
  ColorToolbarView* bar = colorBar(*view);
  ASSERT_TRUE(bar);
  ASSERT_TRUE(paletteShown(bar));
  ASSERT_EQ(swatches(bar).size(), kBasicColors);
  EXPECT_TRUE(swatches(bar)[0]->isSelected()) << "the pen's black";
  // Black is in the palette, so no extra swatch is needed.
  EXPECT_FALSE(toolSwatch(bar));

  swatches(bar)[2]->click();
  // The tap travels through the bloc, so the document's record is right only once the bloc is
  // idle.
  run(doc->bloc().idle());
  EXPECT_EQ(asEditing(doc->bloc().state())->info().tools()[0].as<PenTool>()->property().paint().previewColor(),
            srgb(kRed));
  // The record and the running handler are checked apart: the handler draws the next stroke and
  // must have been replaced by one with the new colour.
  EXPECT_EQ(penColor(), kRed);
  EXPECT_EQ(view->bar(), bar) << "the new pen's bar is shown by the same controls";
  EXPECT_TRUE(swatches(bar)[2]->isSelected());
  EXPECT_FALSE(swatches(bar)[0]->isSelected());

  // The next stroke is drawn by the new pen.
  HandlerPtr pen = tools().state().handler;
  // Gives the handler the host and an 800 by 600 view, standing in for the canvas that would
  // normally deliver the pointer events.
  const EventContext context(*controller().handlerHost(), QSizeF(800, 600));
  pen->onPointerDown(PointerEvent{.pointer = 1, .localPosition = {10, 10}}, context);
  pen->onPointerMove(PointerEvent{.pointer = 1, .localPosition = {60, 40}}, context);
  pen->onPointerUp(PointerEvent{.pointer = 1, .localPosition = {90, 40}}, context);
  // The stroke is committed behind timers of the runtime: let the manual clock run.
  TaskProbe<void> committed(doc->bloc().idle());
  ASSERT_TRUE(waitFor([&] {
    // The clock only moves when told to. Each poll pushes it 20 ms on, so a chain of timers is
    // worked off whatever its length.
    scheduler.advance(std::chrono::milliseconds(20));
    return committed.done();
  }));
  const auto& content = asEditing(doc->bloc().state())->page().layers()[0].content();
  ASSERT_EQ(content.size(), 1u);
  ASSERT_TRUE(content[0].as<PenElement>());
  EXPECT_EQ(content[0].as<PenElement>()->property().paint().previewColor(), srgb(kRed));

  // A width typed in the bar reaches the record as well.
  auto* width = bar->findChild<NumberInput*>(QStringLiteral("strokeWidth"));
  ASSERT_TRUE(width);
  // Sent by hand in place of typing; this is the signal for a finished change.
  Q_EMIT width->changeEnded(7.5);
  run(doc->bloc().idle());
  EXPECT_EQ(tools().state().handler->tool().as<PenTool>()->property().strokeWidth(), 7.5);
}

TEST_F(OptionBarTest, TemporaryBarShowsInsteadOfTheCurrentOneAndGoesBack) {
  openWith(0xFF000000);
  select(0);
  view = makeView();
  // Kept as a pointer so that the view can be shown to hold this very description and not merely
  // an equal one.
  const HandlerToolbarPtr current = tools().state().toolbar;
  ASSERT_TRUE(current);
  EXPECT_EQ(view->shownToolbar(), current);

  // A held pen of another colour: its bar replaces the pen's while it lasts.
  controller().handlerHost()->changeTemporaryHandler(Tool(penOf("t", kBlue)), TemporaryState::removeAfterRelease);
  run(doc->bloc().idle());
  ASSERT_TRUE(tools().state().temporaryToolbar);
  // The temporary bar takes precedence, while the current tool's own bar remains in the state to
  // go back to.
  EXPECT_EQ(view->shownToolbar(), tools().state().temporaryToolbar);
  ASSERT_TRUE(paletteShown(colorBar(*view)));
  EXPECT_TRUE(swatches(view->bar())[4]->isSelected()) << "the held pen's blue";

  // Ends the handler that was set to be removed after release, as lifting the pen would.
  tools().resetReleaseHandler(controller());
  EXPECT_FALSE(tools().state().temporaryHandler);
  // Checked without waiting: the view follows the tool state at once, and only the height may
  // still be animating.
  EXPECT_EQ(view->shownToolbar(), tools().state().toolbar);
  EXPECT_TRUE(swatches(view->bar())[0]->isSelected());
  ASSERT_TRUE(settled(*view));
  EXPECT_EQ(view->contentHeight(), 48);
}

TEST_F(OptionBarTest, ToolWithoutABarShrinksTheCardToNoHeight) {
  openWith(0xFF000000);
  select(0);
  for (bool floating : {false, true}) {
    SCOPED_TRACE(floating);
    // The round before ended on the hand, so the pen has to be selected again before the new view
    // is made.
    select(0);
    view = makeView(floating);
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(view->contentHeight(), 48);
    EXPECT_EQ(view->contentsMargins().top(), floating ? 8 : 4);

    select(1);  // the hand has no bar
    EXPECT_FALSE(view->shownToolbar());
    EXPECT_FALSE(view->bar());
    // The target drops to 0 at once, while the content height only gets there when the animation
    // is done.
    EXPECT_EQ(view->targetHeight(), 0);
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(view->contentHeight(), 0);
    // The card takes its height when its layout next runs, after the animation's last step.
    EXPECT_TRUE(waitFor([&] { return view->card()->height() == 0; })) << view->card()->height();
    // A floating card gives up its margin of 8 as well, but the fixed one keeps its 4.
    EXPECT_EQ(view->contentsMargins().top(), floating ? 0 : 4);
  }
}

TEST_F(OptionBarTest, AnEqualBarKeepsTheControlsButTakesTheNewCallbacks) {
  openWith(0xFF000000);
  view = makeView();
  auto first = recordingBar(kRed);
  std::vector<int> pressed;
  first->actions = {{QStringLiteral("Centre"), false, [&] { pressed.push_back(1); }}};
  // Sets the bar straight on the tool state without a handler, so the test decides exactly which
  // description the view receives.
  tools().setToolbar(nullptr, first);
  OptionBarWidget* controls = view->bar();
  ASSERT_TRUE(controls);

  // A handler built anew sends an equal bar whose callbacks reach it instead.
  auto second = std::make_shared<ColorToolbar>(*first);
  second->actions = {{QStringLiteral("Centre"), false, [&] { pressed.push_back(2); }}};
  // The test drops its own hold on the first description, so it does not keep the old one alive
  // for the view.
  first.reset();
  tools().setToolbar(nullptr, second);
  // Keeping the same widget matters to the user: replacing it would disturb an open dialog or a
  // half-typed value.
  EXPECT_EQ(view->bar(), controls);
  ASSERT_TRUE(paletteShown(colorBar(*view)));
  auto* action = view->bar()->findChild<QToolButton*>(QStringLiteral("barAction"));
  ASSERT_TRUE(action);
  action->click();
  // Exactly one entry: the click reached the new callback, and the old one was not called besides.
  EXPECT_EQ(pressed, std::vector<int>{2});
}

TEST_F(OptionBarTest, TheToolColourTakenOpaqueSelectsItsSwatchOtherwiseItShowsItself) {
  openWith(0xFF000000);
  struct Case {
    const char* name;
    std::int64_t color;
    int selected;  // -1: none of the palette's
    bool ownSwatch;
  };
  // 0x80F44336 with its alpha raised to FF is 0xFFF44336, the palette's red at index 2. 0xFF123456
  // matches nothing and so gets a swatch of its own.
  for (const Case& c :
       {Case{"translucent red", 0x80F44336, 2, false}, Case{"a colour of no palette", 0xFF123456, -1, true}}) {
    SCOPED_TRACE(c.name);
    ColorToolbarView* bar = standalone(c.color);
    ASSERT_TRUE(paletteShown(bar));
    const QList<ColorButton*> shown = swatches(bar);
    ASSERT_EQ(shown.size(), kBasicColors);
    // With -1 the comparison is false for every index, so the same loop demands that no palette
    // swatch is selected.
    for (int i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i]->isSelected(), i == c.selected) << i;
    ASSERT_EQ(bool(toolSwatch(bar)), c.ownSwatch);
    if (c.ownSwatch) {
      EXPECT_TRUE(toolSwatch(bar)->isSelected());
      EXPECT_EQ(toolSwatch(bar)->color().rgba(), QRgb(c.color));
    }
  }
}

TEST_F(OptionBarTest, AddingAColourByConfirmPinOrEyeDropper) {
  openWith(0xFF000000);
  // One recent colour is there from the start, to show that a new one goes in front of it.
  given([](const QuilletSettings& s) { return s.withRecentColors(List<std::int64_t>({kBlue})); });
  struct Case {
    const char* button;
    bool applied;
    std::vector<std::int64_t> recent;
    int paletteSize;
    int eyeDroppers;
  };
  const std::int64_t chosen = 0xFF00AA00;
  // The cases build on each other, as settings and storage carry over. The pin takes the palette
  // from 8 colours to 9, and the eye dropper case finds those 9 already there and adds none.
  const Case cases[] = {
      {"ok", true, {chosen, kBlue}, kBasicColors, 0},
      {"pin", true, {chosen, kBlue}, kBasicColors + 1, 0},
      {"eyeDropper", false, {chosen, kBlue}, kBasicColors + 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    applied.clear();
    eyeDroppers = 0;
    // A new bar for each case, so its palette is loaded from what the previous case saved.
    ColorToolbarView* bar = standalone(0xFF000000);
    ASSERT_TRUE(paletteShown(bar));
    bar->findChild<QToolButton*>(QStringLiteral("addColor"))->click();
    ColorPicker* picker = bar->openPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->tab(), ColorPickerTab::rgb);
    picker->setColor(SRGBColor(std::uint32_t(chosen)));
    picker->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
    EXPECT_EQ(applied, c.applied ? std::vector<std::int64_t>{chosen} : std::vector<std::int64_t>{});
    EXPECT_EQ(eyeDroppers, c.eyeDroppers);
    scheduler.runDue();
    EXPECT_EQ(cubit->state().recentColors().toVector(), c.recent) << "only a plain confirm adds a recent colour";
    EXPECT_EQ(int(bar->palette()->item().colors().size()), c.paletteSize);
    // Saving runs after the click. Without waiting, the next case could load the palette before
    // the pinned colour is in it.
    ASSERT_TRUE(waitFor([&] { return int(storedPalette("Core.qlet", "Basic").size()) == c.paletteSize; }));
  }
  EXPECT_EQ(storedPalette("Core.qlet", "Basic").back(), chosen) << "pinned at the end";
}

TEST_F(OptionBarTest, ChangingAndDeletingPaletteColours) {
  openWith(0xFF000000);
  // The built-in palette is left alone; a small one of two colours can be emptied in a few steps.
  const PackAssetLocation mine = createPalettePack("Mine", {kRed, kBlue});
  given([&](const QuilletSettings& s) { return s.withSelectedPalette(mine); });
  ColorToolbarView* bar = standalone(kRed);
  ASSERT_TRUE(paletteShown(bar));
  ASSERT_EQ(swatches(bar).size(), 2) << "the selected palette is loaded";

  // A secondary click on a swatch opens the picker for that colour, and confirming then replaces
  // it in place instead of adding one.
  Q_EMIT swatches(bar)[1]->secondaryClicked();
  ASSERT_TRUE(bar->openPicker());
  bar->openPicker()->setColor(SRGBColor(0xFF000080u));
  bar->openPicker()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  EXPECT_EQ(colorsOf(bar), (std::vector<std::int64_t>{kRed, 0xFF000080}));

  // Deleting both leaves an empty palette; the tool's colour then shows on its own.
  for (int i = 0; i < 2; ++i) {
    // Index 0 both times, because the remaining colour moves up once the first is gone.
    Q_EMIT swatches(bar)[0]->longPressed();
    bar->openPicker()->findChild<QPushButton*>(QStringLiteral("delete"))->click();
  }
  EXPECT_TRUE(swatches(bar).isEmpty());
  EXPECT_TRUE(toolSwatch(bar));
  // The change gives 0xFF000080. Deleting then hands on the removed colour each time: first red,
  // then 0xFF000080 again.
  EXPECT_EQ(applied, (std::vector<std::int64_t>{0xFF000080, kRed, 0xFF000080}))
      << "the tool takes each dialog's colour";
  // The bar shows the empty palette at once, but the file follows later.
  ASSERT_TRUE(waitFor([&] { return storedPalette(mine.namespace_(), "Mine").empty(); }));
}

TEST_F(OptionBarTest, ChoosingAPaletteIsRememberedAndAMissingOneFallsBack) {
  openWith(0xFF000000);
  given([](const QuilletSettings& s) {
    return s.withSelectedPalette(PackAssetLocation({.namespace_ = "Gone.qlet", .key = "Mine"}));
  });
  // Has the same key as the palette that is gone but lies in another pack, so the fallback below
  // shows that the key alone does not make a match.
  const PackAssetLocation mine = createPalettePack("Mine", {kBlue});
  ColorToolbarView* bar = standalone(kBlue);
  ASSERT_TRUE(paletteShown(bar));
  EXPECT_EQ(bar->palette()->key(), QStringLiteral("Basic")) << "a palette that is gone falls back";

  bar->findChild<QToolButton*>(QStringLiteral("selectPalette"))->click();
  auto* chooser = dynamic_cast<SelectPackAssetDialog*>(bar->openChooser());
  ASSERT_TRUE(chooser);
  // Two rows: the core pack's palette and the one created above.
  ASSERT_TRUE(waitFor([&] { return chooser->list()->count() == 2; }));
  EXPECT_TRUE(chooser->list()->item(0)->text().startsWith(QStringLiteral("Basic"))) << "the core pack first";
  EXPECT_TRUE(chooser->list()->item(0)->isSelected());
  Q_EMIT chooser->list()->itemClicked(chooser->list()->item(1));
  ASSERT_EQ(swatches(bar).size(), 1);
  // The choice is written to the settings as a full location, pack and key, and not only kept in
  // this bar.
  EXPECT_EQ(cubit->state().selectedPalette(), mine);

  // A second bar gets nothing from the first, so it can know the choice only through the settings.
  ColorToolbarView* later = standalone(kBlue);
  ASSERT_TRUE(paletteShown(later));
  EXPECT_EQ(later->palette()->location(), mine);
}

}  // namespace
}  // namespace quillet::test_support
