/*
 * Checks storage connection records through reading, migration, writing, value semantics, full
 * paths, remote URIs and pins. Records come either from JSON through read or directly from fields,
 * with dav building a minimal remote one. The writing tests compare whole JSON texts, so a change
 * to member order or to how unset values are written shows up here, and then read the text back to
 * compare the records.
 */
#include <tov_file_system_api/storage/external_storage.h>
#include <tov_file_system_api/storage/storage_format_error.h>

#include <record_kit/core/errors.h>
#include <record_kit/core/value_ops.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

ExternalStorage read(const char* json) { return ExternalStorage::fromJsonText(json); }

DavRemoteStorage dav(QString url) { return DavRemoteStorage({.username = "me", .url = std::move(url)}); }

TEST(ExternalStorage, LocalRecordWithoutNameTakesItsIdentityFromTheBasePath) {
  // The entry under "" is the base path. With no name it forms the identifier, behind the kind,
  // and its last segment becomes the label.
  const auto storage = read(R"({"type": "local", "paths": {"": "C:/Data"}})");
  ASSERT_TRUE(storage.is<LocalStorage>());
  EXPECT_EQ(storage.identifier(), "local:C:/Data");
  EXPECT_EQ(storage.label(), "Data");
  EXPECT_EQ(storage.encodeIdentifier(), QString::fromLatin1(QByteArray("local:C:/Data").toBase64()));
  EXPECT_EQ(storage.withName("Work").identifier(), "Work");
  EXPECT_EQ(storage.withName("Work").label(), "Work");
  // After a closing slash the last segment is empty, and so is the label.
  EXPECT_EQ(ExternalStorage(LocalStorage({.paths = {{"", "C:/Data/"}}})).label(), "");
  EXPECT_EQ(ExternalStorage(LocalStorage({.name = "abc"})).encodeIdentifier(), "YWJj");
}

TEST(ExternalStorage, DavRecordReadsWithDefaults) {
  const auto storage = read(R"({"type": "dav", "username": "me", "url": "https://cloud.example.org/dav/"})");
  const auto* remote = storage.as<DavRemoteStorage>();
  ASSERT_TRUE(remote);
  EXPECT_TRUE(remote->paths().empty());
  EXPECT_TRUE(remote->pinnedPaths().empty());
  EXPECT_FALSE(remote->icon());
  EXPECT_FALSE(remote->certificateSha1());
  EXPECT_FALSE(remote->lastSynced());
  // With no name the identifier takes in the user name and the full URL, while the label is just
  // the host.
  EXPECT_EQ(storage.identifier(), "dav:me@https://cloud.example.org/dav/");
  EXPECT_EQ(storage.label(), "cloud.example.org");
  EXPECT_EQ(remote->displayName(), "me@cloud.example.org");
}

TEST(ExternalStorage, ReadingFailures) {
  // These raise type, format and union errors, and JsonReadError is their common base. The blocks
  // below pin down the union ones.
  const char* failing[] = {
      R"({"name": "x"})",
      R"({"type": "ftp"})",
      R"({"type": "dav", "url": "https://h/"})",
      R"({"type": "dav", "username": "me"})",
      R"({"type": "local", "name": 5})",
      R"({"type": "local", "paths": "C:/Data"})",
      R"({"type": "local", "starred": {"": "a"}})",
      R"({"type": "dav", "username": "me", "url": "https://h/", "lastSynced": true})",
      R"({"type": "dav", "username": "me", "url": "https://h/", "lastSynced": "yesterday"})",
      R"([1])",
  };
  for (const char* json : failing) EXPECT_THROW(read(json), JsonReadError) << json;
  try {
    read(R"({"type": "ftp"})");
    FAIL();
  } catch (const JsonUnionError& e) {
    EXPECT_EQ(e.className(), "ExternalStorage");
    EXPECT_EQ(e.message(), "Invalid union type \"ftp\"!");
  }
  try {
    ExternalStorage::remoteFromJson(JsonValue::parse(R"({"type": "local"})"));
    FAIL();
  } catch (const JsonUnionError& e) {
    EXPECT_EQ(e.className(), "RemoteStorage");
  }
  try {
    read(R"({"paths": {}})");
    FAIL();
  } catch (const JsonUnionError& e) {
    EXPECT_EQ(e.message(), "Invalid union type \"null\"!");
  }
}

TEST(ExternalStorage, MigratesOlderForms) {
  // "path" loses its whole name and lands under "". "documentsPath" gives documents "Docs", which
  // the entry in "paths" then overrides, while "" survives because "paths" has no such key.
  const auto paths = read(R"({"type": "local", "path": "C:/Data", "documentsPath": "Docs",
                              "paths": {"documents": "Documents"}})");
  EXPECT_EQ(paths.paths(), (Map<QString>{{"", "C:/Data"}, {"documents", "Documents"}}));

  // An empty "defaults" doesn't clear what the older member gave.
  const auto defaults = read(R"({"type": "local", "defaultTemplate": "Plain.qlet", "defaults": {}})");
  EXPECT_EQ(defaults.defaults(), (Map<QString>{{"template", "Plain.qlet"}}));
  const std::string written = defaults.toJson();
  EXPECT_NE(written.find(R"("defaults":{"template":"Plain.qlet"})"), std::string::npos) << written;
  EXPECT_EQ(ExternalStorage::fromJsonText(written).defaults(), defaults.defaults());

  const auto lists = read(R"({"type": "dav", "username": "me", "url": "https://h/",
                              "starred": ["/a.qlet"], "pinnedPaths": ["Docs"]})");
  EXPECT_EQ(lists.starred(), (Map<List<QString>>{{"", {"/a.qlet"}}}));
  EXPECT_EQ(lists.as<DavRemoteStorage>()->pinnedPaths(), (Map<List<QString>>{{"", {"Docs"}}}));

  // Values that are not texts keep their text form.
  EXPECT_EQ(read(R"({"type": "local", "paths": {"documents": 5}})").paths(), (Map<QString>{{"documents", "5"}}));
}

TEST(ExternalStorage, WritesFieldsInTheKindsOrderAndExtraAtTheTop) {
  // The "type" in extra names the other kind on purpose: writing it would turn this record into a
  // local one when read.
  const DavRemoteStorage remote({.name = "Cloud",
                                 .extra = JsonObject{{"quillet:encryptionEnabled", true}, {"type", "local"}},
                                 .username = "me",
                                 .certificateSha1 = "AB:CD",
                                 .url = "https://h/dav/",
                                 .lastSynced = QDateTime::fromMSecsSinceEpoch(1714558830123, Qt::UTC),
                                 .pinnedPaths = {{"documents", {"Docs"}}}});
  const std::string json = ExternalStorage(remote).toJson();
  // The unset icon is null and empty maps are {}; the extra member comes last, after "type".
  EXPECT_EQ(json, R"({"name":"Cloud","defaults":{},"icon":null,"paths":{},"starred":{},"username":"me",)"
                  R"("certificateSha1":"AB:CD","url":"https://h/dav/","pinnedPaths":{"documents":["Docs"]},)"
                  R"("lastSynced":"2024-05-01T10:20:30.123Z","type":"dav","quillet:encryptionEnabled":true})");
  const auto back = ExternalStorage::fromJsonText(json);
  // extra holds the member that is no field; the one that would change the kind was never written.
  EXPECT_EQ(back, ExternalStorage(remote.withExtra(JsonObject{{"quillet:encryptionEnabled", true}})));

  const LocalStorage local({.name = "Disk", .icon = QByteArray("\x01\x02", 2)});
  EXPECT_EQ(ExternalStorage(local).toJson(),
            R"({"name":"Disk","defaults":{},"paths":{},"icon":"AQI=","starred":{},"type":"local"})");
  EXPECT_EQ(ExternalStorage::fromJsonText(ExternalStorage(local).toJson()), ExternalStorage(local));
}

TEST(ExternalStorage, ValueSemantics) {
  const LocalStorage a({.name = "x", .paths = {{"", "/a"}, {"documents", "D"}}});
  const LocalStorage b({.name = "x", .paths = {{"documents", "D"}, {"", "/a"}}});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(ExternalStorage(a), ExternalStorage(a.withIcon(QByteArray("i"))));
  // Setting nullopt must leave no trace, so the copy equals one that never had the value.
  EXPECT_EQ(a.withIcon(QByteArray("i")).withIcon(std::nullopt), a);
  const auto remote = dav("https://h/").withCertificateSha1("AA").withCertificateSha1(std::nullopt);
  EXPECT_EQ(remote, dav("https://h/"));
  const auto pinned =
      remote.withPinnedPathsOf("documents", List<QString>{"a"}).withPinnedPathsOf("packs", List<QString>{"b"});
  // Passing nullopt takes out that key alone, not the whole map.
  EXPECT_EQ(pinned.withPinnedPathsOf("packs", std::nullopt).pinnedPaths(), (Map<List<QString>>{{"documents", {"a"}}}));
  EXPECT_TRUE(ExternalStorage(a).toString().startsWith("LocalStorage(name: x"));
  // Times compare as instants, whatever their zone.
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
  EXPECT_EQ(remote.withLastSynced(utc), remote.withLastSynced(utc.toLocalTime()));
}

TEST(ExternalStorage, ReadsTimesAsTextOrLocalMilliseconds) {
  const auto text =
      read(R"({"type": "dav", "username": "me", "url": "https://h/", "lastSynced": "2024-05-01T10:20:30.123Z"})");
  // 10:20:30.123 UTC on that day is the millisecond count that the numeric form below gives, so
  // both forms must agree.
  EXPECT_EQ(text.as<DavRemoteStorage>()->lastSynced()->toMSecsSinceEpoch(), 1714558830123);
  const auto number = read(R"({"type": "dav", "username": "me", "url": "https://h/", "lastSynced": 1714558830123})");
  EXPECT_EQ(number.as<DavRemoteStorage>()->lastSynced()->toMSecsSinceEpoch(), 1714558830123);
  EXPECT_THROW(read(R"({"type": "dav", "username": "me", "url": "https://h/", "lastSynced": 1e300})"), JsonRangeError);
}

TEST(ExternalStorage, UrlWithUserInformationIsRefused) {
  // In the last URL the part before "@" is a user name, though it looks like the host; the host is
  // "evil".
  for (const char* url : {"https://me:secret@h/dav/", "https://me@h/", "https://h@evil/"}) {
    try {
      (void)dav(url);
      FAIL() << url;
    } catch (const StorageFormatError& e) {
      // The message must not repeat the password.
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    }
  }
  // Caught as JsonFormatError, the base of StorageFormatError, so code that reads stored records
  // needs no extra case.
  EXPECT_THROW(read(R"({"type": "dav", "username": "me", "url": "https://me:pw@h/"})"), JsonFormatError);
  EXPECT_THROW(dav("https://h/").withUrl("https://a:b@h/"), StorageFormatError);
  EXPECT_THROW(dav("http://exa mple:99999/").uri(), StorageFormatError);
  EXPECT_THROW(dav("http://exa mple:99999/").label(), StorageFormatError);
}

TEST(ExternalStorage, FullPaths) {
  struct Row {
    const char* base;
    const char* entry;
    const char* expected;
  };
  const Row rows[] = {
      {"D:\\Notes", "Docs\\2026", "D:/Notes/Docs/2026"},
      {"D:\\Notes", "E:\\Elsewhere", "E:/Elsewhere"},
      {"C:/Data", ".", "C:/Data"},
      {"C:/Data/Notes", "../Shared", "C:/Data/Shared"},
      {"/home/me", "/srv/docs", "/srv/docs"},
      {"", "Docs/./a/", "Docs/a"},
      {"content://tree/x", ".", "content://tree/x"},
      {"content://tree/x", "Docs", "content://tree/x/Docs"},
      {"content://tree/x/", "Docs", "content://tree/x/Docs"},
      {"C:/Data", "content://other", "content://other"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    const LocalStorage storage({.paths = {{"", row.base}, {"documents", row.entry}}});
    EXPECT_EQ(storage.getFullPath("documents"), row.expected);
  }
  // With no entry for the kind, the result is empty, not the base path.
  EXPECT_EQ(LocalStorage({.paths = {{"", "C:/Data"}}}).getFullPath("documents"), "");
}

TEST(ExternalStorage, RemoteUris) {
  // The URL carries a port, a query and a fragment to show which survive: the first two do, the
  // fragment is dropped.
  const auto remote = dav("https://cloud.example.org:8443/dav/files/me/?app=q#frag")
                          .withPaths({{"", "Notes"}, {"documents", "Documents"}});
  EXPECT_EQ(remote.buildVariantPath({"a b.qlet"}, "documents"), "Notes/Documents/a b.qlet");
  EXPECT_EQ(remote.buildVariantUri("documents", {"a b.qlet"}).toString(QUrl::FullyEncoded),
            "https://cloud.example.org:8443/dav/files/me/Notes/Documents/a%20b.qlet?app=q");
  // Unlike getFullPath, a kind with no entry falls back to the base path, here "Notes".
  EXPECT_EQ(remote.buildVariantUri("templates").toString(QUrl::FullyEncoded),
            "https://cloud.example.org:8443/dav/files/me/Notes?app=q");
  // buildUri leaves out the record's paths, so "Notes" is absent. Each item is a single segment:
  // its "/" becomes %2F and its "%" becomes %25, neither splitting it nor passing for an escape.
  EXPECT_EQ(remote.buildUri({"x/y", "100%"}).toString(QUrl::FullyEncoded),
            "https://cloud.example.org:8443/dav/files/me/x%2Fy/100%25?app=q");
  // The leading slash goes, so the path can be appended to the URL's own.
  EXPECT_EQ(remote.withPaths({{"documents", "/abs"}}).buildVariantPath({"f"}, "documents"), "abs/f");
  EXPECT_EQ(dav("https://h").buildUri({"a"}).toString(QUrl::FullyEncoded), "https://h/a");
}

TEST(ExternalStorage, PinnedPaths) {
  // Pins are held per kind and match whole segments, with or without a leading slash. "Docs"
  // covers itself and "/Docs/a.qlet" but not "/Docs2/a.qlet", and "/" covers the paths of its
  // kind.
  const auto remote = dav("https://h/").withPinnedPaths({{"documents", {"Docs"}}, {"packs", {"/"}}});
  EXPECT_TRUE(remote.isPathPinned("/Docs/a.qlet", "documents"));
  EXPECT_TRUE(remote.isPathPinned("Docs", "documents"));
  EXPECT_FALSE(remote.isPathPinned("/Docs2/a.qlet", "documents"));
  EXPECT_FALSE(remote.isPathPinned("/Docs/a.qlet", "templates"));
  EXPECT_TRUE(remote.isPathPinned("/anything/at/all", "packs"));
  EXPECT_EQ(remote.getPinnedPaths("documents"), List<QString>{"Docs"});
  EXPECT_TRUE(remote.getPinnedPaths("backups").empty());
}

TEST(ExternalStorage, DirectoryNameNeverHoldsASlash) {
  // "???" is "Pz8/" in standard base64.
  const ExternalStorage storage(LocalStorage({.name = "???"}));
  // The three bytes 3F 3F 3F split into the six-bit values 15, 51, 60 and 63, and 63 is the slash,
  // which directoryName replaces with "_" so that the name stays one path segment.
  EXPECT_EQ(storage.encodeIdentifier(), "Pz8/");
  EXPECT_EQ(storage.directoryName(), "Pz8_");
  EXPECT_EQ(ExternalStorage(LocalStorage({.name = "abc"})).directoryName(), "YWJj");
}

}  // namespace
}  // namespace quillet
