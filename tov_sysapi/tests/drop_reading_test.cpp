/*
 * Checks how dropped items become contents: which URLs and addresses may be fetched, how a fetch
 * is limited, and how files, links, HTML, text and data URLs are read and typed. The fetch tests
 * use made-up host names that a replaced resolver leads to a loopback server, so nothing leaves
 * the machine. DropReaderTest builds on that fixture and adds temporary files and items made by
 * hand. A refused item ends up as a line in the result's errors, in the order of the items, while
 * the others are still read.
 */
#include <tov_sysapi/drop/drop_address_rules.h>
#include <tov_sysapi/drop/drop_remote_fetch.h>
#include <tov_sysapi/drop/dropped_content_reader.h>
#include <tov_sysapi/tests/loopback_http_server.h>
#include <tov_sysapi/tests/sysapi_test_support.h>


#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::LoopbackHttpServer;
using test_support::runTask;

// A real picture, encoded by Qt, since the type of some contents is found from their bytes.
QByteArray pngBytes() {
  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The list is a parameter taken by value, so it lives in the coroutine's frame. The resolver
// lambdas below are no coroutines themselves; they only return this task.
QCoro::Task<QList<QHostAddress>> addressesOf(QList<QHostAddress> addresses) { co_return addresses; }

// An empty text means that the URI passed. Only DropReadError is caught, so an exception of
// another kind fails the test.
QString refusal(const QUrl& uri) {
  try {
    validateDropRemoteUri(uri);
  } catch (const DropReadError& error) {
    return error.message();
  }
  return QString();
}

TEST(DropAddressRules, OnlyPublicHostNamesOnTheirStandardPortsPass) {
  const QString refused = QStringLiteral("Dropped URL must use a public HTTP(S) host and standard port");
  // An address written as the host is refused even when it is a public one, such as 8.8.8.8. The
  // port has to fit the scheme: 80 is standard for http, so https with port 80 is refused.
  for (const char* bad : {"https://intranet/x.png", "https://printer.local/x", "http://a.home.arpa/", "http://x.lan/",
                          "https://db.internal/", "http://a.localhost/", "https://8.8.8.8/x", "https://[2a00::1]/x",
                          "https://user@example.com/x", "https://example.com:8080/x", "https://example.com:80/x",
                          "ftp://example.com/x"})
    EXPECT_EQ(refusal(QUrl(bad)), refused) << bad;
  // These must not be refused for their spelling: a dot at the end of the host, capitals in the
  // scheme or host, and the standard port written out.
  for (const char* good : {"https://example.com./x.png", "HTTPS://Example.COM/x", "https://example.com:443/x",
                           "http://example.com:80/x"})
    EXPECT_EQ(refusal(QUrl(good)), QString()) << good;
}

TEST(DropAddressRules, PrivateSharedLoopbackAndDocumentationAddressesAreNotPublic) {
  for (const char* open : {"11.22.33.44", "2a00::1", "100.128.0.1", "172.32.0.1", "8.8.8.8"})
    EXPECT_TRUE(isPublicDropAddress(QHostAddress(QString::fromLatin1(open)))) << open;
  for (const char* closed : {"127.0.0.1", "192.168.1.10", "100.64.0.1", "169.254.1.1", "fd00::1", "::1", "10.1.2.3",
                             "0.0.0.0", "224.0.0.1", "198.51.100.7", "203.0.113.9", "192.0.2.1", "198.18.0.5",
                             "2001:db8::1", "2002::1", "::ffff:8.8.8.8", "fe80::1"})
    EXPECT_FALSE(isPublicDropAddress(QHostAddress(QString::fromLatin1(closed)))) << closed;
}

// Fetches through a resolver that names the loopback server for every
// host; the default address rules refuse it, so tests that read allow it.
class DropFetchTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureWidgetApplication(); }
  // With allowLoopback false the default address rules stay in force. The limit of 1000 bytes is
  // what the bodies of 1000 and 1001 bytes in the tests are measured against.
  DropFetchOptions options(bool allowLoopback = true) {
    DropFetchOptions fetch;
    fetch.resolve = [](QString) { return addressesOf({QHostAddress(QHostAddress::LocalHost)}); };
    if (allowLoopback) fetch.isAllowedAddress = [](const QHostAddress& a) { return a.isLoopback(); };
    // Only the connection goes to the server's own port; the URLs name none, as the rules let only
    // standard ports pass.
    fetch.connectPort = server.port();
    fetch.byteLimit = 1000;
    return fetch;
  }
  QString failure(const QString& url, DropFetchOptions fetch) {
    try {
      runTask(readDropRemoteUri(QUrl(url), std::move(fetch)));
    } catch (const DropReadError& error) {
      return error.message();
    }
    // Returned when nothing was thrown, so a fetch that wrongly succeeds shows up as a text that
    // does not match.
    return QStringLiteral("no failure");
  }
  LoopbackHttpServer server;
};

TEST_F(DropFetchTest, TheCheckedAddressIsConnectedWithTheHostNamed) {
  server.route("/p.png", {.body = pngBytes(), .contentType = "image/png"});
  const DropFetchResult result = runTask(readDropRemoteUri(QUrl("http://pictures.example.com/p.png"), options()));
  EXPECT_EQ(result.bytes, pngBytes());
  EXPECT_EQ(result.mime, "image/png");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].startsWith("GET /p.png HTTP/1.1"));
  // Though the connection goes to a resolved address, the request must still name the host of the
  // URL, which servers with several sites need.
  EXPECT_TRUE(server.requests()[0].contains("Host: pictures.example.com")) << server.requests()[0].toStdString();
}

TEST_F(DropFetchTest, NonPublicAddressesAreRefusedBeforeAnyConnection) {
  server.route("/p.png", {.body = "x"});
  EXPECT_EQ(failure("http://pictures.example.com/p.png", options(false)), "Dropped URL resolves to a non-public address");
  // One private address among the resolved ones refuses the whole host, even though the first
  // address is public.
  DropFetchOptions mixed = options(false);
  mixed.resolve = [](QString) {
    return addressesOf({QHostAddress("11.22.33.44"), QHostAddress("192.168.1.10")});
  };
  EXPECT_EQ(failure("http://pictures.example.com/p.png", mixed), "Dropped URL resolves to a non-public address");
  DropFetchOptions nothing = options();
  // A host with no address at all must be refused too, although none of its addresses breaks a
  // rule.
  nothing.resolve = [](QString) { return addressesOf({}); };
  EXPECT_EQ(failure("http://pictures.example.com/p.png", nothing), "Dropped URL resolves to a non-public address");
  // The route exists, so a connection made before the check would have left a request here.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DropFetchTest, StatusesRedirectsAndTheByteLimit) {
  server.route("/moved", {.status = 301});
  server.route("/empty", {.status = 204});
  // The limit itself is still allowed: 1000 bytes pass and 1001 fail, with or without a declared
  // length.
  server.route("/exact", {.body = QByteArray(1000, 'e')});
  server.route("/over", {.body = QByteArray(1001, 'o'), .declaredLength = 1001});
  server.route("/unsized", {.body = QByteArray(1000, 'u'), .undeclaredLength = true});
  server.route("/unsizedOver", {.body = QByteArray(1001, 'u'), .undeclaredLength = true});
  EXPECT_EQ(failure("http://a.example.com/moved", options()), "Redirects are disabled for dropped URLs");
  // No route was set for this path, so the server answers 404, and the status becomes part of the
  // message.
  EXPECT_EQ(failure("http://a.example.com/missing", options()), "Unable to read dropped URL (404)");
  // A 204 has no body but is a success: the result is empty, not an error.
  EXPECT_TRUE(runTask(readDropRemoteUri(QUrl("http://a.example.com/empty"), options())).bytes.isEmpty());
  EXPECT_EQ(runTask(readDropRemoteUri(QUrl("http://a.example.com/exact"), options())).bytes.size(), 1000);
  EXPECT_EQ(failure("http://a.example.com/over", options()), "Dropped content exceeds the 1000 byte limit");
  // Without a declared length only the bytes that came count.
  EXPECT_EQ(runTask(readDropRemoteUri(QUrl("http://a.example.com/unsized"), options())).bytes.size(), 1000);
  EXPECT_EQ(failure("http://a.example.com/unsizedOver", options()), "Dropped content exceeds the 1000 byte limit");
}

TEST_F(DropFetchTest, ADeclaredLengthOverTheLimitAndASilentServerEndTheFetch) {
  // The server declares 1001 bytes and then stalls, so a fetch that waited for the body would end
  // as a timeout and give another message.
  server.route("/huge", {.stall = true, .declaredLength = 1001});
  server.route("/silent", {.body = "x", .stall = true, .declaredLength = 10});
  EXPECT_EQ(failure("http://a.example.com/huge", options()), "Dropped content exceeds the 1000 byte limit")
      << "refused on the head, before any body";
  DropFetchOptions quick = options();
  // One byte of the ten declared arrives and then nothing more, so only the time limit can end
  // this fetch. It is kept short to keep the test quick.
  quick.timeLimit = std::chrono::milliseconds(300);
  EXPECT_EQ(failure("http://a.example.com/silent", quick), "Reading the dropped URL timed out");
}

class DropReaderTest : public DropFetchTest {
 protected:
  DropReadOptions readOptions() {
    DropReadOptions read;
    // The fetch has a byte limit of its own, set to 1000 in options(); the byteLimit of the read
    // options is a separate one and stays at its default here.
    read.fetch = options();
    return read;
  }
  SystemDropReadResult read(std::vector<SystemDropItem> items) {
    return runTask(readSystemDropItems(std::move(items), readOptions()));
  }
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }
  // Goes through fromMap with a "path", which is what marks an item as a dropped file.
  static SystemDropItem fileItem(const QString& path) {
    return SystemDropItem::fromMap({{"path", path}});
  }
  // Built without a uri or path, so the reader has only the contents to go by.
  static SystemDropItem contentItem(std::vector<DropContent> contents, std::optional<QString> name = std::nullopt) {
    SystemDropItem item;
    item.contents = std::move(contents);
    item.name = std::move(name);
    return item;
  }
  QTemporaryDir dir;
};

TEST_F(DropReaderTest, DroppedFilesAreReadAndTypedByTheirBytesThenTheirNames) {
  // The ending .dat tells nothing, so the bytes decide on image/png. The bytes of "# hi" tell
  // nothing special, so the name makes it markdown.
  const auto result = read({fileItem(writeFile("picture.dat", pngBytes())), fileItem(writeFile("notes.md", "# hi"))});
  ASSERT_EQ(result.contents.size(), 2u) << result.errors.join("; ").toStdString();
  EXPECT_EQ(result.contents[0].name, "picture.dat");
  EXPECT_EQ(result.contents[0].content.type, "image/png");
  EXPECT_EQ(result.contents[0].source, DropEntrySource::file);
  EXPECT_EQ(result.contents[0].path, dir.filePath("picture.dat"));
  EXPECT_EQ(result.contents[1].content.type, "text/markdown");
  EXPECT_TRUE(result.errors.isEmpty());
}

TEST_F(DropReaderTest, LocalFilesAreReadOnlyWhenTheUserDroppedThem) {
  const QString secret = writeFile("secret.txt", "private");
  // Writes the file before returning its URL, so the refusals below come from the rule and not
  // from a file that is missing.
  const auto url = [&](const char* name) { return QUrl::fromLocalFile(writeFile(name, "private")).toString(); };
  SystemDropItem linked;
  // Sets the uri directly instead of giving fromMap a path, so the item is a link that happens to
  // name a file, not a dropped file.
  linked.uri = QUrl(url("b.txt"));
  const auto result = read({contentItem({{url("a.txt").toUtf8(), "text/uri-list"}}), linked,
                            contentItem({{("<img src='" + url("c.txt") + "'>").toUtf8(), "text/html"}})});
  EXPECT_TRUE(result.contents.empty());
  ASSERT_EQ(result.errors.size(), 3);
  EXPECT_EQ(result.errors[0], "Dropped links may not name local files; drop the file itself");
  EXPECT_EQ(result.errors[1], "Dropped links may not name local files; drop the file itself");
  EXPECT_EQ(result.errors[2], "Embedded or network file URLs are not allowed");
  // The same kind of file is read without complaint once it comes as a dropped path.
  EXPECT_EQ(read({fileItem(secret)}).contents.size(), 1u);
}

TEST_F(DropReaderTest, ADroppedFileOverTheLimitIsRefusedAndTheNextStillRead) {
  DropReadOptions small = readOptions();
  small.byteLimit = 4;
  const auto result = runTask(
      readSystemDropItems({fileItem(writeFile("big.txt", "12345")), fileItem(writeFile("fits.txt", "1234"))}, small));
  // "12345" has five bytes and is refused at a limit of four; "1234" fits exactly.
  EXPECT_EQ(result.errors, QStringList{"Dropped content exceeds the 4 byte limit"});
  ASSERT_EQ(result.contents.size(), 1u);
  EXPECT_EQ(result.contents[0].name, "fits.txt");
}

TEST_F(DropReaderTest, PicturesOfDroppedHtmlAreFetchedAgainstItsBaseAndItsTextIsLeft) {
  server.route("/a.png", {.body = pngBytes(), .contentType = "image/png"});
  server.route("/img/b.png", {.body = pngBytes(), .contentType = "application/octet-stream"});
  const QByteArray html =
      "Version:0.9\r\nSourceURL:http://site.example.com/page/index.html\r\n<html><body>"
      "<img src='http://cdn.example.com/a.png'><p>text</p><img src='../img/b.png'></body></html>";
  // The NUL bytes after the HTML must not disturb the reading. The text/plain content of the same
  // item is not used, as pictures were found: two contents come out, not three.
  const auto result = read({contentItem({{html + QByteArray(2, '\0'), "text/html"}, {"text", "text/plain"}})});
  ASSERT_EQ(result.contents.size(), 2u) << result.errors.join("; ").toStdString();
  EXPECT_EQ(result.contents[0].name, "a.png");
  EXPECT_EQ(result.contents[1].name, "b.png");
  EXPECT_EQ(result.contents[1].content.type, "image/png") << "a declared octet-stream gives way to the bytes";
  EXPECT_TRUE(server.requests()[1].startsWith("GET /img/b.png"));

  // Without a base the relative picture is skipped and the text is taken.
  const auto plain = read({contentItem({{"<p>Hello <img src='x.png'> world</p>", "text/html"}})});
  ASSERT_EQ(plain.contents.size(), 1u);
  // The spaces on both sides of the removed picture stay, so there are two between the words.
  EXPECT_EQ(plain.contents[0].content, (DropContent{"Hello  world", "text/plain"}));
}

TEST_F(DropReaderTest, LinksAreReadOnceInOrderAndTextIsTakenAsItIs) {
  server.route("/1.png", {.body = pngBytes()});
  server.route("/2.png", {.body = pngBytes()});
  const QByteArray list = "# from a browser\r\n\r\nhttp://a.example.com/1.png\r\nhttp://a.example.com/2.png\r\n"
                          "http://a.example.com/1.png\r\n";
  const auto links = read({contentItem({{list, "text/uri-list"}})});
  ASSERT_EQ(links.contents.size(), 2u) << links.errors.join("; ").toStdString();
  EXPECT_EQ(links.contents[0].name, "1.png");
  EXPECT_EQ(links.contents[0].source, DropEntrySource::link);
  // The list names three links, but the repeated one is not even requested a second time.
  EXPECT_EQ(server.requests().size(), 2u);

  // Three items with plain text: the first keeps its spaces and line end, the second is nothing
  // but a link and is replaced by what it leads to, and the third keeps its type although its name
  // ends in .jpg.
  const auto texts = read({contentItem({{"  hello \n", "text/plain"}}),
                           contentItem({{"http://a.example.com/2.png", "text/plain"}}),
                           contentItem({{"x", "text/plain"}}, QString("photo.jpg"))});
  ASSERT_EQ(texts.contents.size(), 3u);
  EXPECT_EQ(texts.contents[0].content, (DropContent{"  hello \n", "text/plain"}));
  EXPECT_EQ(texts.contents[1].content.type, "image/png") << "a link in the text is fetched";
  EXPECT_EQ(texts.contents[2].content.type, "text/plain");
  EXPECT_EQ(texts.contents[2].name, "photo.jpg");
}

TEST_F(DropReaderTest, DataUrlsLimitsAndDeclaredTypes) {
  const QByteArray png = pngBytes();
  // A data URL is decoded in place, from plain text as well as from a link list. It has no path to
  // take a name from, so the content is left unnamed.
  const auto data = read({contentItem({{"data:image/png;base64," + png.toBase64(), "text/plain"}}),
                          contentItem({{"data:,plain%20words", "text/uri-list"}})});
  ASSERT_EQ(data.contents.size(), 2u) << data.errors.join("; ").toStdString();
  EXPECT_EQ(data.contents[0].content, (DropContent{png, "image/png"}));
  EXPECT_FALSE(data.contents[0].name);
  // The URL states no type, which makes it text/plain, and its %20 is decoded to a space.
  EXPECT_EQ(data.contents[1].content, (DropContent{"plain words", "text/plain"}));

  DropReadOptions small = readOptions();
  small.byteLimit = 4;
  const auto limited = runTask(readSystemDropItems(
      {contentItem({{"12345", "image/png"}}), contentItem({{"1234", "image/png"}})}, small));
  EXPECT_EQ(limited.errors, QStringList{"Dropped content exceeds the 4 byte limit"});
  EXPECT_EQ(limited.contents.size(), 1u) << "the next item is still read";
  // A limit of zero is a wrong argument, not a failed item: it throws even with nothing to read,
  // instead of being listed in errors.
  EXPECT_THROW(runTask(readSystemDropItems({}, DropReadOptions{.byteLimit = 0})), std::invalid_argument);

  // The declared type is trimmed, put in lower case and cut at the semicolon. Being a definite
  // type, it is taken although the byte "x" is no picture.
  EXPECT_EQ(droppedMimeType(std::nullopt, "x", QString(" Image/PNG; charset=x")), "image/png");
  EXPECT_EQ(droppedMimeType(QString("a.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>",
                            QString("application/octet-stream")),
            "image/svg+xml");
  // The last resort, when neither a declared type, nor the name, nor the bytes tell anything.
  EXPECT_EQ(droppedMimeType(QString("a.qqzz"), "\x01\x02", std::nullopt), "application/octet-stream");
  // An unsupported scheme does not throw out of the read; it is reported as the error of its item,
  // with the scheme named.
  EXPECT_EQ(read({SystemDropItem::fromMap({{"uri", "ftp://a.example.com/x"}})}).errors,
            QStringList{"Unsupported dropped URI scheme: ftp"});
}

}  // namespace
}  // namespace quillet
