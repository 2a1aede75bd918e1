// The session holder over the real view-state store of the local storage,
// time on the manual clock.

#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_session.h>
#include <application/cubits/transform_cubit.h>
#include <application/services/document_state_service.h>
#include <application/services/tests/storage_fixture.h>
#include <quillet_api/models/state/document_state_keys.h>
#include <application/services/typed_file_systems.h>

#include <QDirIterator>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

const QString kPath = QStringLiteral("path/doc");

PersistedCameraState cameraAt(double x, double y, double zoom = 1) {
  return PersistedCameraState({.positionX = x, .positionY = y, .zoom = zoom});
}

// Runs a session against a real store, with a camera the tests move directly. Tests call start()
// to open the session, then look at the store through stored(), which gives nothing when the key
// has no entry.
class EditorSessionTest : public StorageTest {
 protected:
  EditorSessionTest() {
    store = fs->buildDocumentStateSystem(std::nullopt);
    // The settings are read through a callback, so a test can assign persistence while a session
    // is open and the next read sees the new value.
    service = std::make_unique<DocumentStateService>(store, [this] { return persistence; });
  }
  // Closing can still write, so it has to run here, while the service, the store and the camera
  // exist. A test that closed the session itself is left alone.
  ~EditorSessionTest() override {
    if (session && !session->isClosed()) run(session->close());
  }

  EditorSessionCubit& start(PersistedDocumentState initial = PersistedDocumentState({.pageName = QStringLiteral("A")}),
                            std::optional<QString> pathKey = kPath) {
    session = std::make_unique<EditorSessionCubit>(std::move(initial), *service, camera, scheduler, pathKey,
                                                   std::nullopt, [this] { return nextTime(); });
    return *session;
  }
  // Every write gets a later time, so a write shows in the stored state.
  QDateTime nextTime() { return QDateTime::fromMSecsSinceEpoch(1'800'000'000'000 + ++ticks, Qt::UTC); }
  std::optional<PersistedDocumentState> stored(const QString& key = kPath) { return run(store->getFile(key)); }
  // The file the store keeps a key in.
  QString fileOf(const QString& key) {
    // The layout of the data folder is up to the store, so the search goes through all subfolders.
    // It compares the whole path because a key such as path/doc spans a folder and a file name. No
    // match gives an empty string.
    QDirIterator it(data, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      if (file.contains(key)) return file;
    }
    return {};
  }

  DocumentStatePersistenceSettings persistence;
  std::shared_ptr<QuilletFileSystem::DocumentStateSystem> store;
  std::unique_ptr<DocumentStateService> service;
  TransformCubit camera{1.0};
  std::unique_ptr<EditorSessionCubit> session;
  // Goes up by one whenever the session asks for the time, which lets a test count writes.
  qint64 ticks = 0;
};

TEST_F(EditorSessionTest, InitialStateKeepsOnlyWhatTheDocumentStillHas) {
  auto [one, a] = NoteData().addPage(DocumentPage({.layers = {layerOf("L1"), layerOf("L2")}}), QStringLiteral("A"));
  auto [doc, b] = one.addPage(DocumentPage(), QStringLiteral("B"));
  const DocumentPage page = *doc.getPage(a);
  struct Case {
    const char* name;
    PersistedDocumentState stored;
    QString pageName;
    PersistedCameraState camera;
    QStringList cameraPages;
    QString layer;
    QStringList hidden;
  };
  // In the first case the stored page is gone, so its camera (9, 9) and its entry in the map are
  // dropped and page a opens with its own (1, 2). The missing current layer falls back to the last
  // layer, L2, and the unknown x leaves the hidden layers. In the third case a has no entry of its
  // own, so the current camera (5, 5) is used and also entered in the map for a, beside the entry
  // of b.
  const Case cases[] = {
      {"deleted page and layer",
       PersistedDocumentState(
           {.pageName = QStringLiteral("gone"),
            .camera = cameraAt(9, 9),
            .pageCameras = {{a, cameraAt(1, 2)}, {QStringLiteral("gone"), cameraAt(3, 3)}},
            .layers = PersistedLayerState({.currentLayer = "missing", .invisibleLayers = {"L1", "x"}})}),
       a,
       cameraAt(1, 2),
       {a},
       "L2",
       {"L1"}},
      {"page camera wins over the current camera",
       PersistedDocumentState({.pageName = a,
                               .camera = cameraAt(5, 5),
                               .pageCameras = {{a, cameraAt(7, 7)}},
                               .layers = PersistedLayerState({.currentLayer = "L1"})}),
       a,
       cameraAt(7, 7),
       {a},
       "L1",
       {}},
      {"stored camera of the stored page",
       PersistedDocumentState({.pageName = a, .camera = cameraAt(5, 5), .pageCameras = {{b, cameraAt(2, 2)}}}),
       a,
       cameraAt(5, 5),
       {a, b},
       "L2",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PersistedDocumentState built =
        EditorSessionCubit::buildInitial(doc, {.stored = c.stored, .pageName = a, .page = &page, .pathKey = kPath});
    EXPECT_EQ(built.pageName(), c.pageName);
    EXPECT_EQ(built.camera(), c.camera);
    QStringList cameraPages;
    for (const auto& entry : built.pageCameras()) cameraPages << entry.first;
    EXPECT_EQ(cameraPages, c.cameraPages);
    EXPECT_EQ(built.layers().currentLayer(), c.layer);
    EXPECT_EQ(QStringList(built.layers().invisibleLayers().begin(), built.layers().invisibleLayers().end()), c.hidden);
    EXPECT_EQ(built.pathKey(), kPath);
  }
  // With nothing stored, the camera is the default one and the thumbnail flag comes from the
  // default that is passed in.
  const PersistedDocumentState fresh =
      EditorSessionCubit::buildInitial(doc, {.pageName = b, .page = &page, .defaultAutoThumbnail = true});
  EXPECT_EQ(fresh.camera(), PersistedCameraState());
  EXPECT_TRUE(fresh.autoThumbnail());
}

TEST_F(EditorSessionTest, EachPageKeepsItsCameraUnlessCamerasAreNotRemembered) {
  EditorSessionCubit& s = start();
  camera.teleport(QPointF(10, 20), 2.0);
  // Changing the page keeps the camera of the page being left and then applies that of the new
  // one. B has none yet, so it opens at the origin.
  s.updatePage(QStringLiteral("B"));
  EXPECT_EQ(camera.state().position, QPointF());
  camera.teleport(QPointF(-5, 4));
  s.updatePage(QStringLiteral("A"));
  EXPECT_EQ(camera.state().position, QPointF(10, 20));
  EXPECT_EQ(camera.state().size, 2.0);
  s.updatePage(QStringLiteral("B"));
  EXPECT_EQ(camera.state().position, QPointF(-5, 4));

  // A still has (10, 20) at size 2 from before. With the setting off it is not applied, and the
  // camera goes back to the origin at size 1.
  persistence = persistence.withCamera(false);
  s.updatePage(QStringLiteral("A"));
  EXPECT_EQ(camera.state().position, QPointF());
  EXPECT_EQ(camera.state().size, 1.0);
}

TEST_F(EditorSessionTest, SaveNowWritesOnlyWhenSomethingChanged) {
  EditorSessionCubit& s = start();
  run(s.saveNow());
  EXPECT_FALSE(stored()) << "clean, same keys: nothing written";

  // The state itself has not changed, but a new content hash is enough for a write, which puts an
  // entry under the key made from that hash.
  run(s.saveNow(std::nullopt, QStringLiteral("h1")));
  EXPECT_TRUE(stored(documentStateContentKey(QStringLiteral("h1"))));
  run(s.saveNow(std::nullopt, QStringLiteral("h2")));
  EXPECT_FALSE(stored(documentStateContentKey(QStringLiteral("h1")))) << "the old content entry goes";
  EXPECT_TRUE(stored(documentStateContentKey(QStringLiteral("h2"))));

  // The test moves the camera and not the session, which notices the move by itself and marks the
  // state as unsaved.
  camera.teleport(QPointF(3, 4));
  EXPECT_TRUE(s.hasPendingSave());
  run(s.close());
  EXPECT_EQ(stored()->camera(), cameraAt(3, 4)) << "close writes the moved camera";
}

TEST_F(EditorSessionTest, FailedWriteIsLoggedAndWrittenAgainLater) {
  EditorSessionCubit& s = start();
  // The lock change gives the first save something to write. Without it there would be no file for
  // fileOf to find.
  s.updateLocks(PersistentLockState({.lockZoom = true}));
  run(s.saveNow());
  const QString file = fileOf(kPath);
  ASSERT_FALSE(file.isEmpty());

  std::vector<LoggedLine> lines;
  ScopedLogSink sink{[&](LogLevel level, const QString& message, const QString& detail) {
    lines.push_back({level, message, detail});
  }};
  // A folder in the entry's place: the write cannot land.
  QFile::remove(file);
  // mkpath makes a directory at the exact path of the entry, so the failure comes from the file
  // system and not from a substitute store.
  QDir().mkpath(file);
  camera.teleport(QPointF(8, 9));
  // The error reaches the caller of saveNow and is logged too. The state stays pending, since
  // otherwise the moved camera would be lost without a further change.
  EXPECT_ANY_THROW(run(s.saveNow()));
  EXPECT_TRUE(s.hasPendingSave()) << "the state still has to be written";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LoggedLine& l) {
    return l.level == LogLevel::Error && l.message == QStringLiteral("Error saving document state");
  }));

  // Once the folder is gone, the next save writes the same camera with no new change in between.
  QDir(file).removeRecursively();
  run(s.saveNow());
  EXPECT_EQ(stored()->camera(), cameraAt(8, 9));
  EXPECT_FALSE(s.hasPendingSave());
}

TEST_F(EditorSessionTest, ThumbnailFlagWritesOnce250MsAfterTheLastChange) {
  EditorSessionCubit& s = start();
  s.updateAutoThumbnail(true);
  // The first change would be due at 250 ms. The change at 200 ms starts the wait again, so
  // nothing is stored at 449 ms and the write is due at 450 ms.
  scheduler.advance(std::chrono::milliseconds(200));
  s.updateAutoThumbnail(false);
  s.updateAutoThumbnail(false);
  scheduler.advance(std::chrono::milliseconds(249));
  EXPECT_FALSE(stored());
  scheduler.advance(std::chrono::milliseconds(1));
  // The timer and this call together must give a single write, which the tick count below
  // confirms.
  run(s.saveNow());
  ASSERT_TRUE(stored());
  EXPECT_FALSE(stored()->autoThumbnail());
  EXPECT_EQ(ticks, 1) << "one write";
}

TEST_F(EditorSessionTest, RenamedPageTakesItsCamerasAlong) {
  EditorSessionCubit& s = start(PersistedDocumentState(
      {.pageName = QStringLiteral("A"), .pageCameras = {{QStringLiteral("C"), cameraAt(1, 1)}}}));
  // A has no entry in the map at the start. Its camera is the live one at (6, 6), which has to
  // appear under B after the rename, while the stored entry of C moves to D.
  camera.teleport(QPointF(6, 6));
  s.renamePages({{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("C"), QStringLiteral("D")}});
  EXPECT_EQ(s.state().pageName(), QStringLiteral("B"));
  ASSERT_TRUE(s.state().pageCameras().find(QStringLiteral("B")));
  EXPECT_EQ(*s.state().pageCameras().find(QStringLiteral("B")), cameraAt(6, 6));
  EXPECT_EQ(*s.state().pageCameras().find(QStringLiteral("D")), cameraAt(1, 1));
  EXPECT_FALSE(s.state().pageCameras().find(QStringLiteral("A")));
}

TEST_F(EditorSessionTest, StoredToolIdWinsOverItsIndex) {
  const DocumentInfo info({.tools = List<Tool>({Tool(PenTool({.id = "a"})), Tool(PenTool({.id = "b"}))})});
  struct Case {
    std::optional<QString> id;
    std::optional<std::int64_t> index;
    int expected;
  };
  // Tool a is at index 0 and b at 1. The id b gives 1 although the stored index says 0, and an id
  // that is gone falls back to the stored index 1. The indexes 5 and -1 lie outside the list and
  // give 0.
  for (const Case& c : {Case{"b", 0, 1}, Case{"gone", 1, 1}, Case{std::nullopt, 5, 0}, Case{std::nullopt, -1, 0}}) {
    EditorSessionCubit& s =
        start(PersistedDocumentState({.selectedTool = PersistedToolSelection({.toolId = c.id, .toolIndex = c.index})}));
    EXPECT_EQ(s.resolveToolIndex(info), c.expected);
  }
}

}  // namespace
}  // namespace quillet::test_support
