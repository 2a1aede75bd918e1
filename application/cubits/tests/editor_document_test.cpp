// One open document end to end, headless: a real data directory, the real
// bloc, controller, session and view-state store, time on the manual clock.

#include <application/bloc/document_bloc.h>
#include <application/bloc/stored_page.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_session.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/transform_cubit.h>
#include <application/cubits/tests/open_editor_document.h>
#include <application/handlers/event_context.h>
#include <application/handlers/select_handler.h>
#include <application/renderers/asset_service.h>
#include <application/renderers/elements/placeholder_renderer.h>
#include <application/renderers/foregrounds/user_cursor.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/renderers/view_painter.h>
#include <application/services/font_service.h>
#include <application/services/networking/networking_user_json.h>
#include <application/services/tests/storage_fixture.h>
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <async_state/core/log_sink.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// Drives an open note through edits, undo, baking, tool changes, damaged entries and closing, and
// compares what the editor shows with what the stored file holds. The fixture writes a two-page
// sample to disk, open() builds the document from it, and add() sends one event to the bloc and
// waits until the bloc is idle. Tests then look at the bloc's state, the controller's renderers
// and the recorded save states, or read the file back. Delayed saves and bakes run when a test
// advances the shared scheduler, so a test has to turn it before it can see their result.
QCoro::Task<> createInto(std::unique_ptr<EditorDocument>* out, SettingsCubit* settings,
                         std::shared_ptr<QuilletFileSystem> fileSystem, NoteData data, EditorDocumentOptions options) {
  auto creating = EditorDocument::create(*settings, std::move(fileSystem), std::move(data), std::move(options));
  *out = co_await creating;
}

// Every picture fails to decode, as a damaged one would.
class FailingAssets : public AssetService {
 public:
  // The co_return after the throw is never reached, but it makes this function a coroutine. The
  // exception is therefore kept in the task and surfaces where the caller awaits it, as a decoding
  // failure would. Without it the throw would leave the call itself.
  QCoro::Task<std::optional<QImage>> getImage(QString, NoteData) override {
    throw std::runtime_error("undecodable picture");
    co_return std::nullopt;
  }
};

// Holds the storage, the sample note and at most one open document. Autosave is on and undelayed
// by default; tests that need something else call given() before they open the document.
class EditorDocumentTest : public StorageTest {
 protected:
  // The base fixture keeps ownership of the file system. The shared_ptr has an empty deleter, so
  // the document can hold it like any shared one and the last release deletes nothing.
  EditorDocumentTest() : shared(fs.get(), [](QuilletFileSystem*) {}) {
    given([](const QuilletSettings& s) { return s.withAutosave(true).withDelayedAutosave(false); });
    // addPage returns the changed note along with the stem under which the page is stored. The
    // second call has to start from the first result, or page one would be missing. Both pages
    // begin without strokes, so counts in the tests start at zero.
    auto [first, stem1] =
        NoteData().addPage(DocumentPage({.layers = {layerOf("L1"), layerOf("L2")}}), QStringLiteral("One"));
    auto [both, stem2] = first.addPage(DocumentPage({.layers = {layerOf("L1"), layerOf("L2")}}), QStringLiteral("Two"));
    pages = {stem1, stem2};
    // The order matters to the tests: index 0 is p1, index 1 is p2 and index 2 is an action tool.
    sample = both.setInfo(DocumentInfo({.tools = List<Tool>({Tool(PenTool({.id = "p1"})), Tool(PenTool({.id = "p2"})),
                                                             Tool(UndoTool({.id = "u"}))})}))
                 .setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Notes"}));
    writeBytes(path(), toFile(sample).data());
  }
  ~EditorDocumentTest() override {
    // Closing is asynchronous and has to run to its end before the members go. A test may never
    // have opened a document, or may have closed it already, and both cases are skipped.
    if (doc && !doc->isClosed()) run(doc->close());
  }

  // The same file as the location /a.qlet in options(): locations are relative to the Documents
  // folder, while this is the path on disk for direct reads and writes.
  QString path() const { return data + QStringLiteral("/Documents/a.qlet"); }
  EditorDocumentOptions options(AssetLocation location = AssetLocation::local(QStringLiteral("/a.qlet"))) {
    return {.location = std::move(location), .scheduler = &scheduler, .workers = &workers};
  }
  // openInto fills doc once the coroutine has finished; if opening throws, run passes the
  // exception on and doc stays as it was.
  void open(EditorDocumentOptions o) { run(openInto(&doc, cubit.get(), shared, std::move(o))); }
  void open() { open(options()); }
  void reopen() {
    // The old document is closed before the new one is opened, so whatever closing writes is there
    // to be read again.
    run(doc->close());
    open();
  }

  EditorController& controller() { return doc->controller(); }
  DocumentSaveCubit& saver() { return controller().saveCubit(); }
  DocumentLoadSuccessPtr editing() { return asEditing(doc->bloc().state()); }
  void add(DocumentEvent event) {
    // A failed assertion leaves this helper, not the calling test. The wait afterwards is what
    // lets tests look at the new state on the very next line.
    ASSERT_TRUE(doc->bloc().add(std::move(event)));
    run(doc->bloc().idle());
  }
  // The strokes of the current page of the stored file.
  int storedStrokes() {
    // Reads pages[0] whichever page is open, and sums the elements of all its layers. It goes
    // through the file on disk, so strokes that exist only in memory are not counted.
    const std::optional<NoteData> stored = NoteFile(readBytes(path())).load();
    // A file that does not load gives -1, which cannot be mistaken for a page with no strokes.
    if (!stored) return -1;
    const std::optional<DocumentPage> page = stored->getPage(pages[0]);
    int count = 0;
    for (const auto& layer : page->layers()) count += int(layer.content().size());
    return count;
  }
  // Every save state the holder goes through from now on.
  void recordSaves() {
    saves = std::make_unique<Subscription>(saver().holder().subscribe([this](const DocumentSaveState& s) {
      // The holder also emits when another field changes, such as the location, so equal
      // neighbours are folded into one. After states.clear() there is nothing to compare with, and
      // the next state is recorded whatever it is.
      if (!states.empty() && states.back() == s.saved()) return;
      states.push_back(s.saved());
      // Each entry into saving counts as one write attempt, whether or not it succeeds.
      if (s.saved() == SaveState::saving) ++writes;
    }));
  }

  // Declared before doc, so it is destroyed after the document that uses it.
  std::shared_ptr<QuilletFileSystem> shared;
  NoteData sample;
  QStringList pages;
  std::unique_ptr<EditorDocument> doc;
  // Declared after doc, so the subscription ends before the holder it listens to is destroyed.
  std::unique_ptr<Subscription> saves;
  std::vector<SaveState> states;
  int writes = 0;
};

TEST_F(EditorDocumentTest, TheFontsOfTheDocumentsPacksAreRegisteredBeforeItsPageIsSetUp) {
  // Qt's font database needs a GUI application object before fonts can be registered.
  ensureGuiApplication();
  QFile roboto(QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"));
  if (!roboto.open(QIODevice::ReadOnly)) GTEST_SKIP() << "fonts-roboto is not installed";
  // A pack is itself a note whose metadata has the type pack. The font file goes into the pack,
  // and the pack is bundled into the document further down.
  const NoteData pack = setFont(NoteData().setMetadata(FileMetadata({.type = NoteFileType::pack, .name = "Hands"})),
                                QStringLiteral("Quillet-Bundled-Hand.ttf"), roboto.readAll());
  FontService fonts;
  // With an empty path the document comes from the note in memory and has no file yet.
  EditorDocumentOptions o = options(AssetLocation({.path = QString()}));
  o.fonts = &fonts;
  run(createInto(&doc, cubit.get(), shared, setBundledPack(sample, pack, QStringLiteral("Hands")), o));
  ASSERT_TRUE(doc);
  // The family name is derived from the file name: the .ttf ending goes and Custom- is put in
  // front. The check comes right after creation, with no further waiting, so registration has to
  // be part of it.
  EXPECT_TRUE(fonts.registeredFamilies().contains(QStringLiteral("Custom-Quillet-Bundled-Hand")));
}

TEST_F(EditorDocumentTest, AStrokeIsUnbakedMarksTheDocumentUnsavedAndIsAutosaved) {
  open();
  EXPECT_EQ(saver().state().saved(), SaveState::saved);
  // Recording starts after opening, so the list holds just what the edit causes.
  recordSaves();
  add(ElementsCreated({.elements = Elements{stroke("s1")}}));

  const CameraViewport& viewport = controller().rendererCubit().viewport();
  // Unbaked elements are drawn on top of the baked image until the next bake merges them.
  EXPECT_EQ(idsOf(viewport.unbakedElements.vec()), QStringList{QStringLiteral("s1")}) << "appended, not baked yet";
  EXPECT_EQ(states, (std::vector<SaveState>{SaveState::unsaved, SaveState::saving, SaveState::saved}));
  EXPECT_EQ(storedStrokes(), 1) << "the autosave wrote the .qlet";
}

// An undo or a redo changes what the file must hold: each is marked unsaved
// and autosaved, so the document that shows as saved is the one stored.
TEST_F(EditorDocumentTest, UndoAndRedoAreAutosavedLikeEdits) {
  open();
  add(ElementsCreated({.elements = Elements{stroke("s1")}}));
  add(ElementsCreated({.elements = Elements{stroke("s2", 20)}}));
  // Both strokes have to be on disk first, otherwise a count of 1 after the undo could come from a
  // save that never happened.
  ASSERT_EQ(storedStrokes(), 2);
  recordSaves();
  const std::vector<SaveState> oneSave{SaveState::unsaved, SaveState::saving, SaveState::saved};
  // sendUndo does not wait for its effect. The bloc has to finish the undo before the saver has
  // anything to write, hence the two waits in this order.
  doc->bloc().sendUndo();
  run(doc->bloc().idle());
  run(saver().idle());
  EXPECT_EQ(states, oneSave);
  EXPECT_EQ(storedStrokes(), 1) << "the undo was written";
  // Starts a new list for the redo, so that it is compared with one full save cycle of its own.
  states.clear();
  doc->bloc().sendRedo();
  run(doc->bloc().idle());
  run(saver().idle());
  EXPECT_EQ(states, oneSave);
  EXPECT_EQ(storedStrokes(), 2) << "the redo was written";
}

// An undo of a picture's operation gives the picture its old bytes under
// the same path: the canvas shows the old picture again, and the next
// operation starts from it, not from the undone one.
TEST_F(EditorDocumentTest, AnUndoneImageOperationShowsAndChangesThePictureAsStored) {
  // Without autosave the test is about the picture in memory and in the renderer alone.
  given([](const QuilletSettings& s) { return s.withAutosave(false); });
  const QString path = QStringLiteral("QLET/images/p.png");
  auto png = [](const QImage& picture) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    picture.save(&out, "PNG");
    return bytes;
  };
  auto pngOf = [&png](QRgb color) {
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(color);
    return png(picture);
  };
  const QRgb red = qRgb(255, 0, 0);
  open();
  // The picture is stored before the element that refers to it, so the element finds its source
  // when its renderer is set up.
  add(AssetUpdated({.path = path, .data = pngOf(red)}));
  add(ElementsCreated({.elements = Elements{ImageElement(
                           {.id = QString("img"), .position = QPointF(20, 20), .source = path, .width = 8, .height = 8})}}));
  RendererCubit& renderer = controller().rendererCubit();
  // The clock and the event loop both turn: pictures are decoded on the workers.
  auto finish = [&](const auto& probe) {
    // The limit is 20 seconds of real time, because decoding takes real time on the workers. The
    // manual clock could not bound that wait.
    QElapsedTimer clock;
    clock.start();
    while (!probe.done() && clock.elapsed() < 20000) {
      scheduler.advance(std::chrono::milliseconds(1));
      turnEventLoop();
    }
    ASSERT_TRUE(probe.done());
  };
  auto bake = [&] {
    // A bake with reset builds the renderers anew from the page in the current state.
    TaskProbe<void> baking(renderer.bake(RuntimeDocument::of(editing()),
                                         {.viewportSize = QSizeF(400, 300), .pixelRatio = 1.0, .reset = true}));
    finish(baking);
    ASSERT_FALSE(baking.failed());
  };
  // An idle bloc may still have work waiting on a timer. Each round waits for the bloc and then
  // moves the clock 100 ms, so work started by one round is awaited in the next.
  auto settle = [&] {
    for (int i = 0; i < 3; ++i) {
      TaskProbe<void> idle(doc->bloc().idle());
      finish(idle);
      scheduler.advance(std::chrono::milliseconds(100));
    }
  };
  // What the picture's renderer makes of an operation: the bytes it would store.
  auto operated = [&](RendererOperation operation) -> std::optional<QImage> {
    // Baking first makes sure the operation meets the renderers of the state at hand.
    bake();
    for (const auto& r : controller().renderers()) {
      if (r->id() != "img") continue;
      TaskProbe<std::optional<RendererBase::ChangedAsset>> running(r->runOperation(operation));
      finish(running);
      // finish() can only leave its own lambda when its assertion fails, so done() is asked again
      // before the value is read. An operation that changed nothing gives no value and ends here
      // too.
      if (!running.done() || !running.value()) return std::nullopt;
      return QImage::fromData((*running.value())->bytes);
    }
    return std::nullopt;
  };
  // Inverting red (255, 0, 0) gives cyan (0, 255, 255). The two have different greys, which is how
  // the later checks tell which picture an operation started from.
  const std::optional<QImage> inverted = operated(RendererOperation::invert);
  ASSERT_TRUE(inverted && !inverted->isNull());
  ASSERT_EQ(inverted->pixel(4, 4), qRgb(0, 255, 255));
  add(AssetUpdated({.path = path, .data = png(*inverted)}));
  settle();
  // The grey of cyan is 0.587 * 255 + 0.114 * 255 = 178.8, rounded to 179. Red would give 76.
  ASSERT_EQ(operated(RendererOperation::grayscale)->pixel(4, 4), qRgb(179, 179, 179)) << "the inverted picture shows";

  doc->bloc().sendUndo();
  settle();
  // The note is checked apart from the renderer: if this holds and the next check fails, the
  // renderer kept an outdated picture.
  ASSERT_EQ(QImage::fromData(*editing()->data().getAsset(path)).pixel(4, 4), red) << "the note holds the original";
  const std::optional<QImage> grey = operated(RendererOperation::grayscale);
  ASSERT_TRUE(grey);
  // The grey of red is 0.299 * 255 = 76.2, rounded to 76. A renderer still holding the inverted
  // picture would give 179.
  EXPECT_EQ(grey->pixel(4, 4), qRgb(76, 76, 76)) << "the next operation started from the undone picture";

  doc->bloc().sendRedo();
  settle();
  const std::optional<QImage> again = operated(RendererOperation::grayscale);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixel(4, 4), qRgb(179, 179, 179)) << "the redone picture shows";
}

// A drag of the selection hides the strokes in the baked image while it
// lasts; its end moves them there. The change lands before the tool's next
// frame of foregrounds: the strokes show at their new place all the same.
TEST_F(EditorDocumentTest, StrokesMovedByTheSelectionAreDrawnAtTheirNewPlace) {
  given([](const QuilletSettings& s) { return s.withAutosave(false); });
  // The sample is stored again with the select tool as its single tool, so that tool is the active
  // one as soon as the document opens.
  writeBytes(path(), toFile(sample.setInfo(DocumentInfo({.tools = List<Tool>({Tool(SelectTool({.id = "s"}))})})))
                         .data());
  open();
  add(ElementsCreated({.elements = Elements{stroke("a", 20, 40, 60), stroke("b", 40, 120, 60)}}));
  const QSizeF screen(400, 300);
  RendererCubit& renderer = controller().rendererCubit();
  // The clock turns with the event loop: a bake waits a moment before it paints.
  auto finish = [&](QCoro::Task<> task) {
    TaskProbe<void> probe(std::move(task));
    for (int i = 0; i < 20000 && !probe.done(); ++i) {
      scheduler.advance(std::chrono::milliseconds(1));
      turnEventLoop();
    }
    ASSERT_TRUE(probe.done());
  };
  // Both strokes have to be part of the baked image before the drag, since hiding them there is
  // what the test is about.
  finish(renderer.bake(RuntimeDocument::of(editing()), {.viewportSize = screen, .pixelRatio = 1.0, .reset = true}));
  ASSERT_TRUE(renderer.viewport().isBaked());
  auto settle = [&] {
    for (int i = 0; i < 3; ++i) {
      finish(doc->bloc().idle());
      scheduler.advance(std::chrono::milliseconds(100));
    }
  };
  // The dark pixels the canvas shows in that document rectangle.
  auto inkIn = [&](const QRect& area) {
    // Starts fully transparent, so any opaque pixel found later was painted by the view.
    QImage shown = transparentImage(int(screen.width()), int(screen.height()));
    {
      // The painter lives in a block of its own: it has to end before the image is read.
      QPainter painter(&shown);
      ViewPainter view;
      // A background would cover the whole image and every pixel would count as ink.
      view.renderBackground = false;
      view.cameraViewport = renderer.state().cameraViewport;
      view.transform = doc->transformCubit().state();
      view.paint(painter, screen);
    }
    // Pixels at least slightly more than half opaque count, which leaves out faint antialiased
    // edges. QRect's bottom and right are inclusive, so a 30 by 30 area looks at 900 pixels. The
    // area is used as pixel coordinates directly, which holds while the camera is neither moved
    // nor zoomed.
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) ink += qAlpha(shown.pixel(x, y)) > 128;
    return ink;
  };
  // Each area lies around a point 30 right of and below its stroke's start: (20, 40) gives (50,
  // 70), and (40, 120) gives (70, 150).
  const QRect first(35, 55, 30, 30), second(55, 135, 30, 30);
  // Shows that the area really covers the stroke; without this the later zero could come from
  // looking in the wrong place.
  ASSERT_GT(inkIn(first), 0);

  auto* select = dynamic_cast<SelectHandler*>(controller().toolCubit().state().handler.get());
  ASSERT_TRUE(select);
  HandlerHost& host = *controller().handlerHost();
  const EventContext context(host, screen);
  // The drag is driven on the handler directly. It starts at (60, 100) with every stroke selected.
  select->selectAll(host);
  select->transform(host, std::nullopt, false, std::nullopt, QPointF(60, 100));
  settle();
  ASSERT_EQ(inkIn(first), 0) << "hidden while dragged";
  // The pointer goes from (60, 100) to (210, 100), a move of 150 to the right and 0 down. The
  // expected areas below are shifted by just that.
  select->onScaleUpdate({.localFocalPoint = QPointF(210, 100)}, context);
  select->onScaleEnd({}, context);
  settle();
  EXPECT_EQ(inkIn(first), 0);
  EXPECT_GT(inkIn(first.translated(150, 0)), 0) << "the first stroke at its new place";
  EXPECT_GT(inkIn(second.translated(150, 0)), 0) << "the second stroke at its new place";
}

TEST_F(EditorDocumentTest, AStrokeWhoseRendererFailsIsDrawnAsAPlaceholderAndStillSaved) {
  // The failure is expected, so its log lines are dropped while this sink is alive.
  ScopedLogSink quiet([](LogLevel, const QString&, const QString&) {});
  EditorDocumentOptions failing = options();
  failing.assets = std::make_shared<FailingAssets>();
  open(std::move(failing));
  recordSaves();
  // Painting with an image makes this stroke's renderer ask the assets for a picture, and that
  // request throws. The path need not exist, since FailingAssets refuses any.
  const PadElement textured = PenElement(
      {.id = "textured",
       .points = {PathPoint(0, 0, 1.0), PathPoint(10, 10, 1.0)},
       .property = PenProperty({.paint = ImageElementPaint({.source = "QLET/images/a.png"})})});
  add(ElementsCreated({.elements = Elements{textured, stroke("plain", 20)}}));

  const RendererList unbaked = controller().rendererCubit().viewport().unbakedElements.vec();
  // The failed stroke keeps its place in the order, so a placeholder does not shift what lies
  // above it.
  ASSERT_EQ(idsOf(unbaked), (QStringList{"textured", "plain"}));
  EXPECT_TRUE(std::dynamic_pointer_cast<PlaceholderRenderer>(unbaked[0]));
  EXPECT_FALSE(std::dynamic_pointer_cast<PlaceholderRenderer>(unbaked[1]));
  EXPECT_EQ(states, (std::vector<SaveState>{SaveState::unsaved, SaveState::saving, SaveState::saved}));
  // The failure touches the drawing only: the element itself is stored like the plain one.
  EXPECT_EQ(storedStrokes(), 2);
}

TEST_F(EditorDocumentTest, FiveSecondDelayTurnsTenEditsIntoOneWrite) {
  given([](const QuilletSettings& s) { return s.withDelayedAutosave(true).withAutosaveDelaySeconds(5); });
  open();
  recordSaves();
  // The edits fall at 0, 100, up to 900 ms, and the clock stands at 1000 ms after the loop.
  for (int i = 0; i < 10; ++i) {
    add(ElementsCreated({.elements = Elements{stroke(QStringLiteral("s%1").arg(i), 20.0 * i)}}));
    scheduler.advance(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(saver().state().saved(), SaveState::unsaved);
  EXPECT_TRUE(saver().state().isSaveDelayed());
  // Brings the clock to 4999 ms, one short of five seconds after the first edit. The next
  // millisecond starts the save. The delay thus runs from the first edit: counted from the last
  // one, at 900 ms, it would end at 5900 ms.
  scheduler.advance(std::chrono::milliseconds(3999));
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(storedStrokes(), 0);
  scheduler.advance(std::chrono::milliseconds(1));
  run(saver().idle());
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(storedStrokes(), 10) << "the one write holds every edit";
  // No second timer is left over from the other nine edits.
  scheduler.advance(std::chrono::seconds(10));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(saver().state().saved(), SaveState::saved);
}

TEST_F(EditorDocumentTest, CameraPageToolAndLayersComeBackAfterReopening) {
  // With autosave off, what comes back below comes from the view state, not from a document save.
  given([](const QuilletSettings& s) { return s.withAutosave(false); });
  open();
  EXPECT_EQ(editing()->pageName(), pages[0]);
  add(PageChanged({.pageName = pages[1]}));
  // The page is changed first, so this camera belongs to the second page.
  doc->transformCubit().teleport(QPointF(100, 50), 2.0);
  run(controller().toolCubit().changeTool(controller(), {.index = 1, .select = true}));
  add(CurrentLayerChanged({.name = "L1"}));
  add(LayerVisibilityChanged({.id = "L2", .visible = false}));
  // Something is still waiting to be written here, so closing has to write it before the document
  // is opened again.
  ASSERT_TRUE(doc->session().hasPendingSave());

  reopen();
  EXPECT_EQ(editing()->pageName(), pages[1]);
  const CameraTransform& camera = doc->transformCubit().state();
  EXPECT_EQ(camera.position, QPointF(100, 50));
  EXPECT_EQ(camera.size, 2.0);
  EXPECT_EQ(controller().toolCubit().state().index, 1);
  // The index alone would not show that the handler was made for the restored tool.
  EXPECT_EQ(controller().toolCubit().state().handler->tool().id(), QStringLiteral("p2"));
  EXPECT_EQ(editing()->currentLayer(), QStringLiteral("L1"));
  EXPECT_EQ(editing()->invisibleLayers(), QSet<QString>{QStringLiteral("L2")});

  // The first page kept its own camera: the origin it was left at.
  add(PageChanged({.pageName = pages[0]}));
  EXPECT_EQ(doc->transformCubit().state().position, QPointF());
  add(PageChanged({.pageName = pages[1]}));
  EXPECT_EQ(doc->transformCubit().state().position, QPointF(100, 50));
}

TEST_F(EditorDocumentTest, TemporaryToolsEndOnTheirEvent) {
  open();
  // Each row says which pointer event ends a temporary tool of that kind.
  struct Case {
    TemporaryState state;
    bool endsOnDown;
    bool endsOnSecondDown;
    bool endsOnRelease;
  };
  // allowClick survives the first press and ends on the second; removeAfterClick ends on the
  // first; removeAfterRelease ignores presses and ends on the release.
  const Case cases[] = {
      {TemporaryState::allowClick, false, true, false},
      {TemporaryState::removeAfterClick, true, true, false},
      {TemporaryState::removeAfterRelease, false, false, true},
  };
  ToolCubit& tools = controller().toolCubit();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.state));
    const auto start = [&] {
      controller().handlerHost()->changeTemporaryHandler(Tool(PenTool({.id = "t"})), c.state);
      run(doc->bloc().idle());
      ASSERT_TRUE(tools.state().temporaryHandler);
    };
    start();
    tools.resetDownHandler(controller());
    EXPECT_EQ(!tools.state().temporaryHandler, c.endsOnDown);
    // The second press makes sense only if the first left the tool in place, so this is skipped
    // for removeAfterClick.
    if (tools.state().temporaryHandler) {
      tools.resetDownHandler(controller());
      EXPECT_EQ(!tools.state().temporaryHandler, c.endsOnSecondDown);
    }
    // A new temporary tool is put in place, so the presses above do not count towards the release
    // check.
    start();
    tools.resetReleaseHandler(controller());
    EXPECT_EQ(!tools.state().temporaryHandler, c.endsOnRelease);
    // Two of the three kinds survive a release. Removing the tool here keeps it out of the next
    // row and lets the active tool be checked at the end.
    tools.resetTemporaryHandler(controller(), true);
  }
  EXPECT_EQ(tools.state().handler->tool().id(), QStringLiteral("p1")) << "the active tool stays";
}

TEST_F(EditorDocumentTest, ReloadKeepsAnUnchangedToolAndLeavesAnActionTool) {
  open();
  ToolCubit& tools = controller().toolCubit();
  run(tools.changeTool(controller(), {.index = 1, .select = true}));
  // The handler is kept as a pointer, so the comparison below asks for the same object, not an
  // equal one.
  const HandlerPtr chosen = tools.state().handler;
  run(controller().reloadTool(editing()));
  EXPECT_EQ(tools.state().handler, chosen) << "the same tool keeps its handler";

  // After an undo the position can hold an action tool: the first tool takes over.
  const Tool undo(UndoTool({.id = "u"}));
  // Position 1, where p2 was chosen, now holds the undo tool. That one acts at once and cannot
  // stay active, so the choice falls back to position 0. The state is handed to reloadTool
  // directly and the bloc keeps its own.
  const auto undone =
      editing()->copyWith({.info = DocumentInfo({.tools = List<Tool>({Tool(PenTool({.id = "p1"})), undo})})});
  run(controller().reloadTool(undone));
  EXPECT_EQ(tools.state().index, 0);
  EXPECT_EQ(tools.state().handler->tool().id(), QStringLiteral("p1"));
}

TEST_F(EditorDocumentTest, ResetRebuildsFromThePageInsteadOfAppending) {
  given([](const QuilletSettings& s) { return s.withAutosave(false); });
  open();
  add(ElementsCreated({.elements = Elements{stroke("s1")}}));
  // The page as a reset hands it over, with an element the runtime has not seen.
  const DocumentPage page({.layers = {layerOf("L1"), layerOf("L2", Elements{stroke("s1"), stroke("fresh")})}});
  // The change names an added element, stray, that is not on the page. Appending would show it and
  // miss fresh; a reset has to ignore the list and read the page, which gives s1 and fresh in page
  // order.
  run(controller().stateChanged({.state = editing()->copyWith({.page = page}),
                                 .addedElements = {{.elements = Elements{stroke("stray")}, .layer = "x"}},
                                 .documentChanged = false,
                                 .reset = true}));
  EXPECT_EQ(idsOf(controller().renderers()), (QStringList{QStringLiteral("s1"), QStringLiteral("fresh")}));
}

// After any run of strokes, bakes, erases, undos and redos the renderer
// runtime holds what a fresh load and bake of the page would: the renderers
// in page order, those in view as visible, and the same pixels. Undo and
// redo of the last strokes follow the page without a reload; the rest reload.
TEST_F(EditorDocumentTest, RenderersAfterEditsUndoAndRedoAreWhatAFreshBakeMakes) {
  given([](const QuilletSettings& s) { return s.withAutosave(false); });
  struct Case {
    const char* name;
    // a: a stroke, b: a bake, e: the last stroke erased, m: the first one
    // erased, u: undo, U: two undos at once, r: redo
    const char* steps;
    // Followed without a reload: the viewport stays baked throughout.
    bool followed = true;
  };
  // The steps are read from left to right, after a baked base stroke. In "ababauuu" two strokes
  // are baked, a third is not, and three undos take them away again until base is left. In
  // "aababmu" m erases base, the front of the page, and undoing that puts an element back before
  // others, so the viewport is reloaded.
  const std::vector<Case> cases = {
      {"undo of an unbaked stroke", "au"},
      {"undo of a merged stroke", "abu"},
      {"merged strokes undone one by one", "ababauuu"},
      {"one of two strokes merged together", "aabu"},
      {"two undos at once", "ababU"},
      {"redo after an undo", "abur"},
      {"undo, redo, undo", "abubru"},
      {"erase of a merged stroke, undone", "abeu"},
      {"erase inside the page, undone", "aababmu", false},
      {"three merged strokes, two undone at once", "abababUu"},
  };
  const QSizeF size(400, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens the same stored file. Nothing is saved in between, so none starts with
    // another's strokes.
    open();
    RendererCubit& renderer = controller().rendererCubit();
    // A bake waits a moment on the clock before it paints.
    auto bake = [&](bool reset) {
      TaskProbe<void> baking(
          renderer.bake(RuntimeDocument::of(editing()), {.viewportSize = size, .pixelRatio = 1.0, .reset = reset}));
      while (!baking.done()) scheduler.advance(std::chrono::milliseconds(1));
      ASSERT_FALSE(baking.failed());
    };
    // Until the bloc and the runtime are done, the bakes they start included.
    auto settle = [&] {
      TaskProbe<void> idle(doc->bloc().idle());
      while (!idle.done()) scheduler.advance(std::chrono::milliseconds(1));
      // The bloc may have started a bake that waits on the clock. The 100 ms let it begin, and the
      // second wait sees it through.
      scheduler.advance(std::chrono::milliseconds(100));
      TaskProbe<void> again(doc->bloc().idle());
      while (!again.done()) scheduler.advance(std::chrono::milliseconds(1));
    };
    auto edit = [&](DocumentEvent event) {
      ASSERT_TRUE(doc->bloc().add(std::move(event)));
      settle();
    };
    // A stroke already baked, so that the page never bakes empty.
    add(ElementsCreated({.elements = Elements{stroke(QStringLiteral("base"), 200, 10, 40)}}));
    bake(true);
    // Counts up even when a stroke is undone, so an id is not used twice within a case. Each
    // stroke starts 15 further right and 7.5 lower than the one before: s2 starts at (30, 15).
    int made = 0;
    for (const char* step = c.steps; *step; ++step) {
      switch (*step) {
        case 'a': {
          const double at = 15.0 * made;
          edit(ElementsCreated({.elements = Elements{stroke(QStringLiteral("s%1").arg(made++), at, at / 2, 30)}}));
          break;
        }
        case 'b': bake(false); break;
        case 'e':
        case 'm': {
          // Front and back are those of the current layer, where new strokes go.
          const auto& content = editing()->page().getLayer(editing()->currentLayer()).content();
          ASSERT_FALSE(content.empty());
          const PadElement& gone = *step == 'e' ? content.back() : content.front();
          edit(ElementsRemoved({.elements = List<QString>{*gone.id()}}));
          break;
        }
        // The second undo is sent without waiting for the first, so the runtime may meet both
        // changes together. The case then falls through to send it and settle once.
        case 'U': doc->bloc().sendUndo(); [[fallthrough]];
        case 'u':
          doc->bloc().sendUndo();
          settle();
          break;
        case 'r':
          doc->bloc().sendRedo();
          settle();
          break;
      }
    }

    // Checked before the bakes below, which would make the viewport baked again in any case.
    EXPECT_EQ(renderer.viewport().isBaked(), c.followed);
    QStringList pageIds;
    for (const auto& layer : editing()->page().layers())
      for (const auto& element : layer.content()) pageIds.push_back(*element.id());
    EXPECT_EQ(idsOf(controller().renderers()), pageIds);
    const CameraViewport& viewport = renderer.viewport();
    // Visibility is worked out again from the camera, independently of the list the viewport
    // keeps.
    const QRectF rect = renderer.getViewportRect(doc->transformCubit());
    QStringList inView, visible;
    for (const auto& r : controller().renderers())
      if (r->isVisible(rect)) inView.push_back(r->id());
    for (const auto& r : viewport.visibleElements) visible.push_back(r->id());
    // Sorted on both sides, so this compares which renderers are visible and not their order.
    inView.sort();
    visible.sort();
    EXPECT_EQ(visible, inView);
    // The visible unbaked list has to be exactly the visible renderers that are also unbaked, in
    // the order of the visible list. Nothing is sorted here, so a wrong order fails too.
    QStringList unbakedVisible, expectedUnbaked;
    for (const auto& r : viewport.visibleUnbakedElements) unbakedVisible.push_back(r->id());
    for (const auto& r : viewport.visibleElements)
      if (std::find(viewport.unbakedElements.begin(), viewport.unbakedElements.end(), r) != viewport.unbakedElements.end())
        expectedUnbaked.push_back(r->id());
    EXPECT_EQ(unbakedVisible, expectedUnbaked);

    // The first bake builds on what the edits left in the viewport, the second starts from
    // nothing. A stroke drawn twice or left behind after an undo would show as a difference.
    bake(false);
    ASSERT_TRUE(renderer.viewport().isBaked());
    ASSERT_TRUE(renderer.viewport().image);
    // Kept as a value, since the next bake replaces the viewport's image.
    const QImage shown = *renderer.viewport().image;
    bake(true);
    ASSERT_TRUE(renderer.viewport().image);
    EXPECT_TRUE(shown == *renderer.viewport().image) << "the pixels differ from a fresh bake";

    // The document is closed and released before the next case opens its own.
    run(doc->close());
    doc.reset();
  }
}

TEST_F(EditorDocumentTest, FailedAutosaveLeavesTheDocumentUnsavedAndSaysWhy) {
  open();
  // Declared before the sink that refers to it, so it outlives the sink.
  std::vector<LoggedLine> lines;
  ScopedLogSink sink{[&](LogLevel level, const QString& message, const QString& detail) {
    lines.push_back({level, message, detail});
  }};
  // The document's place is taken by a folder: the write cannot land.
  QFile::remove(path());
  QDir().mkpath(path());
  add(ElementsCreated({.elements = Elements{stroke("s1")}}));
  run(saver().idle());
  // After the failed attempt the state goes back to unsaved, so the stroke still counts as
  // something to write.
  EXPECT_EQ(saver().state().saved(), SaveState::unsaved);
  ASSERT_TRUE(saver().state().failure());
  EXPECT_FALSE(saver().state().failure()->isEmpty());
  // Other lines may be logged as well, so one matching line is enough.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LoggedLine& l) {
    return l.level == LogLevel::Error && l.message == QStringLiteral("Saving the document failed");
  }));

  // Once the place is free the next save writes, and the reason goes.
  QDir(path()).removeRecursively();
  // The stroke stayed in memory through the failure, so this save can write it without another
  // edit.
  EXPECT_EQ(run(doc->save()), AssetLocation::local(QStringLiteral("/a.qlet")));
  EXPECT_EQ(saver().state().saved(), SaveState::saved);
  EXPECT_FALSE(saver().state().failure());
  EXPECT_EQ(storedStrokes(), 1);
}

TEST_F(EditorDocumentTest, EmbeddedDocumentNeitherAutosavesNorBecomesSaved) {
  EditorDocumentOptions o = options();
  o.embedding = SaveEmbedding();
  open(std::move(o));
  // Taken after opening, so the comparison at the end covers the edit and the save alone.
  const QByteArray before = readBytes(path());
  add(ElementsCreated({.elements = Elements{stroke("s1")}}));
  EXPECT_EQ(saver().state().saved(), SaveState::unsaved);
  // The empty result says that no location was written. Autosave is on in the settings here, so it
  // is the embedding that keeps the file untouched.
  EXPECT_EQ(run(doc->save()), std::nullopt);
  EXPECT_EQ(saver().state().saved(), SaveState::unsaved) << "nothing was written";
  EXPECT_EQ(readBytes(path()), before);
}

TEST_F(EditorDocumentTest, ViewOnlyChangeNeitherMarksUnsavedNorSaves) {
  open();
  recordSaves();
  // What is hidden belongs to the view and not to the note, so autosave has no reason to run
  // although it is on.
  add(LayerVisibilityChanged({.id = "L2", .visible = false}));
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(storedStrokes(), 0);
}

TEST_F(EditorDocumentTest, NewDocumentFromMemoryBecomesAFileOnFirstSave) {
  // The name set here decides the file name: Fresh becomes /Fresh.qlet.
  run(createInto(&doc, cubit.get(), shared, sample.setName(QStringLiteral("Fresh")),
                 options(AssetLocation({.path = QString()}))));
  EXPECT_TRUE(saver().state().isCreating());
  // No save is asked for. The edit triggers the autosave, and that gives the document its
  // location.
  add(ElementsCreated({.elements = Elements{stroke("s1")}}));
  EXPECT_EQ(saver().state().location().path(), QStringLiteral("/Fresh.qlet"));
  EXPECT_EQ(saver().state().saved(), SaveState::saved);
}

TEST_F(EditorDocumentTest, OpeningSomethingElseFailsClearly) {
  writeBytes(data + QStringLiteral("/Documents/bad.qlet"), "not a document");
  // One file does not exist and the other exists but does not load. Both have to throw and leave
  // doc empty, not hand out a half-made document.
  for (const QString& name : {QStringLiteral("/missing.qlet"), QStringLiteral("/bad.qlet")}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_ANY_THROW(open(options(AssetLocation::local(name))));
    EXPECT_FALSE(doc);
  }
  // The path exists locally, so the error can only come from the remote, which is not set up.
  EXPECT_THROW(open(options(AssetLocation({.remote = QStringLiteral("gone"), .path = QStringLiteral("/a.qlet")}))),
               SaveConnectionError);
}

// A page entry cut in half, as a crash in the middle of another program's
// write leaves it, and the rest of the document intact.
TEST_F(EditorDocumentTest, APageThatCannotBeReadIsShownAsSuchAndKeptByteForByte) {
  const QByteArray whole =
      entryBytes(DocumentPage({.layers = {layerOf("L1", Elements{stroke("a"), stroke("b", 30), stroke("c", 60)})}}));
  // Cut at the middle, rounded down, the JSON ends before its brackets close and cannot be parsed.
  const QByteArray half = whole.left(whole.size() / 2);
  writeBytes(path(), toFile(sample.setRawPage(half, pages[0]).first).data());
  const auto storedPage = [&](const QString& stem) {
    const std::optional<NoteData> stored = NoteFile(readBytes(path())).load();
    // The two markers keep a missing page and an unreadable file apart when a comparison fails.
    return stored ? stored->getRawPage(stem).value_or("<none>") : QByteArray("<unreadable>");
  };
  std::vector<LoggedLine> lines;
  // In place before opening, because the unreadable page is reported while the document loads.
  ScopedLogSink sink{[&](LogLevel level, const QString& message, const QString& detail) {
    lines.push_back({level, message, detail});
  }};
  open();
  ASSERT_TRUE(editing()->pageReadError());
  EXPECT_EQ(editing()->pageName(), pages[0]);
  EXPECT_TRUE(editing()->page().layers().empty()) << "an empty stand-in";
  EXPECT_FALSE(controller().isEditable()) << "the page is shown, not edited";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LoggedLine& l) {
    return l.level == LogLevel::Warning && l.message.contains(pages[0]) && l.detail.contains(QStringLiteral("JSON"));
  })) << "the reason is logged";
  // The message names the page as the user knows it, One, and not by its stored stem.
  EXPECT_TRUE(unreadablePageMessage(pages[0], *editing()->pageReadError()).contains(QStringLiteral("\"One\"")));

  // An edit that reaches the bloc anyway is refused, and a forced save keeps the entry.
  add(ElementsCreated({.elements = Elements{stroke("s1")}}));
  EXPECT_TRUE(editing()->page().layers().empty());
  EXPECT_EQ(saver().state().saved(), SaveState::saved);
  // Forced, because a saved document has nothing to write. Otherwise the entry might survive just
  // for lack of a write.
  run(doc->save(true));
  EXPECT_EQ(storedPage(pages[0]), half);

  // The other pages stay editable; leaving and coming back keeps the entry.
  add(PageChanged({.pageName = pages[1]}));
  EXPECT_FALSE(editing()->pageReadError());
  EXPECT_TRUE(controller().isEditable());
  // The edit on the second page writes the whole file, the damaged entry with it, and that entry
  // has to come through with the same bytes.
  add(ElementsCreated({.elements = Elements{stroke("s2")}}));
  run(saver().idle());
  EXPECT_EQ(saver().state().saved(), SaveState::saved) << "autosaved";
  EXPECT_EQ(storedPage(pages[0]), half);
  EXPECT_TRUE(storedPage(pages[1]).contains("s2"));
  add(PageChanged({.pageName = pages[0]}));
  ASSERT_TRUE(editing()->pageReadError());
  add(PageRenamed({.oldName = pages[0], .newName = QStringLiteral("Renamed")}));
  ASSERT_TRUE(editing()->pageReadError()) << "renamed, still the same stored page";
  run(doc->save(true));
  // Renaming changes the stem, so the entry is looked up under the current page name; pages[0] no
  // longer leads to it.
  EXPECT_EQ(storedPage(editing()->pageName()), half);
  EXPECT_TRUE(storedPage(pages[1]).contains("s2"));
}

TEST_F(EditorDocumentTest, InfoThatCannotBeReadIsKeptWhileTheDefaultsStandIn) {
  // An array that is never closed, so the info cannot be parsed.
  const QByteArray garbage = "{\"tools\": [";
  writeBytes(path(), toFile(sample.setAsset(QStringLiteral("QLET/info.json"), garbage)).data());
  open();
  add(ElementsCreated({.elements = Elements{stroke("s1")}}));
  run(saver().idle());
  // Shows that the file was really written again. Only then do the unchanged info bytes below mean
  // anything.
  ASSERT_EQ(storedStrokes(), 1);
  EXPECT_EQ(NoteFile(readBytes(path())).load()->getAsset(QStringLiteral("QLET/info.json")), garbage);
}

// The other participants as the canvas shows them: those on this page (or on
// no page) with their cursor and what they draw, as the options allow; an
// unchanged record keeps its renderer, one who left takes everything along.
TEST_F(EditorDocumentTest, CollaboratorsOnThisPageShowTheirCursorsAndStrokesInProgress) {
  open();
  const QString here = editing()->pageName();
  const PadElement drawing = stroke("in progress");
  // User 2 is on this page, 3 on the other one, 4 on no page and without a cursor, 5 on no page
  // with a cursor. So 2 and 5 show a cursor, 2 alone shows a stroke, and 3 and 4 show nothing.
  std::map<int, PeerPresence> users{
      {2, {.user = {.cursor = QPointF(10, 20), .foreground = {drawing}, .name = "Ada"}, .hasCursor = true,
           .pageName = here}},
      {3, {.user = {.cursor = QPointF(5, 5), .foreground = {stroke("elsewhere")}}, .hasCursor = true,
           .pageName = pages[1]}},
      {4, {.user = {.name = "Bo"}, .hasCursor = false}},
      {5, {.user = {.cursor = QPointF(1, 2)}, .hasCursor = true}},
  };
  const auto shown = [&] { return controller().toolCubit().state().networkingForegrounds; };
  const auto cursors = [&] {
    std::vector<CollaboratorPointer> found;
    for (const auto& renderer : shown())
      if (const auto* cursor = dynamic_cast<const UserCursor*>(renderer.get())) found.push_back(cursor->element());
    return found;
  };
  // Whatever is not a cursor counts as a stroke in progress.
  const auto strokes = [&] {
    QStringList ids;
    for (const auto& renderer : shown())
      if (!dynamic_cast<const UserCursor*>(renderer.get())) ids << renderer->id();
    return ids;
  };

  run(controller().updateNetworkingState(users, CollaborationSettings()));
  EXPECT_EQ(cursors(), (std::vector<CollaboratorPointer>{{2, QPointF(10, 20), "Ada"}, {5, QPointF(1, 2), ""}}));
  EXPECT_EQ(strokes(), QStringList{"in progress"});
  EXPECT_TRUE(controller().toolCubit().state().getAllForegrounds(true).size() >
              controller().toolCubit().state().getAllForegrounds(false).size());

  // Holding the old renderers keeps them alive, so a new one cannot turn up at the same address
  // and pass for an old one.
  const Renderers before = shown();
  users[5].user.cursor = QPointF(3, 4);
  run(controller().updateNetworkingState(users, CollaborationSettings()));
  EXPECT_EQ(cursors(), (std::vector<CollaboratorPointer>{{2, QPointF(10, 20), "Ada"}, {5, QPointF(3, 4), ""}}));
  // The first two entries belong to user 2, whose record did not change; user 5 moved and gets a
  // new cursor.
  for (const auto& kept : {before[0], before[1]})
    EXPECT_NE(std::find(shown().begin(), shown().end(), kept), shown().end()) << "unchanged, so not made again";

  // Each call starts from default settings, so hiding the cursors here does not carry over to the
  // next one.
  run(controller().updateNetworkingState(users, CollaborationSettings().withShowCursor(false)));
  EXPECT_TRUE(cursors().empty());
  EXPECT_EQ(strokes(), QStringList{"in progress"});
  run(controller().updateNetworkingState(users, CollaborationSettings().withShowTemporary(false)));
  EXPECT_EQ(cursors().size(), 2u);
  EXPECT_TRUE(strokes().isEmpty());

  // The stroke ended there: the preview goes; everyone left: nothing stays.
  users[2].user.foreground.clear();
  run(controller().updateNetworkingState(users, CollaborationSettings()));
  EXPECT_TRUE(strokes().isEmpty());
  run(controller().updateNetworkingState({}, CollaborationSettings()));
  EXPECT_TRUE(shown().empty());
}

TEST_F(EditorDocumentTest, CloseReleasesTheRuntimeOnce) {
  open();
  // The reference stays valid after closing, because the document keeps its bloc until it is
  // destroyed itself.
  DocumentBloc& bloc = doc->bloc();
  run(doc->close());
  EXPECT_TRUE(controller().isClosed());
  EXPECT_EQ(controller().activeDocumentBloc(), nullptr);
  EXPECT_TRUE(bloc.isClosed());
  // Closing the document again, or its controller on its own, has to finish without doing the work
  // twice.
  run(doc->close());
  run(controller().close());
  EXPECT_TRUE(doc->session().isClosed());
}

}  // namespace
}  // namespace quillet::test_support
