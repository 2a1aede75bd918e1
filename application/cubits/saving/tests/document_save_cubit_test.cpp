// Saving the open document into a real data directory, time on the manual clock.

#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/services/tests/storage_fixture.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/state/document_state_keys.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// Keeps the path key and content hash of each request to store the view state. The call is
// recorded before the failure is thrown, so a failing store is counted as well.
class RecordingSession : public SaveSessionStore {
 public:
  QCoro::Task<> saveNow(std::optional<QString> pathKey, std::optional<QString> contentHash) override {
    calls.emplace_back(std::move(pathKey), std::move(contentHash));
    if (fail) throw std::runtime_error("view state not stored");
    co_return;
  }
  std::vector<std::pair<std::optional<QString>, std::optional<QString>>> calls;
  bool fail = false;
};

// Stands in for a shared session. Tests set only the two flags: session alone plays the host,
// session and client together play a client.
class FakeCollaboration : public CollaborationChannel {
 public:
  bool inSession() const override { return session; }
  bool isClient() const override { return client; }
  void onEvent(const DocumentEvent&) override {}
  bool sendUndo() override { return false; }
  bool sendRedo() override { return false; }
  void onPageChanged(const QString&) override {}
  void testForInits(const DocumentStatePtr&) override {}
  bool syncsToolbar() const override { return false; }
  bool session = false;
  bool client = false;
};

class DocumentSaveTest : public StorageTest {
 protected:
  // The empty deleter leaves ownership with the fixture's fs; without it the file system would be
  // freed twice.
  DocumentSaveTest() : shared(fs.get(), [](QuilletFileSystem*) {}) {}

  DocumentStatePtr document(const QString& name = QStringLiteral("Notes"),
                            std::optional<QString> password = std::nullopt) {
    // addPage returns new data together with the page's stem, which the loaded state needs as its
    // pageName.
    auto [data, stem] = NoteData().addPage(DocumentPage(), QStringLiteral("Page"));
    // changePassword returns the changed data instead of altering it in place, so the result is
    // assigned back.
    if (password) data = data.changePassword(password);
    return DocumentLoadSuccess::create(
        nullptr, shared, std::make_shared<AssetService>(),
        DocumentLoaded::Content{.data = data,
                                .page = DocumentPage(),
                                .pageName = stem,
                                .metadata = FileMetadata({.type = NoteFileType::document, .name = name})});
  }

  // Replaces the saver, so a reference from an earlier open() dangles afterwards. The files on
  // disk and session.calls carry over, and a test that counts calls across several opens has to
  // clear them.
  DocumentSaveCubit& open(AssetLocation location, SaveState saved = SaveState::unsaved,
                          std::optional<QString> initialDirectory = std::nullopt) {
    saver = std::make_unique<DocumentSaveCubit>(*cubit, shared, scheduler, saveWorkers,
                                                DocumentSaveState({.location = std::move(location), .saved = saved}),
                                                std::move(initialDirectory));
    return *saver;
  }

  // Drives one save to its end and passes on its location or its exception. Tests that need to
  // look at a save while it waits put a TaskProbe around saver->save() instead.
  AssetLocation save(DocumentSaveCubit::SaveOptions options = {}, const CollaborationChannel* collaboration = nullptr) {
    return run(saver->save(current(), collaboration, &session, std::move(options)));
  }

  // The bloc's state as the saver reads it: `latest`, else a fresh document.
  DocumentSaveCubit::DocumentSource current() {
    // Evaluated when the saver reads the data, not when save() is called, so a test can change
    // latest while an autosave is waiting.
    return [this] { return latest ? latest : document(); };
  }

  QString documents() const { return data + QStringLiteral("/Documents"); }
  // Lists a single folder without its subfolders, sorted by name so that whole lists can be
  // compared.
  QStringList files(const QString& folder = {}) const {
    return QDir(documents() + folder).entryList(QDir::Files, QDir::Name);
  }
  // Reads the name back from the bytes on disk, which shows that the file is a loadable document.
  // Nullopt covers both a file that does not load without a password and a document without a
  // name.
  std::optional<QString> storedName(const QString& path) const {
    const std::optional<NoteData> stored = NoteFile(readBytes(path)).load();
    return stored ? stored->name() : std::nullopt;
  }

  std::shared_ptr<QuilletFileSystem> shared;
  // The saver keeps a reference to these workers, so they are declared before it and destroyed
  // after it.
  FailingWorkers saveWorkers;
  RecordingSession session;
  std::unique_ptr<DocumentSaveCubit> saver;
  // While null, current() builds a fresh document named "Notes" at each read.
  DocumentStatePtr latest;
};

// With nothing changed and no force, the save leaves the storage alone but still asks the session
// to store the view state once.
TEST_F(DocumentSaveTest, SavedDocumentStoresOnlyTheViewState) {
  open(AssetLocation::local(QStringLiteral("/a.qlet")), SaveState::saved);
  EXPECT_EQ(save().path(), QStringLiteral("/a.qlet"));
  EXPECT_TRUE(files().isEmpty());
  ASSERT_EQ(session.calls.size(), 1u);
  // Nothing was written, so the session gets no path key.
  EXPECT_FALSE(session.calls[0].first);
}

TEST_F(DocumentSaveTest, NewDocumentBecomesAFreeQletFileInTheInitialDirectory) {
  QDir().mkpath(documents() + QStringLiteral("/inbox"));
  // Occupies the first choice of name, so the new document has to move on to "Notes (1).qlet".
  writeBytes(documents() + QStringLiteral("/inbox/Notes.qlet"), "taken");
  // An empty path names no document, so planSave picks createNew, and the directory comes from
  // initialDirectory because there is no current one to stay beside.
  open(AssetLocation({.path = QString()}), SaveState::unsaved, QStringLiteral("/inbox"));

  const AssetLocation stored = save();

  EXPECT_EQ(stored.path(), QStringLiteral("/inbox/Notes (1).qlet"));
  EXPECT_EQ(readBytes(documents() + QStringLiteral("/inbox/Notes.qlet")), "taken");
  EXPECT_EQ(storedName(documents() + QStringLiteral("/inbox/Notes (1).qlet")), QStringLiteral("Notes"));
  EXPECT_EQ(saver->state().saved(), SaveState::saved);
  EXPECT_EQ(saver->state().location(), stored);
  ASSERT_EQ(session.calls.size(), 1u);
  EXPECT_TRUE(session.calls[0].first && session.calls[0].first->startsWith(QStringLiteral("path/")));
  // The expected hash is taken from the bytes on disk, so it matches only if the session was keyed
  // by what was really stored.
  EXPECT_EQ(session.calls[0].second,
            documentStateContentHash(readBytes(documents() + QStringLiteral("/inbox/Notes (1).qlet"))));
}

TEST_F(DocumentSaveTest, TextFormStaysTextAndAnotherLocationCreatesTheFileThere) {
  open(AssetLocation::local(QStringLiteral("/a.tqlet")));
  EXPECT_EQ(save().path(), QStringLiteral("/a.tqlet"));
  const QByteArray text = readBytes(documents() + QStringLiteral("/a.tqlet"));
  // A ZIP archive begins with the letters PK, which is enough to tell the two stored forms apart.
  EXPECT_FALSE(text.startsWith("PK")) << "a text document is not written as an archive";
  EXPECT_EQ(session.calls.back().second, documentStateContentHash(text));

  // The requested location differs from the current one and names a document, so planSave picks
  // createAt. The form follows the target's suffix: the text document from "/a.tqlet" becomes an
  // archive at "/b.qlet".
  const AssetLocation moved = save({.force = true, .location = AssetLocation::local(QStringLiteral("/b.qlet"))});
  EXPECT_EQ(moved.path(), QStringLiteral("/b.qlet"));
  EXPECT_TRUE(readBytes(documents() + QStringLiteral("/b.qlet")).startsWith("PK"));
  EXPECT_EQ(saver->state().location(), moved);
}

TEST_F(DocumentSaveTest, AbsoluteDocumentIsWrittenInPlaceAndAnAbsoluteImageBecomesANewDocument) {
  const QString outside = dir.filePath(QStringLiteral("outside/a.qlet"));
  writeBytes(outside, "old");
  // An absolute path to a document file is written in place, although it also counts as outside:
  // planSave tests inPlace before createNew.
  open(AssetLocation({.path = outside, .absolute = true}), SaveState::absoluteRead);
  EXPECT_EQ(save({.force = true}).path(), outside);
  EXPECT_EQ(storedName(outside), QStringLiteral("Notes"));

  // The image is absolute as well but no document, so inPlace does not apply. Being outside, it
  // gives the new file no directory, which is why the result lands at the top as "/Notes.qlet".
  open(AssetLocation({.path = dir.filePath(QStringLiteral("outside/photo.png")), .absolute = true}),
       SaveState::unsaved);
  EXPECT_EQ(save().path(), QStringLiteral("/Notes.qlet"));
  EXPECT_EQ(files(), QStringList{QStringLiteral("Notes.qlet")});
}

TEST_F(DocumentSaveTest, OverAFileTheArchiveIsWrittenAsItIsMadeAndKeyedByWhatWasWritten) {
  const QString outside = dir.filePath(QStringLiteral("outside/a.qlet"));
  // Runs four cases: without and with a password, each over a stored file (update) and over an
  // outside file (inPlace).
  for (const std::optional<QString>& password : {std::optional<QString>(), std::optional<QString>("secret")}) {
    SCOPED_TRACE(password.value_or("plain").toStdString());
    latest = document(QStringLiteral("Notes"), password);
    // Both files exist before the save, so the write has old content to replace and is not a first
    // creation.
    writeBytes(documents() + QStringLiteral("/a.qlet"), "old");
    writeBytes(outside, "old");
    for (const AssetLocation& location :
         {AssetLocation::local(QStringLiteral("/a.qlet")), AssetLocation({.path = outside, .absolute = true})}) {
      SCOPED_TRACE(location.path().toStdString());
      // The session outlives the saver, so its calls are cleared for the count below to cover this
      // case alone.
      session.calls.clear();
      open(location);
      EXPECT_EQ(save({.force = true}), location);
      const QByteArray bytes = readBytes(location.absolute() ? outside : documents() + QStringLiteral("/a.qlet"));
      ASSERT_EQ(session.calls.size(), 1u);
      EXPECT_EQ(session.calls[0].second, documentStateContentHash(bytes));
      const NoteFile stored(bytes);
      // The password travels inside the document's data; the save options do not mention it, yet
      // the stored file must come out encrypted.
      EXPECT_EQ(stored.isEncrypted(), password.has_value());
      const std::optional<NoteData> opened = stored.load(password);
      ASSERT_TRUE(opened);
      EXPECT_EQ(opened->name(), QStringLiteral("Notes"));
      EXPECT_EQ(opened->getPages(), QStringList{QStringLiteral("Page")});
    }
  }
  // The repeated saves replaced a.qlet; a second name here would mean that one of them created a
  // new file.
  EXPECT_EQ(files(), QStringList{QStringLiteral("a.qlet")});
}

TEST_F(DocumentSaveTest, DelayedAutosaveCoalescesEditsAndAnExplicitSaveTakesThemAlong) {
  given([](const QuilletSettings& s) { return s.withDelayedAutosave(true).withAutosaveDelaySeconds(5); });
  open(AssetLocation::local(QStringLiteral("/a.qlet")));
  std::vector<std::unique_ptr<TaskProbe<AssetLocation>>> autosaves;
  // The clock does not move in this loop, so the ten delays start together and end at the same
  // moment, 5000 ms later.
  for (int edit = 0; edit < 10; ++edit) {
    latest = document(QStringLiteral("Edit %1").arg(edit));
    autosaves.push_back(
        std::make_unique<TaskProbe<AssetLocation>>(saver->save(current(), nullptr, &session, {.isAutosave = true})));
  }
  EXPECT_TRUE(saver->state().isSaveDelayed());
  // One millisecond short of the five seconds: 4999 passes without a write, and the next one ends
  // the delay.
  scheduler.advance(std::chrono::milliseconds(4999));
  EXPECT_TRUE(files().isEmpty());
  scheduler.advance(std::chrono::milliseconds(1));
  for (auto& probe : autosaves) EXPECT_TRUE(probe->done());
  // The first autosave to get its turn writes; the other nine find the document saved and do not
  // even store the view state, or the count would be higher.
  EXPECT_EQ(session.calls.size(), 1u) << "ten edits write once";
  // The document source is asked only after the delay, so even the first autosave sees the tenth
  // edit.
  EXPECT_EQ(storedName(documents() + QStringLiteral("/a.qlet")), QStringLiteral("Edit 9")) << "with the last edit";
  // Lets current() build fresh documents again for the second half of the test.
  latest = nullptr;
  EXPECT_EQ(saver->state().saved(), SaveState::saved);

  // Stands for a new edit; without it the document would still count as saved and the autosave
  // would have nothing to write.
  saver->setSaveState({.saved = SaveState::unsaved});
  TaskProbe<AssetLocation> waiting(saver->save(current(), nullptr, &session, {.isAutosave = true}));
  save();  // explicit, during the delay
  EXPECT_FALSE(saver->state().isSaveDelayed());
  scheduler.advance(std::chrono::seconds(5));
  EXPECT_TRUE(waiting.done());
  // One call from the ten autosaves and one from the explicit save; the autosave that was waiting
  // adds none.
  EXPECT_EQ(session.calls.size(), 2u) << "the waiting autosave finds nothing left to write";
}

TEST_F(DocumentSaveTest, ClosingEndsTheWaitOfADelayedAutosaveAndWritesNothing) {
  given([](const QuilletSettings& s) { return s.withDelayedAutosave(true).withAutosaveDelaySeconds(5); });
  open(AssetLocation::local(QStringLiteral("/a.qlet")));
  TaskProbe<AssetLocation> waiting(saver->save(current(), nullptr, &session, {.isAutosave = true}));
  ASSERT_FALSE(waiting.done());
  // The clock has not moved, so only close() can have ended the wait.
  saver->close();
  EXPECT_TRUE(waiting.done()) << "nothing it holds waits for a timer after the document closed";
  // Passes the moment at which the delay would have run out, to show that no late write follows.
  scheduler.advance(std::chrono::seconds(5));
  EXPECT_TRUE(files().isEmpty());
  EXPECT_TRUE(session.calls.empty());
}

TEST_F(DocumentSaveTest, NegativeDelayWaitsNothing) {
  given([](const QuilletSettings& s) { return s.withDelayedAutosave(true).withAutosaveDelaySeconds(-4); });
  open(AssetLocation::local(QStringLiteral("/a.qlet")));
  TaskProbe<AssetLocation> probe(saver->save(current(), nullptr, &session, {.isAutosave = true}));
  // The clock is not advanced, so a delay of -4 seconds must let the autosave finish without any
  // time passing.
  scheduler.runDue();
  EXPECT_TRUE(probe.done());
  EXPECT_EQ(files(), QStringList{QStringLiteral("a.qlet")});
}

TEST_F(DocumentSaveTest, EditDuringTheSaveKeepsTheDocumentUnsaved) {
  // Keeps the encoding from finishing until releaseAll(), which leaves a gap in which an edit can
  // arrive. Declared before the saver that refers to it.
  HeldWorkers held;
  // Built directly because open() hands saveWorkers to the saver. The null session passed to
  // save() below is allowed: the view state is then not stored.
  DocumentSaveCubit slow(
      *cubit, shared, scheduler, held,
      DocumentSaveState({.location = AssetLocation::local(QStringLiteral("/a.qlet")), .saved = SaveState::unsaved}));
  TaskProbe<AssetLocation> probe(slow.save(current(), nullptr, nullptr, {}));
  EXPECT_EQ(slow.state().saved(), SaveState::saving);
  // An edit while the older data is being encoded. The finished save must not turn this into
  // saved, or the edit would be taken for stored.
  slow.setSaveState({.saved = SaveState::unsaved});
  held.releaseAll();
  scheduler.runDue();
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(slow.state().saved(), SaveState::unsaved);
  // The write itself still goes through; only the state stays unsaved.
  EXPECT_EQ(files(), QStringList{QStringLiteral("a.qlet")});
}

TEST_F(DocumentSaveTest, FailuresLeaveTheDocumentUnsavedAndTheGoodFileIntact) {
  // Fails before the write: an absoluteRead document returns to absoluteRead.
  const QString outside = dir.filePath(QStringLiteral("outside/a.qlet"));
  writeBytes(outside, "good");
  open(AssetLocation({.path = outside, .absolute = true}), SaveState::absoluteRead);
  // Makes the encoding fail, which comes before any byte is written, so the outside file keeps
  // "good".
  saveWorkers.fail = true;
  EXPECT_THROW(save({.force = true}), std::exception);
  EXPECT_EQ(saver->state().saved(), SaveState::absoluteRead);
  EXPECT_EQ(readBytes(outside), "good");

  // Fails after the write (the view state): unsaved.
  saveWorkers.fail = false;
  session.fail = true;
  // By now the outside file has new content, so the document may no longer go back to absoluteRead
  // as it did above.
  EXPECT_THROW(save({.force = true}), std::exception);
  EXPECT_EQ(saver->state().saved(), SaveState::unsaved);

  // A write into a file that cannot be replaced reports the failure.
  session.fail = false;
  // A directory that is not empty sits where the file should go, so the write cannot replace it.
  QDir().mkpath(documents() + QStringLiteral("/dir.qlet"));
  writeBytes(documents() + QStringLiteral("/dir.qlet/keep"), "kept");
  open(AssetLocation::local(QStringLiteral("/dir.qlet")));
  EXPECT_THROW(save(), std::exception);
  EXPECT_EQ(saver->state().saved(), SaveState::unsaved);
  EXPECT_EQ(readBytes(documents() + QStringLiteral("/dir.qlet/keep")), "kept");
}

TEST_F(DocumentSaveTest, UnknownConnectionFailsWithoutChangingTheState) {
  open(AssetLocation({.remote = QStringLiteral("gone"), .path = QStringLiteral("/a.qlet")}));
  // Caught by hand because the message is checked too, and it must name the identifier of the
  // connection.
  try {
    save();
    FAIL() << "saved to a missing connection";
  } catch (const SaveConnectionError& error) {
    EXPECT_STREQ(error.what(), "Storage connection \"gone\" is unavailable");
  }
  EXPECT_EQ(saver->state().saved(), SaveState::unsaved);
  // A location whose connection is gone is not autosaved either, so edits do not run into this
  // error one after another.
  EXPECT_FALSE(saver->hasAutosave(nullptr));
}

TEST_F(DocumentSaveTest, ClientAndEmbeddedWriteNothingAndEmbeddedStaysUnsaved) {
  open(AssetLocation::local(QStringLiteral("/a.qlet")));
  FakeCollaboration client;
  client.session = client.client = true;
  // The empty location tells the caller that nothing was stored, even though the document is
  // unsaved and its location is a valid one.
  EXPECT_TRUE(save({}, &client).path().isEmpty());

  // open() cannot set an embedding, so this saver is built directly. Even with save switched on,
  // an embedded document is not written to the store.
  saver = std::make_unique<DocumentSaveCubit>(
      *cubit, shared, scheduler, saveWorkers,
      DocumentSaveState({.location = AssetLocation::local(QStringLiteral("/a.qlet")),
                         .embedding = SaveEmbedding({.save = true}),
                         .saved = SaveState::unsaved}));
  EXPECT_TRUE(save().path().isEmpty());
  EXPECT_EQ(saver->state().saved(), SaveState::unsaved);
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(DocumentSaveTest, HasAutosaveRules) {
  FakeCollaboration host;
  host.session = true;
  struct Case {
    const char* name;
    AssetLocation location;
    SaveState saved;
    const CollaborationChannel* collaboration;
    bool expected;
  };
  // Some rows differ in one respect only. "/a.png" is refused alone but accepted during a session,
  // and absoluteRead is accepted for an absolute document but refused for a local location.
  const std::vector<Case> cases = {
      {"new document", AssetLocation({.path = QString()}), SaveState::unsaved, nullptr, true},
      {"local document", AssetLocation::local(QStringLiteral("/a.qlet")), SaveState::saved, nullptr, true},
      {"imported image", AssetLocation::local(QStringLiteral("/a.png")), SaveState::unsaved, nullptr, false},
      {"image during a session", AssetLocation::local(QStringLiteral("/a.png")), SaveState::unsaved, &host, true},
      {"absolute document", AssetLocation({.path = QStringLiteral("/x/a.qlet"), .absolute = true}),
       SaveState::absoluteRead, nullptr, true},
      {"absolute image", AssetLocation({.path = QStringLiteral("/x/a.pdf"), .absolute = true}), SaveState::unsaved,
       nullptr, false},
      {"read from outside", AssetLocation::local(QStringLiteral("/a.qlet")), SaveState::absoluteRead, nullptr, false},
      {"deleted connection", AssetLocation({.remote = QStringLiteral("gone"), .path = QStringLiteral("/a.qlet")}),
       SaveState::saved, nullptr, false},
  };
  for (const Case& c : cases) {
    open(c.location, c.saved);
    EXPECT_EQ(saver->hasAutosave(c.collaboration), c.expected) << c.name;
  }
  // The user's setting comes first: with autosave off, not even a hosted session on a local
  // document turns it on.
  given([](const QuilletSettings& s) { return s.withAutosave(false); });
  open(AssetLocation::local(QStringLiteral("/a.qlet")));
  EXPECT_FALSE(saver->hasAutosave(&host));
}

TEST_F(DocumentSaveTest, KeepReadAndClosedHolder) {
  open(AssetLocation::local(QStringLiteral("/a.qlet")), SaveState::absoluteRead);
  // keepRead holds on to absoluteRead against the saved given in the same change; the next call
  // leaves it out, and the state moves to unsaved.
  saver->setSaveState({.saved = SaveState::saved, .isCreating = false, .keepRead = true});
  EXPECT_EQ(saver->state().saved(), SaveState::absoluteRead);
  saver->setSaveState({.saved = SaveState::unsaved});
  EXPECT_EQ(saver->state().saved(), SaveState::unsaved);

  // A copy, since state() returns a reference that would follow later changes and make the
  // comparison below meaningless.
  const DocumentSaveState before = saver->state();
  saver->close();
  // The document is unsaved, so an open saver would write "/a.qlet" here. A closed one returns the
  // current location and touches neither the state nor the storage.
  EXPECT_EQ(save().path(), QStringLiteral("/a.qlet"));
  EXPECT_EQ(saver->state(), before);
  EXPECT_TRUE(files().isEmpty());
}

}  // namespace
}  // namespace quillet::test_support

namespace quillet::test_support {
namespace {

// A document of a WebDAV connection whose server cannot be reached: the
// write lands in the connection's cache (the queue uploads it later), and
// the view state is keyed without the connection, which has its own store.
TEST_F(DocumentSaveTest, WebDavDocumentIsWrittenToTheCacheAndKeyedForItsOwnStore) {
  ensureApplication();
  const DavRemoteStorage dav({.name = "Dav", .username = "u", .url = "http://127.0.0.1:1/"});
  // The connection has to be known before the save, or it would end in SaveConnectionError.
  setConnections({dav});
  const ExternalStorage connection(dav);
  const AssetLocation location({.remote = connection.identifier(), .path = QStringLiteral("/a.qlet")});
  open(location);
  EXPECT_TRUE(saver->hasAutosave(nullptr));
  EXPECT_EQ(save(), location);
  EXPECT_EQ(saver->state().saved(), SaveState::saved);
  // The connection has its own documents directory, so the file is looked up there and not through
  // documents().
  const QString cached = fs->getQuilletDocumentsDirectory(connection) + QStringLiteral("/a.qlet");
  EXPECT_EQ(storedName(cached), QStringLiteral("Notes"));
  ASSERT_EQ(session.calls.size(), 1u);
  EXPECT_EQ(session.calls[0].first, documentStatePathKey(location, true));
  // Shows that the flag really changes the key; if both keys were equal, the check above would
  // prove nothing.
  EXPECT_NE(session.calls[0].first, documentStatePathKey(location, false));
}

}  // namespace
}  // namespace quillet::test_support
