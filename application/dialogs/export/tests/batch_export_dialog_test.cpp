// The export dialog on a real export source over a document state and a
// renderer runtime, with the system's save dialog answered on its channel.

#include <application/bloc/document_state.h>
#include <application/cubits/editor_renderer.h>
#include <application/i18n/app_localizations.h>
#include <application/models/viewport.h>
#include <application/dialogs/export/batch_export_dialog.h>
#include <application/dialogs/export/export_presets_dialog.h>
#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/pool_workers.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/tests/sysapi_test_support.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <numbers>
#include <stdexcept>

namespace quillet {
namespace {

using test_support::RecordingPlugin;

// Two areas that don't overlap: "Top" covers x 0 to 100, "Side" x 200 to 500. Their sizes differ,
// so a summary or item list that mixes them up shows in the numbers.
DocumentLoadSuccessPtr documentWithAreas() {
  const DocumentPage page = DocumentPage().withAreas(
      {Area({.name = "Top", .width = 100, .height = 50, .position = QPointF(0, 0)}),
       Area({.name = "Side", .width = 300, .height = 200, .position = QPointF(200, 0)})});
  return DocumentLoadSuccess::create(nullptr, nullptr, nullptr, {.page = page, .pageName = "1.Page"});
}

// The member order matters. The renderer refers to the scheduler, the source points to the
// renderer and the plugin registers on the messenger, so each must be declared after what it uses
// and is then destroyed before it.
class BatchExportDialogTest : public ::testing::Test {
 protected:
  // The source can take the renderer's address here because members are constructed before the
  // constructor body runs. The application object must exist before a test creates its first
  // widget.
  BatchExportDialogTest() {
    test_support::ensureWidgetApplication();
    source = std::make_shared<DocumentExportSource>(
        nullptr, documentWithAreas(), ImageExportOptions({.width = 120, .height = 80, .scale = 1}), &renderer);
  }

  // Without workers, and shown at once because the tests tell a finished export from a cancelled
  // one by the dialog's visibility. An empty item list makes the dialog start with the current
  // view as its one item.
  std::unique_ptr<BatchExportDialog> open(std::vector<ExportItem> items = {}, ExportFormat format = ExportFormat::png) {
    auto dialog = std::make_unique<BatchExportDialog>(nullptr, source, std::move(items), format, nullptr, &messenger);
    dialog->show();
    return dialog;
  }

  ManualScheduler scheduler;
  RendererCubit renderer{scheduler, [] { return RenderResolution::performance; },
                         RendererRuntimeState{std::make_shared<const CameraViewport>(), {}, {}}};
  std::shared_ptr<DocumentExportSource> source;
  PlatformMessenger messenger;
  // Read at each call, so a test can change it between two exports of the same dialog: an invalid
  // QVariant is a cancelled save dialog, a path is the file the user picked.
  QVariant reply;
  RecordingPlugin plugin{messenger, sysapi::kChannel,
                         [this](const MethodCall&, MethodResult& result) { result.success(reply); }};
};

// Exports twice from one dialog, first cancelled and then saved. The quality set before the first
// attempt must still shape the file of the second.
TEST_F(BatchExportDialogTest, CancellingTheSaveDialogKeepsTheDialogAndItsItems) {
  auto dialog = open();
  ASSERT_EQ(dialog->items().size(), 1u);
  EXPECT_EQ(dialog->items().front().region, ExportRegion::view);
  // The preview is rendered asynchronously, so the check runs the event loop until it arrives.
  QTRY_VERIFY(dialog->hasPreview());
  dialog->change(dialog->items().front().options.toImageOptions().withQuality(2));

  reply = QVariant();  // the user cancels the save dialog
  test_support::runTask(dialog->output(false));
  EXPECT_TRUE(dialog->isVisible());
  // Rejected is also the result of a QDialog that has not been closed, so the visibility check
  // before it is what proves the dialog stayed open.
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  ASSERT_EQ(dialog->items().size(), 1u);
  EXPECT_EQ(dialog->items().front().options.toImageOptions().quality(), 2);
  // The exporting state has to end on the cancelled path too, or the buttons would stay disabled
  // and no second attempt would be possible.
  EXPECT_FALSE(dialog->exporting());
  EXPECT_TRUE(dialog->exportButton()->isEnabled());
  ASSERT_FALSE(plugin.calls.empty());
  EXPECT_EQ(plugin.calls.back().arguments.toMap().value("name"), "output.png");

  QTemporaryDir dir;
  reply = dir.filePath("view.png");
  test_support::runTask(dialog->output(false));
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  QImage written(dir.filePath("view.png"));
  // The view of 120 × 80 at quality 2 gives 240 × 160, so the change made before the cancelled
  // attempt reached the file.
  EXPECT_EQ(written.size(), QSize(240, 160));
}

// The dialog prefers 900 × 600. A window 1280 wide has room for that, while one 500 wide forces it
// to shrink and brings in the back button.
TEST_F(BatchExportDialogTest, OverItsWindowWideOrFillingANarrowOneWithAWayBack) {
  for (const int width : {1280, 500}) {
    QWidget window;
    window.resize(width, 720);
    window.show();
    // Declared after the window, so it is destroyed first and leaves its parent. In the other
    // order the window would try to delete a child that lives on the stack.
    BatchExportDialog dialog(&window, source, {}, ExportFormat::png, nullptr, &messenger);
    dialog.show();
    // The program's own dialog, within its window.
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint)) << width;
    EXPECT_LE(dialog.width(), width);
    auto* back = dialog.findChild<QToolButton*>(QStringLiteral("exportBack"));
    EXPECT_EQ(back != nullptr, width < 600) << width;
    // The wide layout has no back button, so the rest of the pass concerns only the narrow one.
    if (!back) continue;
    back->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
}

TEST_F(BatchExportDialogTest, TheFooterSumsUpAndConstraintsDisableTheExport) {
  // Padding counts before the quality does: (100 + 10 + 10) × 2 = 240 wide and (50 + 10 + 10) × 2
  // = 140 high.
  ExportItem padded("Top", "1.Page",
                    ImageExportOptions({.width = 100, .height = 50, .padding = ExportPadding(10, 10, 10, 10), .quality = 2}),
                    ExportRegion::area);
  auto dialog = open({padded});
  EXPECT_EQ(dialog->summary(), "1 PNG image · 240 × 140 px");
  EXPECT_EQ(dialog->fileNameLabel()->text(), "Top.png");
  EXPECT_FALSE(dialog->multiple());
  dialog->setFormat(ExportFormat::svg);
  // SVG has no pixel density, so the size is 120 × 70 without the factor 2. The item keeps its
  // stored quality meanwhile, which the switch back to PNG proves.
  EXPECT_EQ(dialog->summary(), "1 SVG image · 120 × 70 px");
  dialog->setFormat(ExportFormat::png);
  EXPECT_EQ(dialog->items().front().options.toImageOptions().quality(), 2) << "the quality comes back after SVG";

  // 360 × 210 pixels: too large for an icon.
  dialog->change(dialog->items().front().options.toImageOptions().withQuality(3));
  dialog->setFormat(ExportFormat::ico);
  EXPECT_EQ(dialog->constraint(), AppLocalizations::english().iconExportSize());
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  EXPECT_EQ(dialog->messageLabel()->text(), AppLocalizations::english().iconExportSize());
  dialog->setFormat(ExportFormat::pvr);
  // The same 360 × 210 fails here for another reason: neither side is a power of two. The message
  // has to follow the format, not stay with the first failure.
  EXPECT_EQ(dialog->constraint(), AppLocalizations::english().pvrExportSize());
  // Fresh options without padding, since 10 on each side would give (128 + 20) × 2 = 296 and fail
  // again.
  dialog->change(ImageExportOptions({.width = 128, .height = 128, .quality = 2}));
  EXPECT_EQ(dialog->constraint(), std::nullopt) << "256 × 256 is a power of two";
  // A new width and height no longer match the area the item came from, so it stops being an area
  // item.
  EXPECT_EQ(dialog->items().front().region, ExportRegion::custom);

  // Beyond the export limit the format cannot be exported either.
  dialog->setFormat(ExportFormat::png);
  // 9000 × 2 makes 18000 pixels a side, so the limit is checked on the output size, with the
  // quality included.
  dialog->change(ImageExportOptions({.width = 9000, .height = 9000, .quality = 2}));
  EXPECT_EQ(dialog->constraint(), AppLocalizations::english().exportSizeLimit());
  EXPECT_FALSE(dialog->exportButton()->isEnabled());

  // The format menu's groups read as written: an "&" is no mnemonic mark.
  QStringList groups;
  // iconText() drops single mnemonic marks from an action's text, so a group written with one "&"
  // would lose it here; only an escaped one comes through.
  for (QAction* group : dialog->formatButton()->menu()->actions()) groups << group->iconText();
  EXPECT_EQ(groups, (QStringList{"Images", "Vector & PDF", "Other images"}));

  dialog->setFormat(ExportFormat::pdf);
  // PDF counts as multiple even with a single item, unlike the PNG case above, and so the file is
  // named after the document instead of the item.
  EXPECT_TRUE(dialog->multiple());
  EXPECT_EQ(dialog->fileNameLabel()->text(), "output.pdf") << "a document without a name";
}

// One dialog carries through the whole sequence, so each step relies on the items and the
// selection the step before it left behind.
TEST_F(BatchExportDialogTest, ItemsAreAddedRemovedMovedAndLoadedFromPresets) {
  auto dialog = open();
  auto* region = dialog->findChild<QComboBox*>("exportRegion");
  ASSERT_NE(region, nullptr);
  EXPECT_FALSE(region->isHidden()) << "one view: its region can change";
  EXPECT_EQ(region->currentData().toInt(), int(ExportRegion::view));
  test_support::runTask(dialog->add(ExportScope::page));
  // Removing the view leaves the added page as the only item, and the region box must then show
  // that item's region, not the one it started with.
  dialog->removeItem(0);
  EXPECT_EQ(region->currentData().toInt(), int(ExportRegion::page)) << "the region of the one item, a page";
  dialog->removeItem(0);
  test_support::runTask(dialog->add(ExportScope::view));
  // Adds one item for each area of the page, so the list is now view, "Top", "Side" and the
  // selection jumps to index 1.
  test_support::runTask(dialog->add(ExportScope::pageAreas));
  ASSERT_EQ(dialog->items().size(), 3u);
  EXPECT_TRUE(region->isHidden()) << "several items: no region of one";
  EXPECT_EQ(dialog->selected(), 1) << "the first added item";
  EXPECT_EQ(dialog->items()[1].name(), "Top");
  // The count covers all items, but the size is that of the selected one, "Top".
  EXPECT_EQ(dialog->summary(), "3 PNG images · 100 × 50 px");
  // Numbered from 1; the view and the area name their page below, nothing trails an empty one.
  auto* list = dialog->findChild<QListWidget*>("exportItems");
  ASSERT_NE(list, nullptr);
  const QString pageName = source->displayName(dialog->items()[0].pageName());
  for (int i = 0; i < list->count(); ++i) {
    const QString expected = QStringLiteral("%1  %2").arg(i + 1).arg(i == 0 ? QStringLiteral("Current view")
                                                                          : dialog->items()[i].name());
    // The page name goes on a second line only when there is one; an empty name must not leave a
    // blank line behind.
    EXPECT_EQ(list->item(i)->text(), pageName.isEmpty() ? expected : expected + "\n" + pageName);
    EXPECT_FALSE(list->item(i)->text().contains(QStringLiteral(" — ")));
  }
  // Only the padding: still the area.
  dialog->change(dialog->items()[1].options.toImageOptions().withPadding(ExportPadding(5, 5, 5, 5)));
  EXPECT_EQ(dialog->items()[1].region, ExportRegion::area);

  // View, "Top", "Side" becomes view, "Side", "Top". The selection follows the moved item from 1
  // to 2 instead of staying at its index.
  dialog->moveItem(1, 2);
  EXPECT_EQ(dialog->items()[2].name(), "Top");
  EXPECT_EQ(dialog->selected(), 2);
  // Removes the selected last item. Index 2 no longer exists, so the selection falls back to 1.
  dialog->removeItem(2);
  EXPECT_EQ(dialog->selected(), 1) << "the new last item";
  EXPECT_EQ(dialog->items()[1].name(), "Side");

  dialog->savePreset("Both");
  ASSERT_EQ(source->presets().size(), 1u);
  // Names an area the page does not have. The load must fail before it touches the items, so that
  // the user keeps the current list.
  const ExportPreset gone({.name = "Old", .areas = {AreaPreset({.name = "Deleted"})}});
  dialog->loadPreset(gone);
  EXPECT_EQ(dialog->error(), "Area no longer exists: Deleted");
  EXPECT_EQ(dialog->items().size(), 2u) << "a failed load keeps the items";

  // After the first removal the remaining item moves to index 0, so the same call twice empties
  // the list.
  dialog->removeItem(0);
  dialog->removeItem(0);
  EXPECT_TRUE(dialog->items().empty());
  EXPECT_EQ(dialog->selected(), 0);
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  // With no item there is no pixel size, so the text ends at the separator.
  EXPECT_TRUE(dialog->summary().endsWith(" · "));

  // The preset saved earlier brings back both items in their saved order, although the dialog's
  // own list was emptied in between.
  dialog->loadPreset(source->presets().front());
  ASSERT_EQ(dialog->items().size(), 2u);
  EXPECT_EQ(dialog->items()[1].name(), "Side");
}

// "W" finds neither "Print" nor "web", since the search respects case.
TEST_F(BatchExportDialogTest, ThePresetsDialogFiltersByCaseAndRemovesForGood) {
  source->savePreset(ExportPreset({.name = "Print"}));
  source->savePreset(ExportPreset({.name = "web"}));
  ExportPresetsDialog presets(nullptr, source, {});
  EXPECT_EQ(presets.listedNames(), QStringList({"Print", "web"}));
  presets.searchField()->setText("W");
  EXPECT_TRUE(presets.listedNames().isEmpty());
  presets.searchField()->setText("");
  presets.remove("Print");
  // Rejecting only means that no preset is loaded. The removal was already written to the source,
  // so it stays.
  presets.reject();
  EXPECT_EQ(source->presets().size(), 1u);
  EXPECT_FALSE(presets.chosen());
}

// Another page's bounds come from its elements alone, read on the workers
// or on this thread alike; a page gone by then fails the listing.
TEST_F(BatchExportDialogTest, AnotherPagesBoundsAreItsInkWhereverThePageIsRead) {
  // One stroke from (10, 20) to (110, 70) and no areas, so the bounds can only come from the ink.
  const DocumentPage ink({.layers = {DocumentLayer(
                              {.id = "a",
                               .content = {PadElement(PenElement(
                                   {.id = "s",
                                    .points = List<PathPoint>({PathPoint({.x = 10, .y = 20, .pressure = 0.5}),
                                                               PathPoint({.x = 110, .y = 70, .pressure = 0.5})})}))}})}});
  const auto [data, stem] = NoteData().addPage(DocumentPage(), "Page").first.addPage(ink, "Ink");
  // The page being edited is a blank one, which makes "Ink" another page that has to be read from
  // the document's data.
  auto state = DocumentLoadSuccess::create(nullptr, nullptr, nullptr,
                                           {.data = data, .page = DocumentPage(), .pageName = data.getPages(true)[0]});
  PoolWorkers workers;
  std::vector<QRectF> rects;
  // Both entries are cast to one pointer type because the list's element type can't be deduced
  // from nullptr and a PoolWorkers pointer together.
  for (Workers* on : {static_cast<Workers*>(nullptr), static_cast<Workers*>(&workers)}) {
    // A new source for each pass, so that the second reading can't rest on the first.
    DocumentExportSource reading(nullptr, state, ImageExportOptions({.width = 120, .height = 80}), &renderer);
    reading.readPagesOn(on);
    const ExportItem page = test_support::runTask(reading.page(stem));
    const ImageExportOptions o = page.options.toImageOptions();
    rects.emplace_back(o.x(), o.y(), o.width(), o.height());
  }
  EXPECT_EQ(rects[0], rects[1]);
  EXPECT_TRUE(rects[1].contains(QRectF(QPointF(10, 20), QPointF(110, 70)))) << "the stroke and its width";
  // The stroke is 100 wide plus its own thickness, while the view is 120 wide; a fallback to the
  // view would fail here.
  EXPECT_LT(rects[1].width(), 120) << "not the view's size";
  DocumentExportSource gone(nullptr, state, ImageExportOptions({.width = 120, .height = 80}), &renderer);
  gone.readPagesOn(&workers);
  // The failure has to reach the caller through the awaited task even though the page is looked up
  // on a worker.
  EXPECT_THROW(test_support::runTask(gone.page("9.Missing")), std::runtime_error);
}

// A page with a sheet (its initial area, as an imported Xournal++ page has)
// exports as the whole sheet, not cut to its ink, whether it is the page
// being edited or another one.
TEST_F(BatchExportDialogTest, APageWithASheetExportsAsTheSheet) {
  // The ink spans only 200 × 50 and a second, non-initial area 50 × 50, so neither can be mistaken
  // for the sheet of 793.7 × 1122.5.
  const DocumentPage sheet(
      {.layers = {DocumentLayer(
           {.id = "a",
            .content = {PadElement(PenElement(
                {.id = "s",
                 .points = List<PathPoint>({PathPoint({.x = 100, .y = 200}), PathPoint({.x = 300, .y = 250})})}))}})},
       .areas = {Area({.name = "Page", .width = 793.7, .height = 1122.5, .position = QPointF(0, 0), .isInitial = true}),
                 Area({.name = "Detail", .width = 50, .height = 50, .position = QPointF(90, 190)})}});
  const auto [data, stem] = NoteData().addPage(DocumentPage(), "Other").first.addPage(sheet, "Sheet");
  for (const bool current : {false, true}) {
    SCOPED_TRACE(current ? "the current page" : "another page");
    // In the first pass the sheet is read from the data while a blank page is open; in the second
    // it is the open page itself. Page and page name must change together.
    auto state = DocumentLoadSuccess::create(
        nullptr, nullptr, nullptr,
        {.data = data, .page = current ? sheet : DocumentPage(), .pageName = data.getPages(true)[current ? 1 : 0]});
    DocumentExportSource source(nullptr, state, ImageExportOptions({.width = 120, .height = 80}), &renderer);
    const ImageExportOptions o = test_support::runTask(source.page(stem)).options.toImageOptions();
    EXPECT_EQ(QRectF(o.x(), o.y(), o.width(), o.height()), QRectF(0, 0, 793.7, 1122.5));
    EXPECT_TRUE(o.renderBackground());
  }
}

// Four equal values also have equal opposite sides, so "all" must win over "symmetric". In the
// last case only one pair of opposite sides agrees, which is not enough.
TEST(PaddingModeTest, TheModeFollowsTheValues) {
  EXPECT_EQ(derivePaddingMode(ExportPadding(10, 20, 10, 20)), PaddingMode::symmetric);
  EXPECT_EQ(derivePaddingMode(ExportPadding(10, 10, 10, 10)), PaddingMode::all);
  EXPECT_EQ(derivePaddingMode(ExportPadding(10, 20, 30, 20)), PaddingMode::perSide);
}

}  // namespace
}  // namespace quillet
