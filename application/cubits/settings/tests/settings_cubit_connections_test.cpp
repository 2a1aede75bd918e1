// The connection, cache and backup operations that need no credential store;
// those that do run against a real keyring in tests/keyring.

#include <application/cubits/settings/tests/connection_records.h>
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/api/credentials/connection_encryption.h>

namespace quillet {
namespace {

using test_support::dav;
using test_support::FieldCase;
using test_support::local;
using test_support::texts;

// The raw pointer owns nothing, so the tests use it within the statement that makes it, as in
// davAt(reread(), 0)->lastSynced().
const DavRemoteStorage* davAt(const QuilletSettings& s, std::size_t index) {
  return s.connections()[index].as<DavRemoteStorage>();
}

// Adds connection helpers to the common fixture. The tests seed a list, run operations through
// finish() or failureOf(), then look at the state, the stored record or the emissions.
class SettingsConnectionsTest : public test_support::SettingsCubitTest {
 protected:
  // Replaces the whole list and keeps the other fields, so a later given() can build on it.
  // Seeding leaves nothing behind in emitted.
  void givenConnections(List<ExternalStorage> connections) {
    given([&](const QuilletSettings& s) { return s.withConnections(connections); });
  }
  // The task's error, or "" when it succeeded.
  std::string failureOf(QCoro::Task<> task) {
    // The scheduler runs what is due before the probe is asked. A task that is still waiting gives
    // "not done", so it can't be mistaken for one that succeeded.
    test_support::TaskProbe<void> probe(std::move(task));
    scheduler.runDue();
    if (!probe.done()) return "not done";
    return probe.failed() ? describeException(probe.error()).toStdString() : std::string();
  }
};

TEST_F(SettingsConnectionsTest, AddingALocalConnectionAppendsItAndRefusesATakenIdentifier) {
  givenConnections({dav("Work"), local("", "/first")});
  finish(cubit->addRemote(local("Photos"), QStringLiteral("unused")));
  EXPECT_EQ(reread().connections(), List<ExternalStorage>({dav("Work"), local("", "/first"), local("Photos")}));

  // A local folder named like a WebDAV connection shares its identifier: it
  // would silently replace it, and share its caches and passwords.
  emitted.clear();
  // The first is taken by its name, across kinds. The second has no name, so its identifier
  // local:/first comes from the path and matches the folder already there.
  for (const ExternalStorage& taken : {ExternalStorage(local("Work")), ExternalStorage(local("", "/first"))}) {
    EXPECT_EQ(failureOf(cubit->addRemote(taken, QString())),
              "A connection with this name already exists. Choose another name");
  }
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(cubit->state().connections().size(), 3u);
}

TEST_F(SettingsConnectionsTest, ConnectionEditsChangeOnlyTheMatchingRecord) {
  // An edit that rebuilt the record from its known fields would lose this extra member.
  const DavRemoteStorage work = dav("Work").withExtra(JsonObject{{"kept", JsonValue("yes")}});
  givenConnections({local("Home"), work, dav("Other")});

  finish(cubit->enableConnectionEncryption(QStringLiteral("Work")));
  ASSERT_TRUE(isConnectionEncryptionEnabled(reread().connections()[1]));
  EXPECT_EQ(davAt(cubit->state(), 1)->extra().find("kept")->toQString(), "yes");
  EXPECT_EQ(cubit->state().connections()[2], ExternalStorage(dav("Other")));

  finish(cubit->changeConnectionIcon(QStringLiteral("Home"), QByteArray("png")));
  EXPECT_EQ(reread().connections()[0].icon(), QByteArray("png"));
  // Here std::nullopt removes the icon; it does not mean unchanged.
  finish(cubit->changeConnectionIcon(QStringLiteral("Home"), std::nullopt));
  EXPECT_EQ(reread().connections()[0].icon(), std::nullopt);

  // Ignored: emit nothing and save nothing.
  emitted.clear();
  // With the key gone from the store, a save would put it back, so its absence below proves that
  // nothing was saved.
  dropKey("connections");
  finish(cubit->enableConnectionEncryption(QStringLiteral("Work")));  // on already
  finish(cubit->enableConnectionEncryption(QStringLiteral("Home")));  // a local folder
  finish(cubit->changeConnectionIcon(QStringLiteral("Unknown"), QByteArray("png")));
  EXPECT_TRUE(emitted.empty());
  EXPECT_FALSE(store->containsKey(QStringLiteral("connections")));
}

TEST_F(SettingsConnectionsTest, CachePathsAreNormalisedAndPinnedOnce) {
  // The templates pin is there to show that adding and removing act on documents alone, while
  // clearCaches() further down empties both kinds.
  givenConnections({dav("Work").withPinnedPaths({{"templates", texts({"/t"})}})});
  const auto pinned = [this] { return davAt(cubit->state(), 0)->getPinnedPaths(QStringLiteral("documents")); };

  struct Case {
    const char* path;
    const char* pinned;
  };
  // A leading slash is added when missing and one trailing slash is dropped, except for the root.
  // So Notes/ becomes /Notes, but /Notes// still ends in a slash and is an entry of its own.
  for (const Case& c :
       std::vector<Case>{{"", "/"}, {"/", "/"}, {"Notes/", "/Notes"}, {"/Notes//", "/Notes/"}, {"a/b", "/a/b"}}) {
    finish(cubit->addCache(QStringLiteral("Work"), QString::fromLatin1(c.path)));
    // The pin just made is at the end, even for the second / in the table, which was pinned
    // before.
    EXPECT_EQ(pinned().toVector().back(), QString::fromLatin1(c.pinned)) << c.path;
  }
  // Notes and /Notes/ are one entry; pinning it again moves it to the end.
  finish(cubit->addCache(QStringLiteral("Work"), QStringLiteral("Notes")));
  EXPECT_EQ(pinned(), texts({"/", "/Notes/", "/a/b", "/Notes"}));
  // The argument is normalised first, so /Notes/ removes the entry /Notes. The stored entry
  // /Notes/, made from /Notes//, stays.
  finish(cubit->removeCache(QStringLiteral("Work"), QStringLiteral("/Notes/")));
  EXPECT_EQ(reread().connections()[0].as<DavRemoteStorage>()->getPinnedPaths("documents"),
            texts({"/", "/Notes/", "/a/b"}));
  EXPECT_EQ(davAt(cubit->state(), 0)->getPinnedPaths(QStringLiteral("templates")), texts({"/t"}));

  finish(cubit->clearCaches(QStringLiteral("Work")));
  EXPECT_TRUE(davAt(reread(), 0)->pinnedPaths().empty()) << "every kind is unpinned";
  finish(cubit->removeCache(QStringLiteral("Work"), QStringLiteral("/x")));
  // Removing a path that is not there still leaves a documents entry, with an empty list.
  ASSERT_NE(davAt(cubit->state(), 0)->pinnedPaths().find("documents"), nullptr);
  EXPECT_TRUE(pinned().empty());
}

TEST_F(SettingsConnectionsTest, ACachePathThatClimbsOutIsRefused) {
  givenConnections({dav("Work")});
  emitted.clear();
  // A segment that is exactly . or .. is refused wherever it stands. Dots inside a longer name are
  // accepted, as in /a..b/.c below.
  for (const char* path : {"/../../x", "..", "a/./b", "/a/..", "./"}) {
    // The exception has to leave addCache() itself, since the returned task is dropped and an
    // error kept inside it would go unseen.
    EXPECT_THROW((void)cubit->addCache(QStringLiteral("Work"), QString::fromLatin1(path)), std::invalid_argument) << path;
  }
  EXPECT_TRUE(emitted.empty());
  EXPECT_TRUE(davAt(cubit->state(), 0)->getPinnedPaths(QStringLiteral("documents")).empty());
  finish(cubit->addCache(QStringLiteral("Work"), QStringLiteral("/a..b/.c")));
  EXPECT_EQ(davAt(cubit->state(), 0)->getPinnedPaths(QStringLiteral("documents")), texts({"/a..b/.c"}));
}

TEST_F(SettingsConnectionsTest, WebDavOnlyEditsLeaveALocalFolderOfThatIdentifierAndStillSave) {
  givenConnections({local("Shared")});
  const std::vector<std::function<QCoro::Task<>()>> edits{
      [&] { return cubit->addCache(QStringLiteral("Shared"), QStringLiteral("/a")); },
      [&] { return cubit->removeCache(QStringLiteral("Shared"), QStringLiteral("/a")); },
      [&] { return cubit->clearCaches(QStringLiteral("Shared")); },
      [&] { return cubit->updateLastSynced(QStringLiteral("Shared")); },
  };
  for (const auto& edit : edits) {
    // Dropping the key makes each save visible. These edits find the identifier but no WebDAV
    // record, so the list is written back unchanged. The ignored encryption and icon edits above
    // skip the save instead.
    dropKey("connections");
    finish(edit());
    EXPECT_TRUE(store->containsKey(QStringLiteral("connections")));
    EXPECT_EQ(cubit->state().connections(), List<ExternalStorage>({local("Shared")}));
  }
  EXPECT_TRUE(emitted.empty()) << "an equal record reaches no listener";
}

TEST_F(SettingsConnectionsTest, SyncTimeIsNowInUtc) {
  givenConnections({dav("Work")});
  const QDateTime before = QDateTime::currentDateTimeUtc();
  finish(cubit->updateLastSynced(QStringLiteral("Work")));
  const std::optional<QDateTime> synced = davAt(reread(), 0)->lastSynced();
  ASSERT_TRUE(synced);
  // QDateTime compares points in time whatever their zone, so the two bounds below could not tell
  // UTC from local time.
  EXPECT_EQ(synced->timeSpec(), Qt::UTC);
  // One millisecond of slack at each end absorbs rounding in the stored time.
  EXPECT_GE(*synced, before.addMSecs(-1));
  EXPECT_LE(*synced, QDateTime::currentDateTimeUtc().addMSecs(1));
}

TEST_F(SettingsConnectionsTest, BackupConnectionAndScheduleKeepTheirRules) {
  const QDateTime last = QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
  givenConnections({dav("Work")});
  // A last backup has to be there at the start, or finding none below would not show that it was
  // cleared.
  given([&](const QuilletSettings& s) { return s.withLastBackup(last); });

  // Switching on needs a backup connection; "" and unknown ones are ignored.
  finish(cubit->changeAutomaticBackup(true));
  finish(cubit->changeBackupRemote(QString()));
  finish(cubit->changeBackupRemote(QStringLiteral("Gone")));
  EXPECT_TRUE(emitted.empty());
  // Work is a known connection, so it is accepted. Choosing it clears the last backup, and
  // automatic backup can be switched on from here.
  finish(cubit->changeBackupRemote(QStringLiteral("Work")));
  EXPECT_EQ(reread().backupRemote(), "Work");
  EXPECT_EQ(reread().lastBackup(), std::nullopt);
  finish(cubit->changeAutomaticBackup(true));
  EXPECT_TRUE(reread().automaticBackup());
  finish(cubit->updateLastBackup(last));
  finish(cubit->changeBackupRemote(QStringLiteral("Work")));
  EXPECT_EQ(reread().lastBackup(), std::nullopt) << "choosing it again clears the last backup";
  finish(cubit->changeAutomaticBackup(false));
  EXPECT_FALSE(reread().automaticBackup());

  using std::chrono::minutes;
  using std::chrono::seconds;
  struct Case {
    const char* what;
    std::chrono::microseconds interval;
    std::int64_t stored;
  };
  // Intervals under one hour are not taken: the 1440 seeded before each case is still there. From
  // one hour on they are stored in whole minutes, cut and not rounded, so 90 min 30 s gives 90.
  for (const Case& c : std::vector<Case>{{"59 min 59 s", minutes(59) + seconds(59), 1440},
                                         {"zero", minutes(0), 1440},
                                         {"negative", minutes(-90), 1440},
                                         {"one hour", minutes(60), 60},
                                         {"90 min 30 s", minutes(90) + seconds(30), 90},
                                         {"one day", std::chrono::hours(24), 1440}}) {
    given([](const QuilletSettings& s) { return s.withBackupIntervalMinutes(1440); });
    finish(cubit->changeBackupInterval(c.interval));
    EXPECT_EQ(reread().backupIntervalMinutes(), c.stored) << c.what;
  }
}

TEST_F(SettingsConnectionsTest, PlainFieldsAreStoredAsGiven) {
  given([](const QuilletSettings& s) { return s.withFenrows(texts({"wss://a", "wss://b"})); });
  const QDateTime time = QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
  // Each entry holds a label, the operation and a check on the result. The default connection
  // Nowhere is stored though none of that name was given, whereas changeBackupRemote() ignores an
  // unknown one.
  expectEachStored({
      {"relay list of one", [](SettingsCubit& c) { return c.changeFenrow(QStringLiteral("wss://b")); },
       [](const QuilletSettings& s) { return s.fenrows() == texts({"wss://b"}); }},
      {"default connection", [](SettingsCubit& c) { return c.setDefaultRemote(QStringLiteral("Nowhere")); },
       [](const QuilletSettings& s) { return s.defaultRemote() == "Nowhere"; }},
      {"sync mode", [](SettingsCubit& c) { return c.changeSyncMode(SyncMode::manual); },
       [](const QuilletSettings& s) { return s.syncMode() == SyncMode::manual; }},
      {"documents path", [](SettingsCubit& c) { return c.changeDocumentPath(QStringLiteral("/srv/notes")); },
       [](const QuilletSettings& s) { return s.documentPath() == "/srv/notes"; }},
      {"last backup", [time](SettingsCubit& c) { return c.updateLastBackup(time); },
       [time](const QuilletSettings& s) { return s.lastBackup() == time; }},
  });
}

}  // namespace
}  // namespace quillet
