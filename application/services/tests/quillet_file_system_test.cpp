// The application file system over real folders: which store each
// connection and kind gets, where it writes, and when a store is rebuilt.

#include <application/models/document_defaults.h>
#include <application/api/save/template_file_name.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/tool/tool.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/helpers/tests/damaged_entry.h>
#include <record_kit/core/errors.h>
#include <application/services/typed_file_systems.h>

#include "storage_fixture.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::readBytes;

// Builds stores through one QuilletFileSystem and compares them by pointer, by the keys they
// return and by the files that appear on disk. A test first puts its connections into the
// settings, then asks for the store of a connection and a kind, and initializes it before reading
// or writing. Asking again shows whether the store was kept or rebuilt. The later tests cover
// packs, templates, renaming, backups, document states and the naming rules on top of these
// stores. The helpers here make a local connection whose base folder sits in the same map as its
// kind folders, and packs with a chosen name.
LocalStorage localConnection(const QString& base, Map<QString> paths = {}) {
  return LocalStorage({.name = "Box", .paths = paths.inserted(QString(), base)});
}

// Only the metadata of the default pack is replaced, so the packs of these tests differ in name
// and not in content.
NoteData namedPack(const QString& name) {
  return DocumentDefaults::createPack().setMetadata(DocumentDefaults::createMetadata(name, NoteFileType::pack));
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class QuilletFileSystemTest : public test_support::StorageTest {};

TEST_F(QuilletFileSystemTest, DisabledKindListsNothingAndRefusesWrites) {
  // The templates entry switches that kind off. Packs has no entry, which is a different case and
  // is checked at the end.
  const ExternalStorage box = localConnection(dir.filePath("box"), Map<QString>({{"templates", ""}}));
  setConnections({box});
  auto templates = fs->buildTemplateSystem(box);
  await(templates->initialize());
  EXPECT_TRUE(await(templates->getKeys()).isEmpty());
  // The lambdas are coroutines that reach their captures through the closure, so the closure must
  // outlive the task. The loop's copy lives until the await in its body is over.
  for (auto write : std::vector<std::function<QCoro::Task<>()>>{
           [&]() -> QCoro::Task<> { co_await templates->createFile("a.qlet", DocumentDefaults::createPack()); },
           [&]() -> QCoro::Task<> { co_await templates->updateFile("a.qlet", DocumentDefaults::createPack()); },
           [&]() -> QCoro::Task<> { co_await templates->deleteFile("a.qlet"); }}) {
    // The refusal arrives through the awaited task as a StorageStateError, the same for creating,
    // updating and deleting.
    try {
      await(write());
      ADD_FAILURE() << "a write to a disabled store succeeded";
    } catch (const StorageStateError& error) {
      EXPECT_STREQ(error.what(), "This storage directory is disabled");
    }
  }
  // The first store is still held, so a new one cannot land on its address and look equal by
  // chance.
  EXPECT_NE(fs->buildTemplateSystem(box), templates) << "disabled stores are not cached";

  // An absent entry is a normal store in the connection's folder below the data directory.
  auto packs = fs->buildPackSystem(box);
  await(packs->initialize());
  // The returned key has a leading slash that the given name lacked; callers should go on with the
  // returned key.
  const QString key = await(packs->createFile("mine.qlet", namedPack("Mine")));
  EXPECT_EQ(key, "/mine.qlet");
  EXPECT_TRUE(QFileInfo::exists(data + "/Remotes/" + ExternalStorage(box).directoryName() + "/Packs/mine.qlet"));
}

// Stores are compared by pointer while the old ones are still held, so a different pointer means a
// rebuilt store. Two stores over one folder would each work with their own state, which is why
// needless rebuilding matters.
TEST_F(QuilletFileSystemTest, StoresAreRebuiltOnlyWhenWhatTheyStandOnChanges) {
  const LocalStorage box = localConnection(dir.filePath("box"));
  setConnections({box});
  auto documents = fs->buildDocumentSystem(ExternalStorage(box));
  auto local = fs->buildDocumentSystem();
  EXPECT_EQ(fs->buildDocumentSystem(ExternalStorage(box)), documents) << "one store per connection";

  // An unrelated setting, a new icon: the same stores, so no second queue over one cache.
  given([](const QuilletSettings& s) { return s.withDefaultFileName("x"); });
  // The icon is part of the connection record, so the record changes although nothing the store
  // works with does.
  setConnections({box.withIcon(QByteArray("png"))});
  EXPECT_EQ(fs->buildDocumentSystem(ExternalStorage(box.withIcon(QByteArray("png")))), documents);
  EXPECT_EQ(fs->buildDocumentSystem(), local);

  // A changed folder rebuilds the connection's stores; the documents path the default ones.
  const LocalStorage moved = box.withPaths(Map<QString>({{"", dir.filePath("elsewhere")}}));
  // The name is already "Box", so the base folder is the only difference from the record before.
  setConnections({moved.withName("Box")});
  EXPECT_NE(fs->buildDocumentSystem(ExternalStorage(moved)), documents);
  // The fixture's directory override keeps deciding what getQuilletDirectory returns, so the
  // rebuild follows the changed setting and not a changed result.
  given([&](const QuilletSettings& s) { return s.withDocumentPath(dir.filePath("docs")); });
  EXPECT_NE(fs->buildDocumentSystem(), local);
}

TEST_F(QuilletFileSystemTest, NewSyncTimeKeepsTheWebDavStores) {
  // The stores are built but not initialized here, so the address needs no server behind it.
  const DavRemoteStorage dav({.name = "Dav", .username = "u", .url = "http://127.0.0.1:1/"});
  setConnections({dav});
  auto documents = fs->buildDocumentSystem(ExternalStorage(dav));
  // A sync time changes with every successful sync. If it counted as a change of the connection,
  // each sync would replace the store it had just worked with.
  const DavRemoteStorage synced = dav.withLastSynced(QDateTime::currentDateTimeUtc());
  setConnections({synced});
  EXPECT_EQ(fs->buildDocumentSystem(ExternalStorage(synced)), documents);
  // Only the port differs, from 1 to 2; name and user stay, and that is enough for a new store.
  const DavRemoteStorage otherServer = synced.withUrl("http://127.0.0.1:2/");
  setConnections({otherServer});
  EXPECT_NE(fs->buildDocumentSystem(ExternalStorage(otherServer)), documents);
}

TEST_F(QuilletFileSystemTest, RenamedConnectionKeepsItsCachedFiles) {
  const DavRemoteStorage dav({.name = "Old", .username = "u", .url = "http://127.0.0.1:1/"});
  setConnections({dav});
  // The cache folder is derived from the connection record, so this path must be taken before the
  // rename.
  const QString before = data + "/Remotes/" + ExternalStorage(dav).directoryName() + "/Documents/a.qlet";
  test_support::writeBytes(before, "cached");
  const DavRemoteStorage renamed = dav.withName("New");
  setConnections({renamed});
  // The folder name of the renamed record is computed anew. The file is expected there as soon as
  // the settings have changed, with no store built in between.
  EXPECT_EQ(readBytes(data + "/Remotes/" + ExternalStorage(renamed).directoryName() + "/Documents/a.qlet"), "cached");
  // The old path must be empty: the folder is moved, not copied.
  EXPECT_FALSE(QFileInfo::exists(before));
}

TEST_F(QuilletFileSystemTest, CorePackComesFirstAndOnce) {
  auto packs = fs->buildPackSystem();
  await(packs->initialize());
  // Nothing is stored yet, so the single result is the built-in pack.
  auto only = await(fs->getCoreAndUserPacks());
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].first, "Core.qlet");
  EXPECT_EQ(getNamedToolPresets(only[0].second).size(), 30u) << "the built-in pack's items come through";
  EXPECT_FALSE(getNamedPalettes(only[0].second).empty());

  // Created before the core pack, so that plain listing order would put it first.
  await(packs->createFile("a.qlet", namedPack("A")));
  // A stored core pack without items of its own, listed after "a.qlet".
  await(packs->createFile("Core.qlet", namedPack("Stored core")));
  // Two packs, not three: the stored core pack and the built-in one are merged into one entry. It
  // keeps the stored name, "Stored core", and gains the 30 built-in tool presets.
  auto all = await(fs->getCoreAndUserPacks());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].first, "Core.qlet");
  EXPECT_EQ(all[0].second.getMetadata()->name(), "Stored core");
  EXPECT_EQ(getNamedToolPresets(all[0].second).size(), 30u);
  EXPECT_EQ(all[1].first, "a.qlet");
  auto palette = await(fs->findDefaultPalette());
  ASSERT_TRUE(palette.has_value());
  // The default palette comes from the core pack, even with a user pack present.
  EXPECT_EQ(palette->namespace_(), "Core.qlet");
  auto style = await(fs->findDefaultStyleSheet());
  ASSERT_TRUE(style.has_value());
  EXPECT_EQ(style->key(), "Default");
}

// The file name is taken from the given name, then from the metadata name, then from the fixed
// word "pack". A name of blanks counts as none, so "  " falls through to "Named".
TEST_F(QuilletFileSystemTest, CreatePackNamesAndCounts) {
  EXPECT_EQ(await(fs->createPack(namedPack("P"), std::nullopt, QString("Tools"))), "/Tools.qlet");
  // A taken name is not overwritten: the counter goes before the extension, giving "/Tools
  // (1).qlet".
  EXPECT_EQ(await(fs->createPack(namedPack("P"), std::nullopt, QString("Tools"))), "/Tools (1).qlet");
  EXPECT_EQ(await(fs->createPack(namedPack("Named"), std::nullopt, QString("  "))), "/Named.qlet");
  EXPECT_EQ(await(fs->createPack(namedPack(""), std::nullopt)), "/pack.qlet");

  // The namespace of the location picks the file, here without a leading slash. The new metadata
  // name leaves the file name alone, so the pack is still found as "Named.qlet".
  await(fs->updatePack(PackAssetLocation({.namespace_ = "Named.qlet", .key = "x"}), namedPack("Renamed"), std::nullopt));
  auto stored = await(fs->buildPackSystem()->getFile("Named.qlet"));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->getMetadata()->name(), "Renamed");
}

// An archive's entries in order, each with its content.
std::vector<std::pair<QString, QByteArray>> entriesOf(const QByteArray& bytes) {
  // Opened without a password, so this helper fits plain archives; the encrypted template below is
  // compared through NoteData instead.
  const auto archive = ZipArchive::open(bytes);
  std::vector<std::pair<QString, QByteArray>> entries;
  // The index ties the two together: read(i) gives the content of entries()[i].
  for (std::size_t i = 0; i < archive->entries().size(); ++i)
    entries.emplace_back(archive->entries()[i].name, archive->read(i));
  return entries;
}

TEST_F(QuilletFileSystemTest, TemplatesAreStreamedIntoTheirFileAndReadBackEqual) {
  auto templates = fs->buildTemplateSystem();
  await(templates->initialize());
  const QString folder = await(templates->getDirectory());
  NoteData made = namedPack("Lined");
  // addPage leaves its object as it was and returns the new data first in a pair, so the result
  // must be assigned back.
  for (const char* page : {"One", "Two", "Three"}) made = made.addPage(DocumentPage(), page).first;
  // Opened and changed: kept entries are copied, the changed one is new.
  const NoteData opened = NoteData::fromArchiveBytes(made.exportAsBytes())
                              .setMetadata(DocumentDefaults::createMetadata("Ruled", NoteFileType::template_));
  // No "/t.qlet" exists yet: updateFile creates a missing file as well as replacing one.
  await(templates->updateFile("/t.qlet", opened));
  // Entry by entry: the headers carry the second each was written in.
  EXPECT_EQ(entriesOf(readBytes(folder + "/t.qlet")), entriesOf(opened.exportAsBytes()));
  const auto read = await(templates->getFile("/t.qlet"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getMetadata()->name(), "Ruled");
  EXPECT_EQ(read->getPages(), (QStringList{"One", "Two", "Three"}));

  // Encrypted (with a fresh salt on every write, so compared by content):
  // only the password opens it, and it holds the same entries.
  const NoteData locked = opened.changePassword(QString("secret"));
  await(templates->updateFile("/locked.qlet", locked));
  const QByteArray stored = readBytes(folder + "/locked.qlet");
  EXPECT_TRUE(NoteFile(stored).isEncrypted());
  // Loading without the password gives an empty result and does not throw.
  EXPECT_FALSE(NoteFile(stored).load());
  const NoteData unlocked = NoteData::fromArchiveBytes(stored, QString("secret"));
  const NoteData whole = NoteData::fromArchiveBytes(locked.exportAsBytes(), QString("secret"));
  // Both sides must list the same paths, or the loop over one list could miss entries of the
  // other.
  ASSERT_EQ(unlocked.getAssets(""), whole.getAssets(""));
  for (const QString& path : whole.getAssets(""))
    EXPECT_EQ(unlocked.getAsset(path), whole.getAsset(path)) << path.toStdString();

  // An entry that cannot be read fails the save with the archive's error and
  // leaves the previous file as it was, with nothing beside it.
  const QByteArray before = readBytes(folder + "/t.qlet");
  // The listing gives names relative to "QLET/pages", so the folder is put back in front to get
  // the full entry name. Index 1 is the second page listed.
  const QByteArray page = (QStringLiteral("QLET/pages/") + made.getAssets("QLET/pages").at(1)).toUtf8();
  // Opening the damaged archive and setting a password both succeed; the damage comes to light
  // only while the save reads the entry.
  const NoteData damaged = NoteData::fromArchiveBytes(test_support::damageEntry(made.exportAsBytes(), page))
                               .changePassword(QString("secret"));
  EXPECT_THROW(await(templates->updateFile("/t.qlet", damaged)), ArchiveError);
  EXPECT_EQ(readBytes(folder + "/t.qlet"), before);
  // Hidden files are listed too, so a leftover temporary file would show up whatever its name.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"locked.qlet", "t.qlet"}));
}

// Blanks around a metadata name are trimmed. If nothing remains, the key decides:
// "/folder/sub/brushes.qlet" loses its folders and its extension and gives "brushes".
TEST(PackDisplayNameTest, MetadataNameElseLastKeySegment) {
  EXPECT_EQ(getPackDisplayName(namedPack("  Shapes "), "/x.qlet"), "Shapes");
  EXPECT_EQ(getPackDisplayName(namedPack(" "), "/folder/sub/brushes.qlet"), "brushes");
  EXPECT_EQ(getPackDisplayName(NoteData(), "plain"), "plain");
}

TEST_F(QuilletFileSystemTest, RenameKeepsExtensionFindsFreeNameAndMovesReferences) {
  auto documents = fs->buildDocumentSystem();
  await(documents->initialize());
  const NoteFile bytes(DocumentDefaults::createDocument("n").exportAsBytes());
  auto a = await(documents->createFile("/a.qlet", bytes));
  await(documents->createFile("/b.qlet", bytes));
  // The history entry has to be stored before the rename, since the test follows it to the new
  // path.
  finish(cubit->addRecentHistory(a.location()));

  // A document's own file must not count as a taken name, or renaming "a" to "a" would give "/a
  // (1).qlet". The task may save settings, so it goes through run, which keeps the manual clock
  // turning.
  auto same = run(renameDocumentAsset(documents, *fs, FileSystemEntity<NoteFile>(a), "a"));
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->location().path(), "/a.qlet");

  // The entity from before is still valid, because the first rename changed nothing. "b" is taken,
  // so the result is "/b (1).qlet".
  auto moved = run(renameDocumentAsset(documents, *fs, FileSystemEntity<NoteFile>(a), "b"));
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->location().path(), "/b (1).qlet");
  // The recent history points to the new path; without this step it would keep a path that no
  // longer exists.
  EXPECT_EQ(cubit->state().history().front().path(), "/b (1).qlet");
  EXPECT_TRUE(await(loadFileSystemNoteData(documents, *moved)).has_value());
}

TEST_F(QuilletFileSystemTest, LoadingAnUnreadableListedFileGivesNothing) {
  auto documents = fs->buildDocumentSystem();
  await(documents->initialize());
  // Creating the file does not check its content, so bytes that are no archive get into the store
  // and only loading finds out.
  auto broken = await(documents->createFile("/broken.qlet", NoteFile("PK not really")));
  EXPECT_FALSE(await(loadFileSystemNoteData(documents, FileSystemEntity<NoteFile>(broken))).has_value());
}

TEST_F(QuilletFileSystemTest, BackupStoreAlwaysUsesTheBaseBackupsFolder) {
  // The backups entry names another folder on purpose: this kind ignores its entry and uses
  // "Backups" below the base, so the file lands in "box/Backups/b.zip".
  const LocalStorage box = localConnection(dir.filePath("box"), Map<QString>({{"backups", dir.filePath("other")}}));
  setConnections({box});
  auto backups = fs->buildBackupSystem(ExternalStorage(box));
  await(backups->initialize());
  await(backups->updateFile("/b.zip", QByteArray("zip")));
  EXPECT_EQ(readBytes(dir.filePath("box/Backups/b.zip")), "zip");
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("other/b.zip")));
}

TEST_F(QuilletFileSystemTest, DocumentStatesOfAConnectionGetAFolderOfTheirOwnBesideItsDocuments) {
  // As the connection editor stores it: the base and the three kind folders.
  const LocalStorage box = localConnection(
      dir.filePath("box"), Map<QString>({{"documents", "Documents"}, {"templates", "Templates"}, {"packs", "Packs"}}));
  // Names its states folder itself, while the connection above has no entry for it and falls back
  // to "DocumentStates".
  const LocalStorage named(
      {.name = "Named", .paths = Map<QString>({{"", dir.filePath("named")}, {"documentstates", "States"}})});
  setConnections({box, named});
  for (const auto& [connection, folder] :
       std::vector<std::pair<LocalStorage, QString>>{{box, "box/DocumentStates"}, {named, "named/States"}}) {
    auto states = fs->buildDocumentStateSystem(ExternalStorage(connection));
    await(states->initialize());
    // The slash in the key makes a subfolder, so the state is the file "doc" in the folder "path",
    // with no extension added.
    await(states->updateFile("path/doc", PersistedDocumentState({.pageName = "1.A"})));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(folder + "/path/doc"))) << folder.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("box/path/doc"))) << "never in the connection's base";
}

TEST_F(QuilletFileSystemTest, DataDirectoryAndUnnamedNames) {
  EXPECT_EQ(fs->getQuilletDirectory(), data);
  // A second file system over the same settings but without a directory override, so the platform
  // folder and the stored path take effect.
  QuilletFileSystem platform(*cubit, {.platformDocuments = [] { return QStringLiteral("C:\\Users\\me"); }});
  // Backslashes become forward slashes, and the application's own subfolders are added to the
  // platform folder.
  EXPECT_EQ(platform.getQuilletDirectory(), "C:/Users/me/Tovari/Quillet");
  given([&](const QuilletSettings& s) { return s.withDocumentPath("/stored"); });
  // A stored path is used as it is, with no subfolders added.
  EXPECT_EQ(platform.getQuilletDirectory(), "/stored");
  // With false the stored path is passed over and the platform default is returned.
  EXPECT_EQ(platform.getQuilletDirectory(false), "C:/Users/me/Tovari/Quillet");
  EXPECT_EQ(fs->getQuilletDirectory(), data) << "the command line wins";

  given([](const QuilletSettings& s) { return s.withDefaultFileName("Note {date:}"); });
  // An empty date format makes the template invalid, as the last test shows. The name then falls
  // back to the dated default and the error does not reach the caller.
  EXPECT_EQ(fs->unnamedDocumentName(), FileSystemConfig::unnamedDate());
  given([](const QuilletSettings& s) { return s.withDefaultFileName(" Note "); });
  EXPECT_EQ(fs->unnamedDocumentName(), "Note");
}

TEST(TemplateFileNameTest, ExpandsPlaceholders) {
  // A fixed time with one-digit day, month and hour, so that padding shows: 2 March 2024, 9:05
  // becomes "2024-03-02" and "09-05".
  const QDateTime at(QDate(2024, 3, 2), QTime(9, 5));
  EXPECT_EQ(resolveTemplateFileName("Notes {date}", at), "Notes 2024-03-02");
  EXPECT_EQ(resolveTemplateFileName("{time}", at), "09-05");
  // Text after the colon replaces the default format, so "d MMM" gives "2 Mar" and "H.mm" gives
  // "9.05", both without padding.
  EXPECT_EQ(resolveTemplateFileName("{date:d MMM} {time:H.mm}", at), "2 Mar 9.05");
  EXPECT_EQ(resolveTemplateFileName("  {date}  ", at), "2024-03-02");
  // An empty format and a missing closing brace are errors; neither is left in the name as plain
  // text.
  EXPECT_THROW(resolveTemplateFileName("x {date:}", at), JsonFormatError);
  EXPECT_THROW(resolveTemplateFileName("x {time:HH", at), JsonFormatError);
}

}  // namespace
}  // namespace quillet
