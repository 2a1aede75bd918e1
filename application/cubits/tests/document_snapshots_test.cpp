// Thumbnails and templates taken of a real open document: a stored file in
// a temporary data directory, the real bloc, controller and session.

#include <application/bloc/document_bloc.h>
#include <application/cubits/document_thumbnails.h>
#include <application/cubits/document_snapshots.h>
#include <application/bloc/element_arrangement.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/editor_session.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/tests/renderer_runtime_fixture.h>
#include <application/cubits/tests/open_editor_document.h>
#include <application/services/tests/storage_fixture.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <application/models/document_defaults.h>
#include <tov_file_system/api/file_system_errors.h>
#include <application/services/typed_file_systems.h>

#include <QImage>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// A missing thumbnail and bytes that do not decode as PNG both give nullopt, so the placeholder
// bytes "own thumbnail" can never pass for a captured picture.
std::optional<QImage> pngImage(const std::optional<QByteArray>& png) {
  if (!png) return std::nullopt;
  QImage image = QImage::fromData(*png, "PNG");
  if (image.isNull()) return std::nullopt;
  return image;
}

// Stores a document with one page, one red box and a thumbnail that is plain text. A test can then
// tell from the thumbnail alone whether a capture replaced it or left it.
class DocumentSnapshotsTest : public StorageTest {
 protected:
  // The fixture keeps ownership of fs; the empty deleter lets the document share it without a
  // second delete. Autosave is off so that an edit stays unsaved until something saves it.
  DocumentSnapshotsTest() : shared(fs.get(), [](QuilletFileSystem*) {}) {
    given([](const QuilletSettings& s) { return s.withAutosave(false); });
    // The box covers x 100–300 and y 100–200 in opaque red, which the pixel checks below rely on.
    auto [data, stem] = NoteData().addPage(
        DocumentPage({.layers = {layer("l", {boxElement("box", QRectF(100, 100, 200, 100), 0xFFFF0000)})}}),
        QStringLiteral("One"));
    sample = data.setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Notes", .description = "Mine"}))
                 .setThumbnail(QByteArray("own thumbnail"));
    writeBytes(path(), toFile(sample).data());
  }
  // The document holds pointers to the scheduler and the workers, so it is closed here while they
  // still exist. A test that has closed it already is skipped.
  ~DocumentSnapshotsTest() override {
    if (doc && !doc->isClosed()) run(doc->close());
  }

  QString path() const { return data + QStringLiteral("/Documents/a.qlet"); }
  // The location "/a.qlet" is the file at path(): locations are relative to the Documents folder
  // of the data directory.
  void open(std::optional<SaveEmbedding> embedding = std::nullopt) {
    run(openInto(&doc, cubit.get(), shared,
                 {.location = AssetLocation::local(QStringLiteral("/a.qlet")),
                  .embedding = embedding,
                  .scheduler = &scheduler,
                  .workers = &workers}));
  }
  DocumentBloc& bloc() { return doc->bloc(); }
  EditorController& controller() { return doc->controller(); }
  // Reads the file from disk again instead of asking the bloc, so it shows what was really
  // written. A file that does not load also gives nullopt.
  std::optional<QByteArray> storedThumbnail() {
    const std::optional<NoteData> stored = NoteFile(readBytes(path())).load();
    return stored ? stored->getThumbnail() : std::nullopt;
  }
  std::shared_ptr<QuilletFileSystem::NoteDataSystem> templates() {
    auto store = fs->buildDefaultTemplateSystem();
    run(store->initialize());
    return store;
  }

  std::shared_ptr<QuilletFileSystem> shared;
  NoteData sample;
  // Declared after shared, so it is destroyed before the file system pointer it was opened with.
  std::unique_ptr<EditorDocument> doc;
};

TEST_F(DocumentSnapshotsTest, TheAutomaticThumbnailIsStoredAndSavedWhenNothingIsUnsaved) {
  open();
  ASSERT_EQ(controller().saveCubit().state().saved(), SaveState::saved);
  run(captureAutomaticThumbnail(bloc(), controller()));

  const auto image = pngImage(storedThumbnail());
  ASSERT_TRUE(image) << "the stored file holds a PNG thumbnail";
  EXPECT_EQ(image->size(), QSize(kThumbnailWidth, kThumbnailHeight));
  // The box is the page's one element, so a red centre shows that the page was really drawn.
  EXPECT_EQ(QColor(image->pixel(kThumbnailWidth / 2, kThumbnailHeight / 2)), QColor(Qt::red));
  // The capture changes the document's data, so it has to be saved along with it; otherwise merely
  // taking a thumbnail would leave the document unsaved.
  EXPECT_EQ(controller().saveCubit().state().saved(), SaveState::saved);
  EXPECT_EQ(asEditing(bloc().state())->data().getThumbnail(), storedThumbnail());
}

// Each row breaks one condition and leaves the rest as in the test above. The old thumbnail must
// then survive both in the file and in the bloc's state.
TEST_F(DocumentSnapshotsTest, TheAutomaticThumbnailWaitsForEveryCondition) {
  // embedded is applied when the document is opened; arrange runs afterwards, on the open
  // document.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool embedded = false;
  };
  const std::vector<Case> cases = {
      {"unsaved changes",
       [this] {
         // A failed ASSERT in here leaves only the lambda; the loop still goes on to the capture.
         ASSERT_TRUE(bloc().add(ElementsCreated({.elements = Elements{stroke("s")}})));
         run(bloc().idle());
         ASSERT_EQ(controller().saveCubit().state().saved(), SaveState::unsaved);
       }},
      {"setting off",
       [this] {
         given([](const QuilletSettings& s) {
           return s.withDocumentStatePersistence(s.documentStatePersistence().withAutoThumbnail(false));
         });
       }},
      {"view states off",
       [this] {
         given([](const QuilletSettings& s) {
           return s.withDocumentStatePersistence(s.documentStatePersistence().withEnabled(false));
         });
       }},
      {"captured by hand", [this] { doc->session().updateAutoThumbnail(false); }},
      {"embedded", [] {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings outlive a row. Without this return to the defaults, the rows after "setting off"
    // would pass because of that setting and not because of their own condition.
    given([](const QuilletSettings& s) { return s.withDocumentStatePersistence({}); });
    open(c.embedded ? std::optional<SaveEmbedding>(SaveEmbedding()) : std::nullopt);
    c.arrange();
    run(captureAutomaticThumbnail(bloc(), controller()));
    EXPECT_EQ(storedThumbnail(), QByteArray("own thumbnail"));
    EXPECT_EQ(asEditing(bloc().state())->data().getThumbnail(), QByteArray("own thumbnail"));
    run(doc->close());
  }
}

TEST_F(DocumentSnapshotsTest, ATemplateIsStoredUnderItsNameWithThePagesCorner) {
  open();
  run(createTemplate(bloc(), controller(), "Diary", "yyyy-MM-dd", "Daily"));
  // The same name again, with no directory or file name. Had it overwritten the first template,
  // the directory "Diary" checked below would be gone.
  run(createTemplate(bloc(), controller(), "", "", "Daily"));
  auto store = templates();
  const QStringList keys = run(store->getKeys());
  ASSERT_EQ(keys.size(), 2) << keys.join(", ").toStdString() << ": a taken name goes to the next free key";

  const std::optional<NoteData> made = run(store->getFile("Daily"));
  ASSERT_TRUE(made);
  const auto metadata = made->getMetadata();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->type(), NoteFileType::template_);
  EXPECT_EQ(metadata->name(), "Daily");
  EXPECT_EQ(metadata->description(), "Mine");
  EXPECT_EQ(metadata->directory(), "Diary");
  EXPECT_EQ(metadata->fileName(), "yyyy-MM-dd");
  EXPECT_EQ(made->getPages(), QStringList{"One"});
  // The region from the origin at scale 1: the box starts at (100, 100).
  const auto image = pngImage(made->getThumbnail());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(kThumbnailWidth, kThumbnailHeight));
  // At scale 1 picture and page coordinates agree: (150, 150) lies in the box, (50, 50) above and
  // to the left of it.
  EXPECT_EQ(QColor(image->pixel(150, 150)), QColor(Qt::red));
  EXPECT_NE(QColor(image->pixel(50, 50)), QColor(Qt::red));

  // The name would climb out of the template folder. Besides the error, the disk is checked for a
  // stray entry.
  EXPECT_THROW(run(createTemplate(bloc(), controller(), "", "", "../outside")), InvalidArgumentError);
  EXPECT_FALSE(QFileInfo::exists(data + "/outside"));
}

TEST_F(DocumentSnapshotsTest, ReplacingATemplateKeepsTheDocumentsOwnThumbnail) {
  open();
  auto store = templates();
  // The entry to be replaced has default content, so finding the page "One" afterwards shows that
  // the document's pages took its place.
  run(store->updateFile("Weekly", DocumentDefaults::createTemplate()));
  // The key "Weekly" and the metadata name "Week" differ on purpose: the entry stays under its key
  // while its metadata is the one passed in.
  run(replaceTemplate(bloc(), *store, "Weekly",
                      FileMetadata({.type = NoteFileType::template_,
                                    .name = "Week",
                                    .description = "Plan",
                                    .directory = "W",
                                    .fileName = "f"})));
  const std::optional<NoteData> made = run(store->getFile("Weekly"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->getMetadata()->type(), NoteFileType::template_);
  EXPECT_EQ(made->getMetadata()->name(), "Week");
  EXPECT_EQ(made->getMetadata()->description(), "Plan");
  EXPECT_EQ(made->getMetadata()->directory(), "W");
  EXPECT_EQ(made->getThumbnail(), QByteArray("own thumbnail"));
  EXPECT_EQ(made->getPages(), QStringList{"One"});
}

// A renderer whose set-up can be made to fail and which counts its disposals. Probes share one
// counter owned by the test, which must outlive them.
class SetUpProbe : public TextureRenderer {
 public:
  SetUpProbe(QString id, bool fails, int* disposed)
      : TextureRenderer(TextureElement({.id = std::move(id)}), std::nullopt), fails_(fails), disposed_(disposed) {}
  QCoro::Task<> setup(NoteData, AssetService*, DocumentPage) override {
    // Because the body contains co_return this is a coroutine, so the exception is kept in the
    // task and surfaces where the task is awaited.
    if (fails_) throw std::runtime_error("no set-up");
    co_return;
  }
  void dispose() override { ++*disposed_; }

 private:
  bool fails_;
  int* disposed_;
};

TEST_F(DocumentSnapshotsTest, AFailedSetUpDisposesEveryRendererAndPassesTheErrorOn) {
  int disposed = 0;
  const RendererList fine = {std::make_shared<SetUpProbe>("a", false, &disposed),
                             std::make_shared<SetUpProbe>("b", false, &disposed)};
  EXPECT_EQ(run(setUpAllOrDispose(fine, NoteData(), nullptr, DocumentPage())), fine);
  EXPECT_EQ(disposed, 0);

  const RendererList failing = {std::make_shared<SetUpProbe>("a", false, &disposed),
                                std::make_shared<SetUpProbe>("b", true, &disposed),
                                std::make_shared<SetUpProbe>("c", false, &disposed)};
  EXPECT_THROW(run(setUpAllOrDispose(failing, NoteData(), nullptr, DocumentPage())), std::runtime_error);
  // The first list added nothing to the counter, so 3 means one disposal each for "a", "b" and
  // "c", wherever in the list the failure came.
  EXPECT_EQ(disposed, 3);
}

}  // namespace
}  // namespace quillet::test_support
