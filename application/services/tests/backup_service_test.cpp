// Backups as real ZIP files in real folders (and on a real WebDAV server),
// read back with zipinfo; the schedule runs on the manual clock.

#include <application/models/document_defaults.h>
#include <application/services/backup_service.h>
#include <application/services/content_reencryption.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/tests/dav_server.h>

#include <quillet_api/models/background/background.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "storage_fixture.h"

namespace quillet {
namespace {

using test_support::await;

// zipinfo's listing of the archive: names only, or the long form.
QStringList zipinfo(const QByteArray& archive, bool names = true) {
  // zipinfo reads from a path, so the bytes go into a temporary folder that is deleted on return.
  QTemporaryDir dir;
  test_support::writeBytes(dir.filePath("a.zip"), archive);
  QProcess tool;
  // With -1 the tool prints bare names, one per line. The long form adds header and total lines,
  // so callers must pick out the entry lines themselves.
  tool.start("zipinfo", names ? QStringList{"-1", dir.filePath("a.zip")} : QStringList{dir.filePath("a.zip")});
  tool.waitForFinished(30000);
  return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The names carry the time of the backup, so sorting by name puts the oldest archive first and the
// newest last. A folder that does not exist gives an empty list, which the tests read as "no
// backup yet".
QStringList zipsIn(const QString& folder) { return QDir(folder).entryList({"*.zip"}, QDir::Files, QDir::Name); }

// Runs a BackupService against a store with two notes and a local connection. A scheduled test
// saves its settings with schedule, creates the service with startService, and calls settle after
// each step in time, because backups finish asynchronously. Advancing the scheduler moves the
// timers and the wall clock together.
class BackupServiceTest : public test_support::StorageTest {
 protected:
  void SetUp() override {
    vault = LocalStorage({.name = "Vault", .paths = Map<QString>({{"", dir.filePath("vault")}})});
    auto documents = fs->buildDocumentSystem();
    await(documents->initialize());
    // The same note is stored at the root and in a subfolder, so an archive has to hold a plain
    // entry as well as a folder entry.
    const NoteFile note(DocumentDefaults::createDocument("n").exportAsBytes());
    await(documents->updateFile("/top.qlet", note));
    await(documents->updateFile("/notes/inner.qlet", note));
  }
  void TearDown() override {
    // Disposed while the fixture's scheduler and stores still exist. Tests that never start a
    // service leave the pointer null.
    if (service) service->dispose();
  }

  // Creates p0.qlet, p1.qlet and so on as packs, and t0.qlet onwards as templates. A count of 0
  // still initializes that store.
  void addPacksAndTemplates(int packs, int templates) {
    auto packStore = fs->buildPackSystem();
    await(packStore->initialize());
    for (int i = 0; i < packs; ++i)
      await(packStore->createFile(QString("p%1.qlet").arg(i), DocumentDefaults::createPack()));
    auto templateStore = fs->buildTemplateSystem();
    await(templateStore->initialize());
    for (int i = 0; i < templates; ++i)
      await(templateStore->createFile(QString("t%1.qlet").arg(i), DocumentDefaults::createTemplate()));
  }

  // Follows the scheduler: after an advance of 60 minutes, 14:07:09 has become 15:07:09. Archives
  // of successive runs therefore get different names.
  QDateTime wallClock() const { return start.addMSecs(scheduler.now().count()); }
  void startService() {
    service = std::make_unique<BackupService>(*fs, scheduler, [this] { return wallClock(); });
  }
  // Makes target the one connection and selects it for automatic backups. Without a last backup
  // the first one is due at once; with one, it is due when the interval has passed since then.
  void schedule(std::int64_t minutes, std::optional<QDateTime> last, ExternalStorage target) {
    given([&](const QuilletSettings& s) {
      return s.withConnections(List<ExternalStorage>({target}))
          .withBackupRemote(target.identifier())
          .withBackupIntervalMinutes(minutes)
          .withLastBackup(last)
          .withAutomaticBackup(true);
    });
  }
  // Lets saves and writes that timers started finish.
  void settle() {
    // Timers and events take turns because a timer can start work that finishes in the event loop,
    // and that work can set a timer again. The rounds do not advance the manual clock, so later
    // backups stay pending.
    for (int i = 0; i < 50; ++i) {
      scheduler.runDue();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
  }
  int failures() const {
    int count = 0;
    // Compares the whole message, so a changed wording in the service would make this count 0.
    for (const auto& line : log.lines) count += line.message == "Failed to create scheduled backup";
    return count;
  }
  QString vaultBackups() const { return dir.filePath("vault/Backups"); }

  QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
  std::optional<LocalStorage> vault;
  std::unique_ptr<BackupService> service;
};

TEST_F(BackupServiceTest, ArchiveLayoutFollowsTheSelectedCategories) {
  addPacksAndTemplates(1, 1);
  struct Case {
    const char* name;
    DataArchiveOptions options;
    QStringList entries;
  };
  // Options not named here keep their default, which includes the category. Subfolders of
  // documents have an entry of their own, but the Packs folder appears only as part of a file's
  // path.
  const std::vector<Case> cases{
      {"documents only", {.packs = false, .templates = false}, {"notes/", "notes/inner.qlet", "top.qlet"}},
      {"documents and packs",
       {.templates = false},
       {"Documents/", "Documents/notes/", "Documents/notes/inner.qlet", "Documents/top.qlet", "Packs/p0.qlet"}},
      {"packs only", {.documents = false, .templates = false}, {"p0.qlet"}},
  };
  for (const Case& c : cases) {
    QStringList names = zipinfo(run(createQuilletDataArchive(*fs, c.options)));
    // The store lists a folder's entries in its own order; the folder entry comes first either way.
    if (c.options.documents) {
      // The expression has to match the whole name, so the first one finds "notes/" or
      // "Documents/notes/" but not the file inside.
      EXPECT_LT(names.indexOf(QRegularExpression("(.*/)?notes/")),
                names.indexOf(QRegularExpression(".*notes/inner\\.qlet")))
          << c.name;
    }
    // With the order of folder and file checked above, sorting makes the comparison independent of
    // the store's order.
    names.sort();
    EXPECT_EQ(names, c.entries) << c.name;
  }
  // Files compressed with 0644, folders stored with 0755.
  for (const QString& line : zipinfo(run(createQuilletDataArchive(*fs)), false)) {
    // The ending picks out folder entries; the header and total lines of the long form match
    // neither condition.
    if (line.endsWith("/")) {
      EXPECT_TRUE(line.startsWith("drwxr-xr-x") && line.contains(" stor ")) << line.toStdString();
    }
    if (line.endsWith(".qlet")) {
      // " def" is the start of zipinfo's name for deflate, whatever the compression level behind
      // it.
      EXPECT_TRUE(line.startsWith("-rw-r--r--") && line.contains(" def")) << line.toStdString();
    }
  }
  try {
    // An empty selection is refused with an exception instead of giving an empty archive, so
    // reaching the next line is a failure.
    run(createQuilletDataArchive(*fs, {.documents = false, .packs = false, .templates = false}));
    ADD_FAILURE() << "an archive of nothing";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "At least one data category must be selected");
  }
}

TEST_F(BackupServiceTest, ProgressCountsDocumentsPacksAndTemplates) {
  addPacksAndTemplates(2, 1);
  std::vector<double> reported;
  run(createQuilletDataArchive(*fs, {.onProgress = [&](double f) { reported.push_back(f); }}));
  // Two documents, two packs and one template make 5 steps. The notes folder is not counted, and
  // the reports include both the 0 at the start and the 1 at the end.
  EXPECT_EQ(reported, (std::vector<double>{0, 1 / 5.0, 2 / 5.0, 3 / 5.0, 4 / 5.0, 1}));
}

TEST_F(BackupServiceTest, DueBackupRunsAtOnceAndTheNextOneAfterTheInterval) {
  schedule(60, std::nullopt, *vault);
  startService();
  settle();
  EXPECT_EQ(zipsIn(vaultBackups()), QStringList{"Quillet-2026-03-05_14-07-09.zip"});
  // The settings keep the time in UTC, although the archive's name uses the wall clock as given.
  EXPECT_EQ(cubit->state().lastBackup(), start.toUTC());
  // One minute short of the interval, so the first archive must still be alone.
  scheduler.advance(std::chrono::minutes(59));
  settle();
  EXPECT_EQ(zipsIn(vaultBackups()).size(), 1);
  scheduler.advance(std::chrono::minutes(1));
  settle();
  scheduler.advance(std::chrono::minutes(60));
  settle();
  // Backups are only added: three runs, three archives.
  EXPECT_EQ(zipsIn(vaultBackups()).size(), 3);
  const QStringList names = zipinfo(test_support::readBytes(vaultBackups() + "/" + zipsIn(vaultBackups()).front()));
  EXPECT_TRUE(names.contains("Documents/top.qlet"));
}

TEST_F(BackupServiceTest, ChangingTheIntervalMovesTheTimer) {
  // The last backup lies 30 minutes before the start, so a 60-minute interval makes the next one
  // due at minute 30. The check at minute 29 comes just before that.
  schedule(60, start.addSecs(-30 * 60), *vault);
  startService();
  scheduler.advance(std::chrono::minutes(29));
  settle();
  EXPECT_TRUE(zipsIn(vaultBackups()).isEmpty());
  // With 120 minutes the backup is due at minute 120 - 30 = 90. The next two steps reach minute
  // 89, without an archive, and minute 90, with one.
  given([](const QuilletSettings& s) { return s.withBackupIntervalMinutes(120); });
  scheduler.advance(std::chrono::minutes(60));
  settle();
  EXPECT_TRUE(zipsIn(vaultBackups()).isEmpty()) << "90 minutes are left, not 30";
  scheduler.advance(std::chrono::minutes(1));
  settle();
  EXPECT_EQ(zipsIn(vaultBackups()).size(), 1);
}

TEST_F(BackupServiceTest, FailedBackupIsRetriedAfterAnHourWhateverElseIsSaved) {
  // A file where the connection's folder should be: every write fails.
  test_support::writeBytes(dir.filePath("vault"), "not a folder");
  schedule(60, std::nullopt, *vault);
  startService();
  settle();
  ASSERT_EQ(failures(), 1);
  // A failed run must not count as a backup, or the next one would wait for the regular interval.
  EXPECT_FALSE(cubit->state().lastBackup().has_value());
  // Saving something else must not restart the failing backup nor drop its retry.
  given([](const QuilletSettings& s) { return s.withDefaultFileName("other"); });
  settle();
  EXPECT_EQ(failures(), 1);
  EXPECT_TRUE(service->isScheduled());
  // Clears the way for the connection's folder, so that the retry can succeed.
  QFile::remove(dir.filePath("vault"));
  // Stops one second before the retry. The delay counts from the failure, and saving the settings
  // in between has not moved it.
  scheduler.advance(BackupService::kRetryDelay - std::chrono::seconds(1));
  settle();
  EXPECT_TRUE(zipsIn(vaultBackups()).isEmpty());
  scheduler.advance(std::chrono::seconds(1));
  settle();
  EXPECT_EQ(zipsIn(vaultBackups()).size(), 1);
  // Still the one failure from the beginning: the retry ran once and succeeded.
  EXPECT_EQ(failures(), 1);
}

TEST_F(BackupServiceTest, BackupNowJoinsTheRunningOneAndNeedsAConnection) {
  // The last backup is at the start time, so nothing is due and the archive can only come from
  // backupNow.
  schedule(60, start, *vault);
  startService();
  // Both calls are made before either is awaited, so the second meets a backup still under way and
  // returns the same name.
  auto first = service->backupNow();
  auto second = service->backupNow();
  const QString a = run(std::move(first));
  const QString b = run(std::move(second));
  EXPECT_EQ(a, b);
  EXPECT_EQ(zipsIn(vaultBackups()).size(), 1);

  given([](const QuilletSettings& s) { return s.withConnections({}); });
  EXPECT_FALSE(service->isScheduled()) << "a deleted connection stops the schedule";
  try {
    run(service->backupNow());
    ADD_FAILURE() << "a backup without connection";
  } catch (const StorageStateError& error) {
    EXPECT_STREQ(error.what(), "No backup connection selected");
  }
}

TEST_F(BackupServiceTest, BackupFolderInsideTheDocumentsDoesNotBackUpItself) {
  // The connection's folder lies within the documents being archived.
  const LocalStorage inside({.name = "Inside", .paths = Map<QString>({{"", data + "/Documents/vault"}})});
  schedule(60, std::nullopt, inside);
  startService();
  settle();
  // The second run is the telling one, as the first archive already lies among the documents by
  // then.
  scheduler.advance(std::chrono::minutes(60));
  settle();
  const QStringList backups = zipsIn(data + "/Documents/vault/Backups");
  ASSERT_EQ(backups.size(), 2);
  const QStringList names = zipinfo(test_support::readBytes(data + "/Documents/vault/Backups/" + backups.last()));
  EXPECT_TRUE(names.contains("Documents/top.qlet"));
  for (const QString& name : names) EXPECT_FALSE(name.contains("Backups")) << name.toStdString();
}

TEST_F(BackupServiceTest, WebDavConnectionReceivesTheArchiveAtOnce) {
  test_support::ensureApplication();
  test_support::DavServer server(test_support::DavServerKind::rclone);
  ASSERT_TRUE(server.ok()) << server.error().toStdString();
  const DavRemoteStorage dav({.name = "Dav", .username = "u", .url = server.url()});
  // The password is kept apart from the connection's settings and has to be stored before the
  // service contacts the server.
  await(passwords->write(dav, "p"));
  schedule(60, start, dav);
  startService();
  const QString name = run(service->backupNow());
  // Read straight from the server's folder with no settling in between: the upload must be
  // complete when backupNow returns.
  const QByteArray uploaded = test_support::readBytes(server.root() + "/Backups/" + name);
  EXPECT_TRUE(zipinfo(uploaded).contains("Documents/top.qlet"));
}


// A changed document encryption password: what the old one opens moves to
// the new one; what it does not open, or what is not encrypted, stays byte
// for byte as it was.
TEST_F(BackupServiceTest, ReencryptionMovesWhatTheOldPasswordOpensAndLeavesTheRest) {
  auto documents = fs->buildDocumentSystem();
  const auto encrypted = [](const char* name, const char* password) {
    return NoteFile(DocumentDefaults::createDocument(name).changePassword(QString(password)).exportAsBytes());
  };
  // Two documents open with the old password and one has its own. The two notes from SetUp are not
  // encrypted at all.
  await(documents->updateFile("/a.qlet", encrypted("a", "old")));
  await(documents->updateFile("/notes/b.qlet", encrypted("b", "old")));
  await(documents->updateFile("/own.qlet", encrypted("own", "mine")));
  auto packStore = fs->buildPackSystem();
  await(packStore->initialize());
  // Goes to the underlying byte store, since the pack has already been exported with its password.
  await(packStore->fileSystem()->updateFile("p.qlet", DocumentDefaults::createPack().changePassword(QString("old")).exportAsBytes()));
  const QString root = fs->getQuilletDocumentsDirectory();
  // Both files are read before the run, so the later comparison covers their exact bytes.
  const QByteArray own = test_support::readBytes(root + "/own.qlet");
  const QByteArray plain = test_support::readBytes(root + "/top.qlet");

  std::vector<int> progress;
  const ReencryptionResult result = await(reencryptStoredContent(
      {documents->fileSystem(), {fs->buildTemplateSystem()->fileSystem(), packStore->fileSystem()}}, "old", "new",
      [&](int done) { progress.push_back(done); }));

  // a.qlet, notes/b.qlet and the pack make 3. Unencrypted notes count neither as reencrypted nor
  // as not opened.
  EXPECT_EQ(result.reencrypted, 3);
  EXPECT_EQ(result.notOpened, QStringList{"/own.qlet"});
  EXPECT_TRUE(result.failed.isEmpty()) << result.failed.join("; ").toStdString();
  for (const QString path : {"/a.qlet", "/notes/b.qlet"}) {
    const NoteFile file(test_support::readBytes(root + path));
    // The old password must stop working; a file that opened with both would not have been moved.
    EXPECT_FALSE(file.load(QString("old"))) << path.toStdString();
    const std::optional<NoteData> opened = file.load(QString("new"));
    ASSERT_TRUE(opened && opened->isValid()) << path.toStdString();
    EXPECT_EQ(opened->name(), QString(path == "/a.qlet" ? "a" : "b"));
  }
  const std::optional<QByteArray> pack = await(packStore->fileSystem()->getFile("p.qlet"));
  ASSERT_TRUE(pack);
  EXPECT_TRUE(NoteFile(*pack).load(QString("new")));
  EXPECT_EQ(test_support::readBytes(root + "/own.qlet"), own);
  EXPECT_EQ(test_support::readBytes(root + "/top.qlet"), plain);
  ASSERT_FALSE(progress.empty());
  // The last value equals the number of calls, as it does when the count starts at 1 and rises by
  // one each time.
  EXPECT_EQ(progress.back(), int(progress.size()));
}

}  // namespace
}  // namespace quillet
