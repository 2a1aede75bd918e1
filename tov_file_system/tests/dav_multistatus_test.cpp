/*
 * Checks, without a server or event loop, the pure functions that sync decisions rest on. Bodies
 * built as strings go through parseDavMultiStatus, readDavResponses and matchingDavResponse, and
 * the properties found there become DavMetadata. Further tests call the date, metadata and
 * child-name helpers directly, then feed local, remote and last-synced versions to SyncFile to pin
 * the status each combination gives. The tests share no state, only the small builders at the top.
 */
#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/dav/dav_multistatus.h>
#include <tov_file_system/dav/http_date.h>
#include <tov_file_system/remote/remote_file_system.h>

#include <QTimeZone>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quillet::dav {
namespace {

QString multistatus(const QString& responses) {
  // The inserted text is not scanned again for placeholders, so percent escapes in the hrefs, such
  // as %20, come through unchanged.
  return QStringLiteral(R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">%1</d:multistatus>)").arg(responses);
}

// Builds a response whose status sits inside its propstat. Responses with a status of their own,
// directly below the response element, are written out by hand in the tests. All three values go
// in with one arg call, so an escape in href cannot be taken for a placeholder.
QString response(const QString& href, const QString& props, const QString& status = "HTTP/1.1 200 OK") {
  return QStringLiteral(
             "<d:response><d:href>%1</d:href><d:propstat><d:prop>%2</d:prop><d:status>%3</d:status>"
             "</d:propstat></d:response>")
      .arg(href, props, status);
}

// Gives the message of the FileSystemError that parsing throws. The result is empty both for a
// parsed document and for a not-found answer, so it can only confirm failures; an exception of
// another type escapes and fails the test.
QString errorMessage(const QString& body) {
  try {
    parseDavMultiStatus(body.toUtf8(), "x");
  } catch (const FileSystemError& e) {
    return e.message();
  }
  return {};
}

TEST(DavMultiStatus, BodiesThatAreNotADocument) {
  struct Case {
    const char* body;
    const char* error;  // "" with no document: a not-found answer
  };
  // Being malformed does not settle the outcome: broken HTML saying that the file could not be
  // located gives no document, while an unclosed error element throws. Likewise an error naming
  // NotFound gives no document, but a forbidden one throws.
  const Case cases[] = {
      {R"(<d:error xmlns:d="DAV:"><s:exception>Sabre\DAV\Exception\NotFound</s:exception></d:error>)", ""},
      {"<html>File could not be located</p>", ""},
      {"<d:error><unclosed>", "WebDAV returned a malformed error response"},
      {"not xml at all <", "WebDAV returned malformed XML"},
      {"<html><body/></html>", "WebDAV response did not contain a multistatus document"},
      {R"(<d:error xmlns:d="DAV:"><d:forbidden/></d:error>)", "WebDAV returned an error response"},
      {R"(<d:multistatus xmlns:d="DAV:"><d:error/></d:multistatus>)", "WebDAV returned an error response"},
      // Entities are refused outright, never expanded.
      {R"(<!DOCTYPE m [<!ENTITY a "aaaa">]><m>&a;</m>)", "WebDAV returned malformed XML"},
  };
  for (const Case& c : cases) {
    const QString body = QString::fromUtf8(c.body);
    // Asks the parser directly, since errorMessage would return the same empty text had a document
    // been parsed.
    if (*c.error == 0) {
      EXPECT_FALSE(parseDavMultiStatus(body.toUtf8(), "x").has_value()) << c.body;
    } else {
      EXPECT_EQ(errorMessage(body), QString::fromUtf8(c.error)) << c.body;
    }
  }
  // A multistatus without responses is still a document, unlike a not-found answer. It also binds
  // DAV: as the default namespace instead of using a prefix.
  const auto empty = parseDavMultiStatus(R"(<multistatus xmlns="DAV:"/>)", "x");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(readDavResponses(*empty).empty());
}

TEST(DavMultiStatus, DeepNestingIsRefused) {
  // No element is ever closed. Parsing must end in the ordinary exception however deep the nesting
  // goes, not by exhausting the stack.
  QString body = "<multistatus>";
  for (int i = 0; i < 10000; ++i) body += "<a>";
  EXPECT_EQ(errorMessage(body), "WebDAV returned malformed XML");
}

TEST(DavMultiStatus, ResponsesStatusesAndMatching) {
  // The order matters, as the checks below go by index: 0 the folder, 1 a 404 inside a propstat, 2
  // a 404 of the response itself, 3 both a 200 and a 404, 4 and 5 the same file, first failing and
  // then found.
  const QString body = multistatus(
      response("/dav/Docs/", "<d:resourcetype><d:collection/></d:resourcetype>") +
      response("/dav/Docs/gone.txt", "<d:getcontentlength>3</d:getcontentlength>", "HTTP/1.1 404 Not Found") +
      "<d:response><d:href>/dav/Docs/own404</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
      "<d:response><d:href>/dav/Docs/both</d:href><d:status>HTTP/1.1 200 OK</d:status>"
      "<d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
      "<d:response><d:href>/dav/Docs/Plan%20(1).qlet</d:href><d:status>HTTP/1.1 500 x</d:status></d:response>" +
      response("http://h/dav/Docs/Plan%20%281%29.qlet",
               "<d:getlastmodified>Tue, 04 Mar 2025 05:06:07 GMT</d:getlastmodified>"
               "<d:getcontentlength>12</d:getcontentlength><d:getetag>\"e1\"</d:getetag>"
               "<x:creationdate xmlns:x=\"DAV:\">2025-03-01T00:00:00Z</x:creationdate>"));
  const auto document = parseDavMultiStatus(body.toUtf8(), "Docs");
  ASSERT_TRUE(document);
  const auto responses = readDavResponses(*document, QUrl("http://h/dav/Docs/"));
  // Stops the test here if the count is wrong, because the lines below index into the list.
  ASSERT_EQ(responses.size(), 6u);
  EXPECT_TRUE(responses[0].isSuccess);
  EXPECT_TRUE(DavMetadata::fromProps(responses[0].props).isDirectory);
  // A 404 propstat gives no properties, so the response is not a success.
  EXPECT_TRUE(responses[1].props.empty());
  EXPECT_FALSE(responses[1].isSuccess);
  EXPECT_TRUE(responses[2].isNotFound && responses[2].isError);
  // With two statuses in one response, the 200 outweighs the 404 that follows it.
  EXPECT_TRUE(responses[3].isSuccess && !responses[3].isNotFound && !responses[3].isError);

  // Escaped otherwise than our URL, the same name still matches, and the
  // successful response wins over the earlier error.
  const DavResponse* plan = matchingDavResponse(responses, "/dav/Docs/Plan%20(1).qlet");
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->isSuccess);
  const DavMetadata m = DavMetadata::fromProps(plan->props);
  EXPECT_EQ(m.size, 12);
  // The quotes belong to the ETag and are kept.
  EXPECT_EQ(m.etag, "\"e1\"");
  EXPECT_EQ(m.lastModified, QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), QTimeZone::utc()));
  // The creation date was sent under the prefix x, bound to DAV:, so properties must be found by
  // namespace and not by prefix.
  EXPECT_EQ(m.created, QDateTime(QDate(2025, 3, 1), QTime(0, 0), QTimeZone::utc()));
  // The server listed the folder with a trailing slash; asking without one must still find it.
  EXPECT_TRUE(matchingDavResponse(responses, "/dav/Docs"));
  EXPECT_FALSE(matchingDavResponse(responses, "/dav/Other"));
}

TEST(DavMultiStatus, DatesSizesAndChildren) {
  // The three date forms of HTTP, then ISO 8601, which creationdate uses. Only the success of
  // parsing is checked here.
  EXPECT_TRUE(parseDavDate("Tue, 04 Mar 2025 05:06:07 GMT"));
  EXPECT_TRUE(parseDavDate("Tuesday, 04-Mar-25 05:06:07 GMT"));
  EXPECT_TRUE(parseDavDate("Tue Mar  4 05:06:07 2025"));
  EXPECT_TRUE(parseDavDate("2025-03-04T05:06:07Z"));
  EXPECT_FALSE(parseDavDate("yesterday"));
  EXPECT_EQ(formatHttpDate(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), QTimeZone::utc())),
            "Tue, 04 Mar 2025 05:06:07 GMT");

  const QDateTime t(QDate(2025, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
  DavMetadata m;
  m.size = 5;
  m.lastModified = t;
  // Time and size must both agree. A difference of 1.5 seconds is tolerated, one of 2 seconds is
  // not, and a wrong size fails even at the same time.
  EXPECT_TRUE(matchesDavMetadata(m, t.addMSecs(1500), 5));
  EXPECT_FALSE(matchesDavMetadata(m, t.addMSecs(2000), 5));
  EXPECT_FALSE(matchesDavMetadata(m, t, 6));

  EXPECT_EQ(davDirectChildName("/dav/Docs/a.txt", "/dav/Docs/"), "a.txt");
  EXPECT_EQ(davDirectChildName("/dav/Docs/sub/", "/dav/Docs/"), "sub");
  // A folder's listing also contains the folder itself, which must not show up as its own child.
  EXPECT_FALSE(davDirectChildName("/dav/Docs/", "/dav/Docs/"));
  EXPECT_FALSE(davDirectChildName("/dav/Docs/sub/b.txt", "/dav/Docs/"));
  // Names that would climb out of the folder once decoded are not children.
  EXPECT_FALSE(davDirectChildName("/dav/Docs/..", "/dav/Docs/"));
  EXPECT_FALSE(davDirectChildName("/dav/Docs/%2E%2E", "/dav/Docs/"));
  // Decoded, %2F would turn one name into two path segments.
  EXPECT_FALSE(davDirectChildName("/dav/Docs/a%2Fb", "/dav/Docs/"));
  // Sharing the leading text is not enough: the match has to end at a folder boundary.
  EXPECT_FALSE(davDirectChildName("/dav/Docsx/a", "/dav/Docs/"));
}

TEST(SyncRecords, StatusFromWhatWasLastSynced) {
  const QDateTime t(QDate(2025, 3, 4), QTime(10, 0), QTimeZone::utc());
  // The baseline for the cases below: both sides at time t, with ETag "1".
  const SyncedVersion last({.etag = "\"1\"", .remoteModified = t, .localModified = t});
  // A missing local or remote time stands for a file absent on that side, and a missing synced
  // version for one never synced.
  const auto file = [&](std::optional<QDateTime> local, std::optional<QDateTime> remote, std::optional<QString> etag,
                        std::optional<SyncedVersion> synced) {
    return SyncFile({.remote = "r",
                     .path = "/a",
                     .localModified = local,
                     .remoteModified = remote,
                     .remoteEtag = etag,
                     .synced = synced})
        .status();
  };
  // The remote time is 2 seconds later, but with the same ETag that does not count as a change.
  EXPECT_EQ(file(t, t.addSecs(2), "\"1\"", last), FileSyncStatus::synced);
  EXPECT_EQ(file(t.addSecs(60), t, "\"1\"", last), FileSyncStatus::localLatest);
  // Both times stand still; the new ETag alone reveals the remote change.
  EXPECT_EQ(file(t, t, "\"2\"", last), FileSyncStatus::remoteLatest);
  // A server clock behind ours cannot hide a remote change: the ETag moved.
  EXPECT_EQ(file(t.addSecs(60), t.addSecs(-3600), "\"2\"", last), FileSyncStatus::conflict);
  // Never synced and different on both sides: a conflict, not a guess.
  EXPECT_EQ(file(t, t.addSecs(5), std::nullopt, std::nullopt), FileSyncStatus::conflict);
  // Never synced and present on one side only: that side is the latest, so there is no conflict.
  EXPECT_EQ(file(std::nullopt, t, std::nullopt, std::nullopt), FileSyncStatus::remoteLatest);
  EXPECT_EQ(file(t, std::nullopt, std::nullopt, std::nullopt), FileSyncStatus::localLatest);
  // Gone from the server: unchanged here, the removal comes here too; changed
  // here, the edit goes up again; not here either, nothing is known.
  EXPECT_EQ(file(t, std::nullopt, std::nullopt, last), FileSyncStatus::remoteLatest);
  EXPECT_EQ(file(t.addSecs(60), std::nullopt, std::nullopt, last), FileSyncStatus::localLatest);
  EXPECT_EQ(file(std::nullopt, std::nullopt, std::nullopt, last), FileSyncStatus::offline);
  // Without ETags a size that changed within the times' tolerance still tells.
  const SyncedVersion sized({.remoteModified = t, .localModified = t, .remoteSize = 3});
  // Both times equal the last synced ones and no ETag is given, which leaves the size as the only
  // thing that can differ.
  const auto sizedFile = [&](std::int64_t size) {
    return SyncFile({.remote = "r", .path = "/a", .localModified = t, .remoteModified = t, .remoteSize = size,
                     .synced = sized})
        .status();
  };
  EXPECT_EQ(sizedFile(3), FileSyncStatus::synced);
  EXPECT_EQ(sizedFile(4), FileSyncStatus::remoteLatest);
  // A weak tag and its strong form are one version.
  EXPECT_EQ(file(t, t, "W/\"1\"", last), FileSyncStatus::synced);
  // A cached folder is a container, whatever the times, even one the server lacks.
  for (const std::optional<QDateTime>& remote : {std::optional<QDateTime>(t.addSecs(60)), std::optional<QDateTime>()}) {
    EXPECT_EQ(SyncFile({.isDirectory = true, .remote = "r", .path = "/f", .remoteModified = remote}).status(),
              FileSyncStatus::synced);
  }

  // The mark goes before the extension, so the copy keeps its file type. Colons in the time become
  // dashes, and the milliseconds stay.
  EXPECT_EQ(RemoteFileSystem::conflictPath("/plans/roof.txt", QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 890))),
            "/plans/roof (conflict 2025-03-04T05-06-07.890).txt");
  EXPECT_EQ(RemoteFileSystem::conflictPath("/plans/roof.txt", QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 890)), "laptop"),
            "/plans/roof (conflict 2025-03-04T05-06-07.890 from laptop).txt");
  // 3 of 7 is 42.857 percent, rounded to one decimal. Progress with nothing filled in must read as
  // zero, not as the result of a division by zero.
  EXPECT_EQ(SyncProgress({.totalFiles = 7, .completedFiles = 3}).progressPercent(), "42.9%");
  EXPECT_EQ(SyncProgress(SyncProgress::Fields{}).progressPercent(), "0.0%");
}

}  // namespace
}  // namespace quillet::dav
