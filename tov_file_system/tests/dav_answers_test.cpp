// Answers a WebDAV client must survive: bodies far beyond the limits,
// answers cut off on the way, redirects, unusual statuses and hrefs, and
// names no file can have. Played by a stub on 127.0.0.1, alone or in front
// of a real server whose answers it changes.

#include <async_state/core/log_sink.h>
#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/dav/dav_multistatus.h>
#include <tov_file_system/remote/network_exception.h>

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "dav_fixture.h"
#include "dav_server.h"
#include "http_stub.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::DavServer;
using test_support::DavServerKind;
using test_support::HttpAnswer;
using test_support::HttpRequest;
using test_support::HttpStub;
using test_support::readFile;

// Runs a WebDAV store against scripted answers and checks both what the caller sees and how much
// the stub sent. The direct tests give an HttpStub a function from request to answer and point a
// StubbedStore at it; the proxied tests set rewrite, which changes a real server's answers in
// place. Byte counts are held against kMostSent, a quarter of kOffered, so a client that read
// everything would fail even with the right error. The stub's counter keeps running, so a test
// that measures two exchanges lets the connections close and subtracts the earlier count.
constexpr std::int64_t kMiB = std::int64_t(1) << 20;
// What a server offers: far more than the limits of the stores below.
constexpr std::int64_t kOffered = 64 * kMiB;
// What may reach the client before it stops: the limit, Qt's read buffer
// and the sockets' own buffers on the way.
constexpr std::int64_t kMostSent = 16 * kMiB;

// The root element stays open so that tests can append responses; whoever needs a complete
// document adds the closing tag.
const QByteArray kMultiStatusStart = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">)";

// The href goes in verbatim, so it must already be percent-encoded and XML-safe. The size is only
// what the listing claims; the content a stub serves may differ.
QByteArray fileResponse(const QByteArray& href, std::int64_t size) {
  return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getcontentlength>" +
         QByteArray::number(size) +
         "</d:getcontentlength><d:getlastmodified>Tue, 04 Mar 2025 05:06:07 GMT</d:getlastmodified>"
         "<d:resourcetype/></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// The peak resident memory of the process since the last reset, in KiB.
std::int64_t peakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is six characters long, and stoll skips the blanks after it and stops at the unit:
    // "VmHWM:   5120 kB" gives 5120.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  // Reached when the proc file cannot be opened or has no such line.
  return -1;
}

// On Linux, writing 5 here lowers the recorded peak to the current resident size. The temporary
// stream flushes when the statement ends; if the file cannot be opened, nothing is thrown and the
// old peak stays.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Prints how far the peak rose over the current memory while body ran.
template <class Body>
void reportPeak(const char* what, Body body) {
  resetPeak();
  // Straight after the reset the peak equals current use, so this is the baseline: 40000 before
  // and 43000 after prints 3000. The figure is only printed, never asserted.
  const std::int64_t before = peakKiB();
  body();
  std::printf("[ memory   ] %s: peak rose by %lld KiB\n", what, static_cast<long long>(peakKiB() - before));
}

// A store with its own cache folder and password, talking to a stub. Declare the stub first, so
// that it still runs while the destructor closes the store.
class StubbedStore {
 public:
  explicit StubbedStore(const HttpStub& stub, DavLimits limits = {})
      : record(test_support::davRecord(stub.url().toString())) {
    test_support::ensureApplication();
    // Stored under the same record the store gets, before the store exists, so its first request
    // can already find the password.
    await(passwords->write(record, "p"));
    fs = test_support::davStore(cache.path(), record, passwords, nullptr, limits);
  }
  // Closing is awaited here because the members, the cache folder among them, are destroyed only
  // after this body.
  ~StubbedStore() { await(fs->close()); }

  // The order matters: fs comes last and so is destroyed first, while the folder, passwords and
  // record it was built from still exist.
  test_support::CacheFolder cache;
  std::shared_ptr<InMemoryPasswordStorage> passwords = std::make_shared<InMemoryPasswordStorage>();
  DavRemoteStorage record;
  std::unique_ptr<DavRemoteDirectoryFileSystem> fs;
};

// Turns the two expected exception types into their message. Any other type passes through and
// fails the test, and a run that throws nothing yields a text that matches no expected message.
QString errorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const FileSystemError& e) {
    return e.message();
  } catch (const NetworkException& e) {
    return e.message();
  }
  return "<no error>";
}

TEST(DavLimitsTest, ListingsAndContentStopAtTheirLimits) {
  const DavLimits limits{.multistatusBytes = kMiB, .contentBytes = kMiB};
  // A declared length lets a client refuse from the header alone; without one it must count what
  // arrives. Each pass has a fresh stub, so its counter starts anew.
  for (const bool declared : {true, false}) {
    SCOPED_TRACE(declared ? "declared length" : "length not declared");
    HttpStub stub([&](const HttpRequest& request) -> std::optional<HttpAnswer> {
      if (request.method == "PROPFIND" && request.target.endsWith("big.qlet")) {
        // The listed size equals the content offered, so a cap taken from the listing cannot stop
        // this download; the limit on content has to.
        return HttpAnswer{.status = 207,
                          .reason = "Multi-Status",
                          .body = kMultiStatusStart + fileResponse("/Documents/big.qlet", kOffered) +
                                  "</d:multistatus>"};
      }
      if (request.method == "PROPFIND") {
        // A listing that goes on and on.
        return HttpAnswer{.status = 207,
                          .reason = "Multi-Status",
                          .body = kMultiStatusStart,
                          .generated = kOffered,
                          .filler = fileResponse("/Documents/x.qlet", 1),
                          .declareLength = declared};
      }
      return HttpAnswer{.body = "", .generated = kOffered, .declareLength = declared};
    });
    StubbedStore store(stub, limits);
    reportPeak(declared ? "listing, declared" : "listing, not declared", [&] {
      EXPECT_EQ(errorOf([&] { await(store.fs->getRemoteMetadata("/")); }), "The server's answer is too large");
    });
    // What had gone out when the client gave up: what it read, and what the
    // buffers on the way held.
    EXPECT_LT(stub.generatedBytesSent(), kMostSent);
    // The connection of one exchange must not drain into the next one's count.
    test_support::waitUntil([&] { return stub.openConnections() == 0; });
    // Baseline for the second exchange, taken once no connection can add to the first one's count.
    const std::int64_t afterListing = stub.generatedBytesSent();
    reportPeak(declared ? "content, declared" : "content, not declared", [&] {
      EXPECT_EQ(errorOf([&] { await(store.fs->readAsset("/big.qlet")); }), "The server's answer is too large");
    });
    EXPECT_LT(stub.generatedBytesSent() - afterListing, kMostSent);
  }
}

TEST(DavLimitsTest, ADownloadTakesNoMoreThanTheListedSizeAndAMargin) {
  const QByteArray folder =
      "<d:response><d:href>/Documents/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype>"
      "<d:getlastmodified>Tue, 04 Mar 2025 05:06:07 GMT</d:getlastmodified></d:prop>"
      "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
  // A file listed as 100 bytes whose content goes on and on.
  HttpStub stub([&](const HttpRequest& request) -> std::optional<HttpAnswer> {
    if (request.method == "PROPFIND") {
      // A request for the file gets its entry alone, the folder at depth 1 gets itself and the
      // file, and the folder at any other depth only itself.
      const bool file = request.target.endsWith("small.qlet");
      const bool children = request.header("depth") == "1";
      QByteArray body = kMultiStatusStart;
      if (!file) body += folder;
      if (file || children) body += fileResponse("/Documents/small.qlet", 100);
      return HttpAnswer{.status = 207, .reason = "Multi-Status", .body = body + "</d:multistatus>"};
    }
    return HttpAnswer{.body = "", .generated = kOffered};
  });
  // No limits are passed, so the small ones of the test above do not apply here.
  StubbedStore store(stub);
  const QString cached = store.cache.path() + "/small.qlet";
  EXPECT_EQ(errorOf([&] { await(store.fs->readAsset("/small.qlet")); }), "The server's answer is too large");
  EXPECT_LT(stub.generatedBytesSent(), kMostSent);
  EXPECT_FALSE(QFileInfo::exists(cached));
  // The sync's download fails the same way, with nothing written.
  test_support::waitUntil([&] { return stub.openConnections() == 0; });
  const std::int64_t beforeSync = stub.generatedBytesSent();
  // Unlike readAsset, the sync does not throw for one bad file but counts it in its outcome.
  const auto outcome = await(store.fs->fullSync());
  EXPECT_EQ(outcome.failureCount(), 1) << outcome.describe().toStdString();
  EXPECT_EQ(outcome.downloadedCount(), 0) << outcome.describe().toStdString();
  EXPECT_LT(stub.generatedBytesSent() - beforeSync, kMostSent);
  EXPECT_FALSE(QFileInfo::exists(cached));
}

TEST(DavLimitsTest, AListingsTreeSpendsFromTheBudget) {
  // Small enough to be read, but made of so many tiny responses that its
  // tree would take several times the budget.
  QByteArray body = kMultiStatusStart;
  while (body.size() < 900 * 1024) body += "<d:response><d:href>/a</d:href></d:response>";
  // Each response is 44 bytes, so about 20,900 of them fit and the body stays below the 1 MiB
  // budget. Only the cost of the tree can exceed it.
  body += "</d:multistatus>";
  try {
    dav::parseDavMultiStatus(body, "x", kMiB);
    ADD_FAILURE() << "the tree was built";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.message(), "The server's answer is too large");
  }
  // The same answer within a budget that holds its tree reads.
  const auto document = dav::parseDavMultiStatus(body, "x", 16 * kMiB);
  ASSERT_TRUE(document);
  EXPECT_GT(dav::readDavResponses(*document).size(), 10000u);
}

TEST(DavLimitsTest, TheStartUpCheckReadsNoBody) {
  HttpStub stub([](const HttpRequest& request) -> std::optional<HttpAnswer> {
    const int status = request.method == "PROPFIND" ? 207 : 200;
    // No multistatus document is put into the answer, so a true result cannot depend on parsing
    // one.
    return HttpAnswer{.status = status, .generated = kOffered};
  });
  StubbedStore store(stub);
  EXPECT_TRUE(await(store.fs->isInitialized()));
  EXPECT_LT(stub.generatedBytesSent(), kMostSent);
}

TEST(DavLimitsTest, AnAnswerCutOffOnTheWayIsNoFile) {
  HttpStub stub([](const HttpRequest& request) -> std::optional<HttpAnswer> {
    if (request.method == "PROPFIND") {
      return HttpAnswer{.status = 207,
                        .body = kMultiStatusStart + fileResponse("/Documents/cut.qlet", 1000) + "</d:multistatus>"};
    }
    // The listing and the answer agree on 1000 bytes, so the only thing wrong is that the
    // connection ends after 500.
    return HttpAnswer{.generated = 1000, .cutAfter = 500};
  });
  StubbedStore store(stub);
  try {
    await(store.fs->readAsset("/cut.qlet"));
    ADD_FAILURE() << "half a file was read as the file";
  } catch (const NetworkException& e) {
    EXPECT_EQ(e.type(), NetworkErrorType::connection) << e.what();
  }
  EXPECT_FALSE(QFileInfo::exists(store.cache.path() + "/cut.qlet"));
}

TEST(DavTransportSafety, RedirectsAreNeverFollowed) {
  // Answers 207, so a client that did follow a redirect would meet apparent success rather than an
  // error.
  HttpStub elsewhere([](const HttpRequest&) { return HttpAnswer{.status = 207}; });
  HttpStub redirecting([&](const HttpRequest& request) {
    const QByteArray location = elsewhere.url().toString().toUtf8() + request.target.mid(1);
    // A 307 asks for the same method and body again, so a followed upload would be sent whole to
    // the other host.
    return HttpAnswer{.status = request.method == "GET" ? 302 : 307,
                      .reason = "Moved",
                      .headers = {{"Location", location}}};
  });
  StubbedStore store(redirecting);
  EXPECT_THROW(await(store.fs->getRemoteMetadata("/a.qlet")), FileSystemError);
  // forceRemote and, below, forceSync make the calls reach the server, so the redirect shows up as
  // their own failure.
  EXPECT_THROW(await(store.fs->readAsset("/a.qlet", {.forceRemote = true})), FileSystemError);
  EXPECT_ANY_THROW(await(store.fs->updateFile("/a.qlet", "a", {.forceSync = true})));
  EXPECT_FALSE(await(DavRemoteDirectoryFileSystem::checkConnectivity(store.passwords, store.record)));
  EXPECT_FALSE(await(store.fs->isInitialized()));
  // Without this the last check would also pass if the store had sent nothing at all.
  EXPECT_FALSE(redirecting.requests().empty());
  // Not one request, so never the password, went where the redirects pointed.
  EXPECT_TRUE(elsewhere.requests().empty());
}

using DavProxiedTest = test_support::ProxiedDavTest;

TEST_P(DavProxiedTest, DeletesAnswered200Or202Succeed) {
  test_support::CacheFolder cache;
  auto fs = device(cache);
  await(fs->updateFile("/ok.qlet", "a", {.forceSync = true}));
  await(fs->updateFile("/accepted.qlet", "b", {.forceSync = true}));
  rewrite = [](const HttpRequest& r, HttpAnswer& a) {
    // Only a delete the real server carried out is reworded; a genuine failure reaches the client
    // unchanged.
    if (r.method != "DELETE" || a.status != 204) return;
    a.status = r.target.endsWith("ok.qlet") ? 200 : 202;
    a.reason = a.status == 200 ? "OK" : "Accepted";
  };
  await(fs->deleteAsset("/ok.qlet"));
  await(fs->deleteAsset("/accepted.qlet"));
  // deleteAsset may return before the server is told, so the served files are checked only after
  // the queue has drained.
  ASSERT_TRUE(test_support::waitUntil([&] { return test_support::queueDrained(*fs); }));
  EXPECT_FALSE(QFileInfo::exists(served("/ok.qlet")));
  EXPECT_FALSE(QFileInfo::exists(served("/accepted.qlet")));
  EXPECT_TRUE(fs->openConflicts().isEmpty());
  await(fs->close());
}

TEST_P(DavProxiedTest, AHostileNameInAListingIsSkippedAndTheRestSyncs) {
  writeBehind("/a.qlet", "a");
  writeBehind("/sub/b.qlet", "b");
  rewrite = [](const HttpRequest& r, HttpAnswer& a) {
    if (!isRootListing(r)) return;
    // The last "</" begins the root's closing tag whatever its namespace prefix, so the entry
    // lands as the final child.
    const qsizetype end = a.body.lastIndexOf("</");
    a.body.insert(end, fileResponse("/Documents/bad%00name.qlet", 3));
  };
  std::vector<QString> warnings;
  const ScopedLogSink capture([&](LogLevel level, const QString& message, const QString& detail) {
    if (level == LogLevel::Warning) warnings.push_back(message + ' ' + detail);
  });
  test_support::CacheFolder second;
  auto reader = device(second);
  const auto outcome = await(reader->fullSync());
  // The skipped entry must not count as a failure; it shows only as a warning, which has to quote
  // the escape as sent.
  EXPECT_EQ(outcome.failureCount(), 0) << outcome.describe().toStdString();
  EXPECT_EQ(readFile(second.path() + "/a.qlet"), "a");
  EXPECT_EQ(readFile(second.path() + "/sub/b.qlet"), "b");
  const bool warned = std::any_of(warnings.begin(), warnings.end(), [](const QString& w) { return w.contains("%00"); });
  EXPECT_TRUE(warned);
  await(reader->close());
}

TEST_P(DavProxiedTest, RelativeHrefsResolveAndForeignOnesAreRefused) {
  writeBehind("/a.qlet", "a");
  writeBehind("/sub/b.qlet", "b");
  // Every href made relative to the request, as RFC 4918 allows, and one
  // more that names another server.
  rewrite = [](const HttpRequest& r, HttpAnswer& a) {
    if (r.method != "PROPFIND" || a.status != 207) return;
    // Keeps everything up to the last slash, the base for relative references: both "/Documents/"
    // and "/Documents/sub" give "/Documents/".
    const QString folder = QString::fromUtf8(r.target.left(r.target.lastIndexOf('/') + 1));
    // The prefixes are captured with their colon and written back as found, so the rewrite works
    // whichever prefix a server uses.
    static const QRegularExpression href(QStringLiteral("<(\\w+:)?href>([^<]*)</(\\w+:)?href>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString body = QString::fromUtf8(a.body);
    QString out;
    qsizetype at = 0;
    for (auto it = href.globalMatch(body); it.hasNext();) {
      const auto match = it.next();
      QString path = match.captured(2);
      // With folder "/Documents/", "/Documents/a.qlet" becomes "a.qlet". The folder's own href
      // becomes empty, which refers to the request's own URL.
      if (path.startsWith(folder)) path = path.mid(folder.size());
      out += body.mid(at, match.capturedStart() - at) + "<" + match.captured(1) + "href>" + path + "</" +
             match.captured(3) + "href>";
      at = match.capturedEnd();
    }
    out += body.mid(at);
    // Added after the loop, so this href stays absolute.
    if (isRootListing(r)) {
      out.insert(out.lastIndexOf("</"), QString::fromUtf8(fileResponse("http://evil.example/Documents/evil.qlet", 4)));
    }
    a.body = out.toUtf8();
  };
  test_support::CacheFolder second;
  auto reader = device(second);
  const auto listing = await(reader->readAsset("/", {.readData = false, .forceRemote = true}));
  ASSERT_TRUE(listing && listing->asDirectory());
  QStringList names;
  for (const auto& child : listing->asDirectory()->assets()) names.append(child.location().path());
  // Servers may list children in any order. The foreign entry must be missing, and b.qlet is
  // absent because only direct children are listed.
  names.sort();
  EXPECT_EQ(names, QStringList({"/a.qlet", "/sub"}));
  const auto outcome = await(reader->fullSync());
  EXPECT_EQ(outcome.failureCount(), 0) << outcome.describe().toStdString();
  EXPECT_EQ(readFile(second.path() + "/sub/b.qlet"), "b");
  EXPECT_FALSE(QFileInfo::exists(second.path() + "/evil.qlet"));
  await(reader->close());
}

// Runs each proxied test once per server, with the server's name as suffix; GoogleTest accepts
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Servers, DavProxiedTest, ::testing::Values(DavServerKind::rclone, DavServerKind::apache),
                         [](const auto& info) { return std::string(test_support::nameOf(info.param)); });

}  // namespace
}  // namespace quillet
