// Which document the editor opens for a route, over a real data directory.

#include <application/cubits/saving/document_save_cubit.h>
#include <application/models/document_defaults.h>
#include <application/services/import/tests/import_test_support.h>
#include <application/services/tests/storage_fixture.h>
#include <application/views/editor/editor_document_loader.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/archive/zip_directory.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/api/atomic_write.h>
#include <tov_file_system/tests/dav_server.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillet::test_support {
namespace {

// A ready answer in the form the confirmation hook has to return. Nothing in it waits, so the
// loader goes on with the answer at once.
QCoro::Task<bool> answerWith(bool answer) { co_return answer; }

// The tests write files below the data directory or beside it, run the loader to its end with
// load(), and look at which alternative of EditorLoadResult came back: EditorOpening,
// EditorLoadFailure or EditorLoadCancelled. std::get_if gives null for any other alternative, so
// the ASSERT on its pointer has to stand before the first use. The pointer leads into the result,
// which therefore has to stay in a named variable.
class EditorLoaderTest : public StorageTest {
 protected:
  // The root that local paths are resolved against: local("plans/Week.qlet") is the file at
  // documents() + "/plans/Week.qlet".
  QString documents() const { return data + QStringLiteral("/Documents"); }

  // Builds the bytes through the save cubit's own function, so the loader reads the kind of file
  // that a save writes. Without a version the document keeps the one createDocument() gave it;
  // with one, such as 14, that field of the metadata is replaced and the rest stays.
  static QByteArray documentBytes(const QString& name, std::optional<int> version = std::nullopt) {
    NoteData document = DocumentDefaults::createDocument(name);
    // setMetadata() returns the changed document, so without the assignment the version would be
    // lost.
    if (version) document = document.setMetadata(document.getMetadata()->withFileVersion(*version));
    return DocumentSaveCubit::toFileWithContentHash(document, false).bytes;
  }

  // Runs the coroutine to its end, so the result is complete on return. The hooks are empty unless
  // given: a test that expects a question has to bring its own.
  EditorLoadResult load(ProjectPageOptions options, EditorLoaderHooks hooks = {}) {
    return run(loadEditorDocument(std::move(options), *fs, std::move(hooks)));
  }

  // The flag is set on the options and on the location as well, so that both say the path does not
  // start at the documents folder.
  static ProjectPageOptions absolute(const QString& path) {
    return {.absolute = true, .location = AssetLocation({.path = path, .absolute = true})};
  }
  static ProjectPageOptions local(const QString& path) { return {.location = AssetLocation::local(path)}; }
};

TEST_F(EditorLoaderTest, StoredDocumentOpensAtItsLocation) {
  writeBytes(documents() + QStringLiteral("/plans/Week.qlet"), documentBytes(QStringLiteral("Week")));

  const auto result = load(local(QStringLiteral("plans/Week.qlet")));

  const auto* opening = std::get_if<EditorOpening>(&result);
  ASSERT_TRUE(opening);
  EXPECT_TRUE(opening->loaded);
  EXPECT_EQ(opening->location.path(), QStringLiteral("plans/Week.qlet"));
  EXPECT_EQ(opening->data.getMetadata()->name(), QStringLiteral("Week"));
  // Opening is no edit, so nothing is marked unsaved. The automatic thumbnail is off here too,
  // unlike for the new document in a folder further down.
  EXPECT_FALSE(opening->markUnsaved);
  EXPECT_FALSE(opening->automaticThumbnail);
  EXPECT_TRUE(opening->content.has_value());
}

// The picture alone is 4096 bytes past kReadWhereItLiesFrom and is stored without compression, so
// the file around it is past that size too and its content stays on disk. The same bytes serve the
// whole test: written to both places, compared with the saved archive entry by entry, and cut
// short at the end.
TEST_F(EditorLoaderTest, ALargeDocumentIsReadWhereItLiesAndADamagedOneIsStillAnError) {
  // A stored picture makes it large without making it slow to write.
  const NoteData big = DocumentDefaults::createDocument(QStringLiteral("Big"))
                           .setAsset(QStringLiteral("QLET/images/big.png"),
                                     QByteArray(qsizetype(NoteFile::kReadWhereItLiesFrom) + 4096, 'p'));
  const QByteArray bytes = DocumentSaveCubit::toFileWithContentHash(big, false).bytes;
  const QString outside = dir.filePath(QStringLiteral("outside/Big.qlet"));
  writeBytes(documents() + QStringLiteral("/Big.qlet"), bytes);
  writeBytes(outside, bytes);
  // One copy below the documents folder and one outside it, because a large file has to stay on
  // disk whichever way it is reached.
  for (const auto& options : {local(QStringLiteral("Big.qlet")), absolute(outside)}) {
    SCOPED_TRACE(options.location.path().toStdString());
    const auto result = load(options);
    const auto* opening = std::get_if<EditorOpening>(&result);
    ASSERT_TRUE(opening);
    ASSERT_TRUE(opening->content.has_value());
    // Two sources are looked at, the content handed to the editor and the archive behind the
    // document. If either held the bytes in memory, the large file would have been read whole
    // after all.
    EXPECT_FALSE(opening->content->source()->inMemory());
    EXPECT_FALSE(opening->data.archive()->source()->inMemory());
    EXPECT_EQ(opening->data.getMetadata()->name(), QStringLiteral("Big"));
    // The full length shows that an asset still comes back whole when the document was left on
    // disk.
    EXPECT_EQ(opening->data.getAsset(QStringLiteral("QLET/images/big.png"))->size(),
              qsizetype(NoteFile::kReadWhereItLiesFrom) + 4096);
  }
  {
    SCOPED_TRACE("a page changed and saved over the file it was read from");
    const auto result = load(absolute(outside));
    const auto* opening = std::get_if<EditorOpening>(&result);
    ASSERT_TRUE(opening);
    const QString stem = opening->data.getPages(true).front();
    const NoteData edited = opening->data.setRawPage(R"({"layers":[]})", stem).first;
    // The edited document still takes its unchanged entries from this very file while it is
    // exported, so the new archive cannot be written straight over it. The atomic write puts the
    // new file in place once it is complete.
    writeFileAtomically(outside, [&](QIODevice& out) { edited.exportTo(out); });
    // Every entry the change did not write (the page and the metadata it
    // touches), its local header and its stored data, is what it was.
    const QByteArray saved = readBytes(outside);
    // The directory of the archive as first written beside that of the saved one. Both have to be
    // readable before their entries can be matched.
    const auto before = readZipDirectory(bytes), after = readZipDirectory(saved);
    ASSERT_TRUE(before && after);
    // Cuts an entry out as it lies in the archive: the local header that ends at dataOffset, and
    // the packed data after it. With a header of 60 bytes and data at 1060, the piece starts at
    // 1000. Comparing the packed form is stricter than comparing the unpacked content, which would
    // also match after packing it anew.
    const auto stored = [](const QByteArray& archive, const ZipDirectoryEntry& e) {
      const qsizetype header = e.storedLocalHeader.size();
      return archive.mid(qsizetype(e.dataOffset) - header, header + qsizetype(e.compressedSize));
    };
    std::size_t kept = 0;
    for (const ZipDirectoryEntry& old : *before) {
      // What the edit wrote is listed in added() and may differ, so it is left out of the
      // comparison.
      if (edited.state().added().contains(QString::fromUtf8(old.name))) continue;
      // Matched by name, since the place of an entry in the archive may change with a save.
      const auto now = std::find_if(after->begin(), after->end(), [&](const auto& e) { return e.name == old.name; });
      ASSERT_NE(now, after->end()) << old.name.toStdString();
      EXPECT_TRUE(stored(bytes, old) == stored(saved, *now)) << old.name.toStdString();
      ++kept;
    }
    // The picture among them, larger than the pieces the system copies in.
    EXPECT_FALSE(edited.state().added().contains(QStringLiteral("QLET/images/big.png")));
    // At most two entries may have been written anew, the page and the metadata: of 10 entries at
    // least 8 have to be kept. Without this count, a save that wrote everything anew would skip
    // each entry in the loop and still pass.
    EXPECT_GE(kept + 2, before->size());
    // Read back from the saved bytes, so that the file is checked and not the document in memory.
    EXPECT_EQ(NoteData::fromArchiveBytes(saved).getRawPage(stem), QByteArray(R"({"layers":[]})"));
  }
  // Cut short, it fails to open as a small damaged file does.
  writeBytes(outside, bytes.left(bytes.size() - 100));
  // A zip archive has its directory at the end, so the missing 100 bytes take away the part that
  // reading starts from.
  EXPECT_TRUE(std::holds_alternative<EditorLoadFailure>(load(absolute(outside))));
}

// Nothing exists at "inbox", so it becomes the directory of a new document whose own path stays
// empty until it is saved. A missing path that ends in .qlet is a failure instead, as the test of
// files that cannot be opened shows.
TEST_F(EditorLoaderTest, PathNamingNoFileIsTheFolderOfANewDocument) {
  const auto result = load(local(QStringLiteral("inbox")));

  const auto* opening = std::get_if<EditorOpening>(&result);
  ASSERT_TRUE(opening);
  EXPECT_FALSE(opening->loaded);
  EXPECT_TRUE(opening->location.path().isEmpty());
  EXPECT_EQ(opening->directory, QStringLiteral("inbox"));
  EXPECT_TRUE(opening->automaticThumbnail);
  // A new document has to bring a page along, or the editor would have nothing to show.
  EXPECT_FALSE(opening->data.getPages().isEmpty());
}

// The blocks share one folder outside the documents, while each has its own scope, so that a
// result and the pointer into it cannot carry over into the next.
TEST_F(EditorLoaderTest, AbsoluteFiles) {
  const QString folder = dir.filePath(QStringLiteral("outside"));
  writeBytes(folder + QStringLiteral("/Mine.qlet"), documentBytes(QStringLiteral("Mine")));
  // The first four bytes are the signature of a zip entry, so the file begins like an archive but
  // has no directory to read.
  writeBytes(folder + QStringLiteral("/Broken.qlet"), "PK\x03\x04 not a document");

  {
    SCOPED_TRACE("a readable document keeps its path and is saved as it is");
    const auto result = load(absolute(folder + QStringLiteral("/Mine.qlet")));
    const auto* opening = std::get_if<EditorOpening>(&result);
    ASSERT_TRUE(opening);
    EXPECT_TRUE(opening->loaded);
    EXPECT_TRUE(opening->location.absolute());
    EXPECT_EQ(opening->location.path(), folder + QStringLiteral("/Mine.qlet"));
    EXPECT_FALSE(opening->absoluteRead);
  }
  {
    SCOPED_TRACE("a missing file is a new document to be created there");
    const auto result = load(absolute(folder + QStringLiteral("/New.qlet")));
    const auto* opening = std::get_if<EditorOpening>(&result);
    ASSERT_TRUE(opening);
    // Not loaded, yet with a full location: the reverse of the folder case above, where the path
    // is empty and the directory is filled.
    EXPECT_FALSE(opening->loaded);
    // The name is that of the file without its ending, so New.qlet gives New.
    EXPECT_EQ(opening->data.getMetadata()->name(), QStringLiteral("New"));
    // Saved under the name and in the folder given, and the user hears why it is new.
    EXPECT_EQ(opening->location, AssetLocation({.path = folder + QStringLiteral("/New.qlet"), .absolute = true}));
    ASSERT_TRUE(opening->notice);
    EXPECT_TRUE(opening->notice->contains(folder + QStringLiteral("/New.qlet\" was not found")))
        << opening->notice->toStdString();
  }
  {
    SCOPED_TRACE("a path that exists but cannot be read is an error, never a new document over it");
    // The folder exists but holds no bytes to read as a file. Taken for a missing file, it would
    // get a new document in its place.
    const auto result = load(absolute(folder));
    const auto* failure = std::get_if<EditorLoadFailure>(&result);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->message.contains(folder));
  }
  {
    SCOPED_TRACE("bytes that are no document fail naming the file");
    const auto result = load(absolute(folder + QStringLiteral("/Broken.qlet")),
                             {.importFailedMessage = QStringLiteral("could not import")});
    const auto* failure = std::get_if<EditorLoadFailure>(&result);
    ASSERT_TRUE(failure);
    // The message begins with the file's path, even though the hooks bring a text of their own for
    // a failed import.
    EXPECT_TRUE(failure->message.startsWith(QStringLiteral("Could not open \"%1/Broken.qlet\": ").arg(folder)))
        << failure->message.toStdString();
    // A failed open has to leave the bytes alone, as they may be all that is left of the user's
    // work.
    EXPECT_EQ(readBytes(folder + QStringLiteral("/Broken.qlet")), QByteArray("PK\x03\x04 not a document"));
  }
}

TEST_F(EditorLoaderTest, AFileThatCannotBeOpenedIsNamedWithItsReason) {
  const QString folder = dir.filePath(QStringLiteral("outside"));
  writeBytes(documents() + QStringLiteral("/notes/Empty.qlet"), QByteArray());
  writeBytes(documents() + QStringLiteral("/notes/Text.qlet"), "hello, world\n");
  // An archive without the document's description.
  writeBytes(
      documents() + QStringLiteral("/notes/Bare.qlet"),
      DocumentSaveCubit::toFileWithContentHash(
          DocumentDefaults::createDocument(QStringLiteral("x")).removeAsset(QStringLiteral("META-INF/quillet.json")),
          false)
          .bytes);
  writeBytes(folder + QStringLiteral("/Empty.qlet"), QByteArray());
  QDir().mkpath(folder);
  // A link whose target does not exist. Qt's existence check follows links and says no for it, so
  // the loader has to tell it from a missing file in another way.
  ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone.qlet"), folder + QStringLiteral("/Link.qlet")));
  struct Case {
    ProjectPageOptions options;
    // How the message has to name the file. A local path is told without its leading slash, so
    // "/notes/Gone.qlet" becomes "notes/Gone.qlet"; an absolute one is told whole.
    QString file;
    // A part of the reason is enough, so the words around it may change.
    QString reason;
  };
  const Case cases[] = {
      {local(QStringLiteral("notes/Empty.qlet")), QStringLiteral("notes/Empty.qlet"), QStringLiteral("empty")},
      {local(QStringLiteral("notes/Text.qlet")), QStringLiteral("notes/Text.qlet"), QStringLiteral("neither")},
      {local(QStringLiteral("notes/Bare.qlet")), QStringLiteral("notes/Bare.qlet"), QStringLiteral("META-INF")},
      // Deleted or moved away: no folder of its name for a new note.
      {local(QStringLiteral("/notes/Gone.qlet")), QStringLiteral("notes/Gone.qlet"), QStringLiteral("no such file")},
      {absolute(folder + QStringLiteral("/Empty.qlet")), folder + QStringLiteral("/Empty.qlet"),
       QStringLiteral("empty")},
      // A link that leads nowhere is no missing file: a new document there would replace the link.
      {absolute(folder + QStringLiteral("/Link.qlet")), folder + QStringLiteral("/Link.qlet"),
       QStringLiteral("is a link to \"%1/gone.qlet\", which does not exist").arg(folder)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const auto result = load(c.options);
    const auto* failure = std::get_if<EditorLoadFailure>(&result);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->message.startsWith(QStringLiteral("Could not open \"%1\": ").arg(c.file)))
        << failure->message.toStdString();
    EXPECT_TRUE(failure->message.contains(c.reason)) << failure->message.toStdString();
  }
  // The failures may leave nothing behind: no new file at the missing path, the link still a link,
  // and nothing created at its target by writing through it.
  EXPECT_FALSE(QFileInfo::exists(documents() + QStringLiteral("/notes/Gone.qlet")));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Link.qlet")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/gone.qlet")));
}

TEST_F(EditorLoaderTest, AMistypedDocumentPasswordIsAskedAgainSayingWhyAndTheRightOneOpens) {
  writeBytes(documents() + QStringLiteral("/Secret.qlet"),
             DocumentDefaults::createDocument(QStringLiteral("Secret")).changePassword(QStringLiteral("pw")).exportAsBytes());
  auto dialogs = std::make_shared<ScriptedImportDialogs>();
  // The answers in the order they are given, one for each question.
  dialogs->passwords = {QStringLiteral("wrong"), QStringLiteral("pw")};
  const auto opened = load(local(QStringLiteral("Secret.qlet")), {.dialogs = dialogs});
  const auto* opening = std::get_if<EditorOpening>(&opened);
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->data.getMetadata()->name(), QStringLiteral("Secret"));
  // What each question was told about the answer before it: nothing the first time, the refusal
  // the second.
  EXPECT_EQ(dialogs->refusals,
            (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("The password is wrong")}));

  // Giving up after a wrong one is no error: the editor goes back.
  dialogs->passwords = {QStringLiteral("wrong"), std::nullopt};
  // An empty answer in the script is a user who gives no password.
  EXPECT_TRUE(std::holds_alternative<EditorLoadCancelled>(
      load(local(QStringLiteral("Secret.qlet")), {.dialogs = dialogs})));
  // A wrong password is told in the next question, so an error dialog on top would tell it twice.
  EXPECT_TRUE(dialogs->errors.isEmpty());
}

// The order of the steps matters. This device stores its own version first, then the server's file
// is changed without the device knowing. A load with the server running has to bring the change,
// and a load after the server has stopped has to show the same version, so the first of them must
// also have renewed the copy on the device.
TEST_F(EditorLoaderTest, ARemoteNoteOpensAsTheServerHoldsItAndWithoutTheServerFromTheCacheSayingSo) {
  DavServer server(DavServerKind::rclone);
  ASSERT_TRUE(server.ok()) << server.error().toStdString();
  // The name is what the location's remote refers to below. The two have to match for the loader
  // to find the connection.
  const DavRemoteStorage dav({.name = "Dav",
                              .paths = Map<QString>({{"documents", "Documents"}}),
                              .username = "u",
                              .url = server.url(),
                              .pinnedPaths = Map<List<QString>>({{"documents", List<QString>({"/"})}})});
  run(passwords->write(dav, "p"));
  setConnections({dav});
  auto notes = fs->buildDocumentSystem(dav);
  run(notes->initialize());
  // This device's own version; neither of the loads below may show it again.
  run(notes->updateFile(QStringLiteral("/Week.qlet"), NoteFile(documentBytes(QStringLiteral("Seen here"))),
                        {.forceSync = true}));
  // Another device saves its version, an hour later.
  const QString served = server.root() + QStringLiteral("/Documents/Week.qlet");
  writeBytes(served, documentBytes(QStringLiteral("Changed on the server")));
  QFile touched(served);
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  // Two writes shortly after each other could carry the same time. Set an hour ahead, the server's
  // file is clearly the newer one.
  touched.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
  touched.close();

  const ProjectPageOptions week{.location = AssetLocation({.remote = QStringLiteral("Dav"), .path = "/Week.qlet"})};
  const auto fresh = load(week);
  const auto* opening = std::get_if<EditorOpening>(&fresh);
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->data.getMetadata()->name(), QStringLiteral("Changed on the server"));
  // With the server answering there is nothing to explain. The notice is for a user who is shown
  // the copy on the device.
  EXPECT_FALSE(opening->notice);

  server.stop();
  const auto offline = load(week);
  opening = std::get_if<EditorOpening>(&offline);
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->data.getMetadata()->name(), QStringLiteral("Changed on the server"));
  ASSERT_TRUE(opening->notice);
  EXPECT_TRUE(opening->notice->contains(QStringLiteral("opened from the copy on this device")))
      << opening->notice->toStdString();
}

// No connection of this name is set up, so the load has to fail and not look for a local a.qlet in
// its place.
TEST_F(EditorLoaderTest, UnknownConnectionFailsNamingIt) {
  const auto result = load({.location = AssetLocation({.remote = QStringLiteral("work"), .path = "a.qlet"})});

  const auto* failure = std::get_if<EditorLoadFailure>(&result);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->message.contains(QStringLiteral("Storage connection \"work\" is unavailable")));
}

TEST_F(EditorLoaderTest, UnsupportedFileVersionAsksFirst) {
  writeBytes(documents() + QStringLiteral("/Old.qlet"), documentBytes(QStringLiteral("Old"), 14));
  // Shared by both loads, so the comparison at the end shows that each asked once and that the
  // first answer was not remembered.
  std::vector<int> asked;
  // Makes new hooks for each load, since load() moves them on. The list is captured by reference
  // to collect from both; the answer is copied, because the parameter is gone by the time the hook
  // runs.
  auto hooks = [&](bool answer) {
    EditorLoaderHooks h;
    h.confirmFileVersion = [&asked, answer](int version) {
      asked.push_back(version);
      return answerWith(answer);
    };
    return h;
  };

  // Declining is the user's own choice, so the result is a cancelled load and no failure with a
  // message to show.
  EXPECT_TRUE(std::holds_alternative<EditorLoadCancelled>(load(local(QStringLiteral("Old.qlet")), hooks(false))));
  EXPECT_TRUE(std::holds_alternative<EditorOpening>(load(local(QStringLiteral("Old.qlet")), hooks(true))));
  EXPECT_EQ(asked, (std::vector<int>{14, 14}));
}

// The location still names a real file, so the two contents compete and the document's name tells
// which one was used.
TEST_F(EditorLoaderTest, HandedOverDataWinsOverTheStoredFile) {
  writeBytes(documents() + QStringLiteral("/a.qlet"), documentBytes(QStringLiteral("Stored")));
  ProjectPageOptions options = local(QStringLiteral("a.qlet"));
  options.data = documentBytes(QStringLiteral("Handed"));

  const auto result = load(options);

  const auto* opening = std::get_if<EditorOpening>(&result);
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->data.getMetadata()->name(), QStringLiteral("Handed"));
}

TEST_F(EditorLoaderTest, AnEmbeddedEditorWithoutContentOpensTheDefaultsAtItsFileName) {
  // The file at that path is not read: the host hands over what to show.
  writeBytes(documents() + QStringLiteral("/Shared/Board.qlet"), documentBytes(QStringLiteral("Stored")));
  ProjectPageOptions options;
  // An embedding arrives as text, so "false" has to be understood as a value before editable() can
  // answer.
  options.embedding = QMap<QString, QString>{{QStringLiteral("fileName"), QStringLiteral("Shared/Board.qlet")},
                                             {QStringLiteral("editable"), QStringLiteral("false")}};

  const auto result = load(options);

  const auto* opening = std::get_if<EditorOpening>(&result);
  ASSERT_TRUE(opening);
  EXPECT_FALSE(opening->loaded);
  EXPECT_EQ(opening->location.path(), QStringLiteral("Shared/Board.qlet"));
  // What the defaults are called does not matter here; a different name is enough to show that the
  // stored file was not read.
  EXPECT_NE(opening->data.getMetadata()->name(), QStringLiteral("Stored"));
  EXPECT_FALSE(opening->automaticThumbnail);
  ASSERT_TRUE(opening->embedding);
  EXPECT_FALSE(opening->embedding->editable());

  // Handed-over bytes are the embedded document.
  options.data = documentBytes(QStringLiteral("Handed"));
  const auto handed = load(options);
  const auto* shown = std::get_if<EditorOpening>(&handed);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->data.getMetadata()->name(), QStringLiteral("Handed"));
  EXPECT_FALSE(shown->automaticThumbnail);
}

}  // namespace
}  // namespace quillet::test_support
