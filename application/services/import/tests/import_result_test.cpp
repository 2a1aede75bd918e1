/*
 * Checks what happens to an ImportResult after the import: exporting it as a document, or
 * submitting it to an open one. ImportResultTest opens a real EditorDocument over the fixture's
 * file system and ties the import service to its bloc. A submitted result with a position changes
 * the page directly, while one without hands its elements to a temporary import tool that waits
 * for a pointer. Those changes arrive asynchronously, so tests let the bloc go idle or advance the
 * manual scheduler before they read the state again.
 */
#include <application/services/import/tests/import_test_support.h>
#include <application/services/import/tests/pdf_fixture.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/transform_cubit.h>
#include <application/models/document_defaults.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/models/document/file_metadata.h>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// Wraps the creation in a task without a result and hands the document over through out, which is
// filled only once creation has finished. Both out and settings are plain pointers and must stay
// valid until then.
QCoro::Task<> createDocumentInto(std::unique_ptr<EditorDocument>* out, SettingsCubit* settings,
                                 std::shared_ptr<QuilletFileSystem> fileSystem, NoteData data,
                                 EditorDocumentOptions options) {
  auto creating = EditorDocument::create(*settings, std::move(fileSystem), std::move(data), std::move(options));
  *out = co_await creating;
}

NoteData namedPack(const QString& name) { return DocumentDefaults::createPack().setName(name); }

// Adds an open document to the import fixture. Tests that need one call openDocument first;
// editing and the document's controller are of no use before that.
class ImportResultTest : public ImportServiceTest {
 protected:
  ~ImportResultTest() override {
    // A derived destructor runs before the base fixture is torn down, so the document can still
    // use the file system and settings while it closes. Tests that never opened a document, or
    // already closed it, skip this.
    if (doc && !doc->isClosed()) run(doc->close());
  }
  // A new document open in the real runtime, and a service over its bloc.
  std::shared_ptr<ImportService> openDocument() {
    // The fixture keeps ownership of the file system. The empty deleter only satisfies the
    // shared_ptr parameter, so the document must not outlive the fixture.
    std::shared_ptr<QuilletFileSystem> shared(fs.get(), [](QuilletFileSystem*) {});
    run(createDocumentInto(&doc, cubit.get(), shared, DocumentDefaults::createDocument("Open"),
                           {.location = AssetLocation::local(QString()), .scheduler = &scheduler, .workers = &workers}));
    return service({.bloc = &doc->bloc(), .useDefaultStorage = true});
  }
  // Reads the current state on each call. Call it again after a change instead of keeping an
  // earlier pointer, which would still show the earlier state.
  DocumentLoadSuccessPtr editing() { return asEditing(doc->bloc().state()); }

  std::unique_ptr<EditorDocument> doc;
};

TEST_F(ImportResultTest, ExportedPacksKeepTheirOwnEntriesWhateverTheirNames) {
  ImportResult result;
  // Covers a repeated name and two names that cannot serve as a folder entry. The empty one and
  // \"..\" both fall back to \"pack\", so the second of them is numbered just like the second
  // \"Shapes\".
  result.packs = {namedPack("Shapes"), namedPack("Shapes"), namedPack(""), namedPack("..")};
  const NoteData exported = run(result.exportDocument());
  EXPECT_EQ(getBundledPacks(exported), (QStringList{"Shapes", "Shapes (1)", "pack", "pack (1)"}));
}

TEST_F(ImportResultTest, APackSentAsAZipGoesToThePackStoreNotIntoADocumentFile) {
  auto importing = openDocument();
  dialogs->packAnswer = true;
  run(importing->import(AssetFileType::archive, namedPack("Shapes").exportAsBytes(), {}));
  EXPECT_EQ(filesBelow(data + "/Packs"), QStringList{"Shapes.qlet"});
  EXPECT_TRUE(filesBelow(documents()).isEmpty()) << filesBelow(documents()).join(", ").toStdString();
}

TEST_F(ImportResultTest, APlacedPictureCoversAtMostTheImageScaleOfTheWindowAtTheCurrentZoom) {
  openDocument();
  // One import per row: the size of the picture, the image scale setting, the camera zoom and the
  // expected scale. No expected scale means that the import sets no constraints of its own.
  struct Case {
    QSize picture;
    double imageScale, zoom;
    std::optional<double> scale;
  };
  const std::vector<Case> cases = {
      {{4000, 2000}, 0.5, 1, 0.125},   // the width bounds it: 1000 * 0.5 / 4000
      {{4000, 2000}, 0.5, 2, 0.0625},  // half as much on a camera zoomed in twice
      {{1000, 4000}, 0.5, 1, 0.1},     // the height bounds it: 800 * 0.5 / 4000
      {{100, 50}, 0.5, 1, 1.0},        // a small picture is never blown up
      {{4000, 2000}, 0, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " at " << c.zoom);
    // Setting and zoom are put in place before the import, because the scale is worked out while
    // importing and stored in the element.
    run(cubit->changeImageScale(c.imageScale));
    doc->controller().transformCubit().teleport(QPointF(), c.zoom);
    ImportService::Options options{.bloc = &doc->bloc(), .useDefaultStorage = true};
    // A fixed window of 1000 by 800 makes the expected scales computable without a real window.
    options.context.windowSize = [] { return std::optional<QSizeF>(QSizeF(1000, 800)); };
    const auto placed = run(service(std::move(options))->import(AssetFileType::image, imageBytes(c.picture),
                                                                {.document = editing()->data()}));
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->elements.size(), 1u);
    EXPECT_TRUE(placed->choosePosition);
    const auto* image = placed->elements[0].as<ImageElement>();
    ASSERT_TRUE(image);
    if (!c.scale) {
      // Compares with a freshly built element, so the check holds whatever constraints an image
      // has by default.
      EXPECT_EQ(image->constraints(), ImageElement({.source = QString(), .width = 1, .height = 1}).constraints()) << "left as the element's own";
      continue;
    }
    ASSERT_TRUE(image->constraints());
    const auto* scaled = image->constraints()->as<ScaledElementConstraints>();
    ASSERT_TRUE(scaled);
    EXPECT_DOUBLE_EQ(scaled->scaleX(), *c.scale);
    EXPECT_DOUBLE_EQ(scaled->scaleY(), *c.scale);
  }
}

TEST_F(ImportResultTest, ExportPutsElementsOntoTheUnnamedPageInOneLayer) {
  NoteData target = DocumentDefaults::createDocument("Target");
  // Two layers with one element each show that the export merges them: x and y stay in front and
  // the imported element comes third, all in a single layer.
  const DocumentPage existing({.layers = {DocumentLayer({.id = "a", .content = {PadElement(PenElement({.id = "x"}))}}),
                                          DocumentLayer({.id = "b", .content = {PadElement(PenElement({.id = "y"}))}})}});
  target = target.setPage(existing, QString()).first;
  ImportResult result;
  result.document = target;
  result.elements = {PadElement(PenElement({.id = "new"}))};
  const NoteData exported = run(result.exportDocument());
  const std::optional<DocumentPage> page = exported.getPage();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->layers().size(), 1u);
  ASSERT_EQ(page->content().size(), 3u);
  EXPECT_EQ(page->content()[2].id(), "new");

  // A kept encrypted file exports as a new empty document.
  const ImportResult file = ImportResult::ofFile(NoteFile("PK"), nullptr);
  EXPECT_TRUE(run(file.exportDocument()).getPages().isEmpty());
}

TEST_F(ImportResultTest, SubmitAddsElementsAtOnceOrHandsThemToTheImportTool) {
  auto importing = openDocument();
  const auto placed = run(importing->import(AssetFileType::image, imageBytes(QSize(10, 10)),
                                            {.document = editing()->data(), .position = QPointF(3, 4)}));
  ASSERT_TRUE(placed);
  placed->submit();
  // submit only starts the change; the page is read after the bloc has worked through its queue.
  run(doc->bloc().idle());
  const List<PadElement> content = editing()->page().content();
  ASSERT_EQ(content.size(), 1u);
  const auto* image = content[0].as<ImageElement>();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->position(), QPointF(3, 4));
  EXPECT_TRUE(image->source().startsWith("QLET/images/")) << "the picture moved into the archive";

  const auto chosen = run(importing->import(AssetFileType::image, imageBytes(QSize(10, 10)),
                                            {.document = editing()->data()}));
  ASSERT_TRUE(chosen && chosen->choosePosition);
  chosen->submit();
  run(doc->bloc().idle());
  EXPECT_EQ(editing()->page().content().size(), 1u) << "nothing lands before the user places it";
  // The tool changes on the loop.
  for (int i = 0; i < 400 && !doc->controller().toolCubit().state().temporaryHandler; ++i) {
    scheduler.runDue();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  const HandlerPtr handler = doc->controller().toolCubit().state().temporaryHandler;
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->tool().typeValue(), std::string_view("import"));
}

TEST_F(ImportResultTest, APdfImportedWithItsAreasIsOneUndoStepPlacedAtOnceOrByTheImportTool) {
  auto importing = openDocument();
  // Answers the PDF chooser with both pages, areas and presets. Two pages then give two elements
  // and two areas but one export preset, which is what reaches expects for a count of 2.
  dialogs->pdfChoice = [](PdfPreviews&, bool) {
    return PageDialogCallback{.pages = {0, 1}, .createAreas = true, .createPresets = true, .name = "Scan"};
  };
  const QByteArray pdf = pdfOf({{300, 150}, {200, 400}});
  // What the page and the document hold: elements, areas, export presets.
  const auto held = [&] {
    return std::tuple(editing()->page().content().size(), editing()->page().areas().size(),
                      editing()->info().exportPresets().size());
  };
  // The bake after a change waits for the manual clock.
  const auto reaches = [&](std::size_t count) {
    return waitFor([&] {
      scheduler.advance(std::chrono::milliseconds(20));
      return held() == std::tuple(count, count, count == 0 ? std::size_t(0) : std::size_t(1));
    });
  };
  // The three kinds of change must arrive together as one history entry, and a single undo must
  // remove them all. That also leaves the page empty for the next round.
  const auto placedAsOneStep = [&](std::size_t stepsBefore) {
    ASSERT_TRUE(reaches(2));
    EXPECT_EQ(doc->bloc().undoCount(), stepsBefore + 1);
    doc->bloc().sendUndo();
    EXPECT_TRUE(reaches(0)) << "no area or preset stays behind";
  };

  std::size_t steps = doc->bloc().undoCount();
  const auto atOnce = run(importing->importPdf(pdf, editing()->data(), true, "file", QPointF(10, 20)));
  ASSERT_TRUE(atOnce);
  atOnce->submit();
  placedAsOneStep(steps);

  // The undo above altered the history, so the starting count is taken afresh.
  steps = doc->bloc().undoCount();
  const auto chosen = run(importing->importPdf(pdf, editing()->data(), true, "file", std::nullopt));
  ASSERT_TRUE(chosen && chosen->choosePosition);
  chosen->submit();
  ASSERT_TRUE(waitFor([&] { return doc->controller().toolCubit().state().temporaryHandler != nullptr; }));
  EXPECT_EQ(held(), std::tuple(std::size_t(0), std::size_t(0), std::size_t(0))) << "nothing before the placement";
  const HandlerPtr tool = doc->controller().toolCubit().state().temporaryHandler;
  // Releasing the pointer is what places the elements. Until then the document has to stay
  // untouched, as the check above requires.
  tool->onPointerUp(PointerEvent{.localPosition = {50, 50}}, EventContext(*doc->controller().handlerHost(), {800, 600}));
  placedAsOneStep(steps);
}

TEST_F(ImportResultTest, AConfirmedPackReachesTheOpenDocument) {
  auto importing = openDocument();
  // The scripted dialogs accept packs by default, so the pack ends up in the result. It reaches
  // the document only through submit.
  const auto result = run(importing->import(AssetFileType::note, namedPack("Shapes").exportAsBytes(), {}));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->packs.size(), 1u);
  result->submit();
  run(doc->bloc().idle());
  EXPECT_TRUE(getBundledPacks(editing()->data()).contains("Shapes"));
}

TEST_F(ImportResultTest, SubmitWithoutAnOpenDocumentDoesNothing) {
  ImportResult result;
  // This service has no bloc, so submit has nowhere to put the element. The test passes when the
  // call simply returns.
  result.service = service();
  result.elements = {PadElement(PenElement({.id = "x"}))};
  result.submit();
  SUCCEED();
}

}  // namespace
}  // namespace quillet::test_support
