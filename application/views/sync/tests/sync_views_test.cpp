// The sync views as the user meets them, over a real WebDAV server (rclone
// on loopback) and the real sync service: what a file's sync button does
// with a copy that holds an edit, and what the sync dialog says and offers
// while a note is in conflict.

#include <application/api/messages/user_messages.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/services/sync_service.h>
#include <application/services/tests/storage_fixture.h>
#include <application/services/typed_file_systems.h>
#include <application/views/sync/file_sync_status_button.h>
#include <application/views/sync/sync_button.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <tov_file_system/tests/dav_server.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

class RecordedMessages : public UserMessages {
 public:
  void show(UserMessage message) override { texts << message.text; }
  QStringList texts;
};

class SyncViewsTest : public StorageTest {
 protected:
  void SetUp() override {
    ensureGuiApplication();
    server = std::make_unique<DavServer>(DavServerKind::rclone);
    ASSERT_TRUE(server->ok()) << server->error().toStdString();
  }
  void TearDown() override {
    if (service) service->dispose();
  }

  // The connection "Dav", kept offline at these paths, and its sync.
  void start(QStringList pinned) {
    dav = DavRemoteStorage({.name = "Dav",
                            .paths = Map<QString>(
                                {{"documents", "Documents"}, {"templates", "Templates"}, {"packs", "Packs"}}),
                            .username = "u",
                            .url = server->url(),
                            .pinnedPaths = Map<List<QString>>(
                                {{"documents", List<QString>(std::vector<QString>(pinned.begin(), pinned.end()))}})});
    run(passwords->write(*dav, "p"));
    setConnections({*dav});
    notes = fs->buildDocumentSystem(*dav);
    run(notes->initialize());
    // Made before the sync starts, which would make its folder at the same time.
    states = fs->buildDocumentStateSystem(*dav);
    run(states->initialize());
    service = std::make_unique<SyncService>(*fs, scheduler, nullptr);
  }
  std::shared_ptr<RemoteSync> sync() const { return service->findSync(QStringLiteral("Dav")); }
  std::shared_ptr<RemoteFileSystem> remote() const {
    return std::dynamic_pointer_cast<RemoteFileSystem>(notes->fileSystem());
  }
  QString cached(const QString& path) const { return fs->getQuilletDocumentsDirectory(*dav) + path; }
  QString served(const QString& path) const { return server->root() + QStringLiteral("/Documents") + path; }
  void save(const QString& path, const QByteArray& bytes, bool now = false) {
    run(notes->updateFile(path, NoteFile(bytes), {.forceSync = now}));
  }
  // Another device's save, an hour ahead so that no time is taken for ours.
  void saveElsewhere(const QString& path, const QByteArray& bytes) {
    writeBytes(served(path), bytes);
    QFile file(served(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
  }
  bool inConflict(const QString& path) {
    return waitFor([&] {
      const auto& conflicts = sync()->state().conflicts;
      const auto found = conflicts.find(SyncFileSystemType::documents);
      return found != conflicts.end() &&
             std::any_of(found->second.begin(), found->second.end(),
                         [&](const SyncConflict& c) { return c.path() == path; });
    });
  }

  std::unique_ptr<DavServer> server;
  std::optional<DavRemoteStorage> dav;
  std::shared_ptr<QuilletFileSystem::DocumentSystem> notes;
  std::shared_ptr<QuilletFileSystem::DocumentStateSystem> states;
  std::unique_ptr<SyncService> service;
  RecordedMessages messages;
};

TEST_F(SyncViewsTest, AFilesSyncButtonNeverDropsTheOnlyCopyOfAnEdit) {
  start({"/conflict.qlet", "/unsent.qlet", "/clean.qlet", "/folder"});
  const AppLocalizations& l = AppLocalizations::english();
  save("/conflict.qlet", "v1", true);
  save("/clean.qlet", "clean", true);
  save("/folder/inner.qlet", "inner", true);
  // On the server before it goes out of reach below.
  ASSERT_TRUE(waitFor([&] { return readBytes(served("/clean.qlet")) == "clean"; }));
  // Changed on the server while open here, then saved here.
  saveElsewhere("/conflict.qlet", "theirs");
  save("/conflict.qlet", "mine, with a stroke");
  ASSERT_TRUE(inConflict("/conflict.qlet"));
  // And a stroke saved while the server is out of reach.
  remote()->setOnlineStatus(false);
  save("/unsent.qlet", "a stroke not sent yet");

  // A press is refused while a sync runs; the start-up sync ends first.
  ASSERT_TRUE(waitFor([&] { return service->isIdle(); }));
  struct Case {
    const char* path;
    QString told;
    QByteArray kept;
  };
  const std::vector<Case> cases{{"/conflict.qlet", l.unpinRefusedConflict("conflict.qlet"), "mine, with a stroke"},
                                {"/unsent.qlet", l.unpinRefusedPending("unsent.qlet"), "a stroke not sent yet"},
                                {"/folder/inner.qlet", l.keptWithFolder("inner.qlet", "/folder"), "inner"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    messages.texts.clear();
    FileSyncStatusButton button(AssetLocation({.remote = "Dav", .path = c.path}), false, service.get(), cubit.get(),
                                &messages);
    // Twice, as a user does who sees nothing happen.
    for (int press = 0; press < 2; ++press) {
      const qsizetype before = messages.texts.size();
      // Disabled while the list refreshes after a queue run.
      ASSERT_TRUE(waitFor([&] { return button.isEnabled(); }));
      button.click();
      ASSERT_TRUE(waitFor([&] { return messages.texts.size() > before; }));
    }
    EXPECT_EQ(messages.texts.value(0), c.told);
    EXPECT_EQ(readBytes(cached(QString::fromLatin1(c.path))), c.kept);
    EXPECT_TRUE(cubit->state().getRemote(QStringLiteral("Dav"))->as<DavRemoteStorage>()->isPathPinned(
        QString::fromLatin1(c.path), QStringLiteral("documents")));
  }
  // What the server holds as it is here is unpinned, and its copy goes.
  ASSERT_TRUE(waitFor([&] { return service->isIdle(); }));
  FileSyncStatusButton clean(AssetLocation({.remote = "Dav", .path = "/clean.qlet"}), false, service.get(), cubit.get(),
                             &messages);
  messages.texts.clear();
  ASSERT_TRUE(waitFor([&] { return clean.isEnabled(); }));
  clean.click();
  ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(cached("/clean.qlet")); }))
      << messages.texts.join(u'|').toStdString();
  EXPECT_TRUE(waitFor([&] {
    return !cubit->state().getRemote(QStringLiteral("Dav"))->as<DavRemoteStorage>()->isPathPinned(
        QStringLiteral("/clean.qlet"), QStringLiteral("documents"));
  }));
  EXPECT_EQ(readBytes(served("/clean.qlet")), "clean");
}

TEST_F(SyncViewsTest, TheDialogCountsAConflictAsNotSyncedAndKeepsBothUnderNamesThatSayWhose) {
  start({"/"});
  const AppLocalizations& l = AppLocalizations::english();
  save("/Week 3.qlet", "v1", true);
  // A stored view of a note: named by codes, not by anything the user made.
  run(states->updateFile(QStringLiteral("/content/0123456789abcdef"),
                         PersistedDocumentState(PersistedDocumentState::Fields{})));
  run(service->syncRemote(QStringLiteral("Dav")));
  const auto unsynced = [&] { return service->overviewStream().latest()->unsyncedFiles; };
  ASSERT_TRUE(waitFor([&] { return service->isIdle() && unsynced() == 0; })) << unsynced();
  // Changed on the server while open here, then saved here.
  saveElsewhere("/Week 3.qlet", "the server's version");
  save("/Week 3.qlet", "this device's version");
  ASSERT_TRUE(inConflict("/Week 3.qlet"));
  ASSERT_TRUE(waitFor([&] { return unsynced() == 1; })) << "a conflict is not synced";
  EXPECT_EQ(service->overviewStream().latest()->status, SyncStatus::conflict);

  QWidget window;
  auto* content = new SyncDialogContent(*service, QStringLiteral("Dav"), &messages, &window);
  window.show();
  EXPECT_TRUE(content->statusLabel()->text().startsWith(l.conflict())) << content->statusLabel()->text().toStdString();
  EXPECT_TRUE(content->statusLabel()->text().contains(QStringLiteral("1 ") + l.notSynced()));
  QStringList rows;
  for (int i = 0; i < content->fileList()->count(); ++i) rows << content->fileList()->item(i)->text();
  const QString shown = rows.join(u'|');
  EXPECT_TRUE(shown.contains(QStringLiteral("Week 3.qlet\n") + l.document() + QStringLiteral(" • ") + l.conflict()))
      << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("/content/"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(l.documentStatesSummary(1))) << shown.toStdString();

  auto* keepBoth = content->findChild<QPushButton*>(QStringLiteral("keepBoth"));
  ASSERT_NE(keepBoth, nullptr);
  EXPECT_NE(content->findChild<QPushButton*>(QStringLiteral("keepThisDevice")), nullptr);
  EXPECT_NE(content->findChild<QPushButton*>(QStringLiteral("keepServer")), nullptr);
  EXPECT_EQ(content->findChild<QPushButton*>(QStringLiteral("keepThisDevice"))->text(), l.keepThisDevice());
  EXPECT_TRUE(keepBoth->toolTip().contains(QStringLiteral("Week 3 (conflict "))) << keepBoth->toolTip().toStdString();
  keepBoth->click();

  ASSERT_TRUE(waitFor([&] { return readBytes(cached("/Week 3.qlet")) == "the server's version"; }));
  QStringList copies;
  ASSERT_TRUE(waitFor([&] {
    copies = QDir(served("")).entryList({QStringLiteral("Week 3 (conflict *")}, QDir::Files);
    return copies.size() == 1 && readBytes(served("/" + copies[0])) == "this device's version";
  }));
  if (!RemoteFileSystem::deviceName().isEmpty()) {
    EXPECT_TRUE(copies[0].contains(QStringLiteral("from ") + RemoteFileSystem::deviceName())) << copies[0].toStdString();
  }
  EXPECT_TRUE(waitFor([&] { return messages.texts.contains(l.bothVersionsKept("Week 3.qlet", copies[0])); }));
  EXPECT_TRUE(waitFor([&] { return service->overviewStream().latest()->status == SyncStatus::synced; }));
}

}  // namespace
}  // namespace quillet::test_support
