/*
 * Checks how file names are split and import filters built, how invitation links carry a server
 * address there and back, how product page addresses are put together, and how the file explorer's
 * command is formed. The tests compare returned values and need no window. Where a result depends
 * on the build or the system, the test compares against the build's own address or skips itself.
 */
#include <application/api/open/help_links.h>
#include <application/api/open/launch_links.h>
#include <application/api/open/product_links.h>
#include <application/api/open/picked_file.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ImportedFileTest, NameAndExtensionSplitAtTheLastDot) {
  EXPECT_EQ(importedFileNamed(QStringLiteral("report.final.md")),
            (ImportedFile{{}, QStringLiteral("md"), QStringLiteral("report.final")}));
  EXPECT_EQ(importedFileNamed(QStringLiteral(".hidden")), (ImportedFile{{}, QStringLiteral("hidden"), QString()}));
  EXPECT_EQ(importedFileNamed(QStringLiteral("README")), (ImportedFile{{}, QString(), QStringLiteral("README")}));
  // The case of the extension survives the split, so joining the parts gives the picked name back.
  EXPECT_EQ(importedFileNamed(QStringLiteral("a.PNG")).fileName(), QStringLiteral("a.PNG"));
}

TEST(ImportedFileTest, ExtensionsFollowTheTypesWithoutRepeats) {
  // The svg type is listed twice but its extension comes out once, ahead of the image extensions,
  // because the caller's order counts and not that of allImportTypes.
  EXPECT_EQ(importExtensions({AssetFileType::page, AssetFileType::svg, AssetFileType::image, AssetFileType::svg}),
            (QStringList{"svg", "png", "jpg", "jpeg", "gif", "bmp", "ico", "webp"}));
  EXPECT_EQ(allImportTypes().size(), 12u);
  // The filter drops the second "md" by itself, without help from importExtensions.
  EXPECT_EQ(importNameFilter({"md", "markdown", "md"}), QStringLiteral("*.md *.markdown"));
}

TEST(LaunchLinksTest, InvitationLinksRoundTripAndOtherTextsStayAsTheyAre) {
  // The address has its own "?", "&" and "=", which must not be taken for parts of the link around
  // it.
  const QString address = QStringLiteral("wss://host.example:8443/room?a=b&c=d");
  const QUrl link = getConnectUri(address);
  EXPECT_EQ(link.scheme(), QStringLiteral("https"));
  EXPECT_EQ(link.path(), QStringLiteral("/connect"));
  EXPECT_EQ(parseConnectUri(link.toString()), address);
  // The address, with a relay room's key in its own fragment, stays out of
  // the part a browser sends to the launch host.
  const QString relay = QStringLiteral("fenrow+wss://relay.example/#cm9vbQ==:a2V5+/=");
  const QUrl relayLink = getConnectUri(relay);
  EXPECT_FALSE(relayLink.hasQuery());
  EXPECT_FALSE(relayLink.toString(QUrl::RemoveFragment).contains(QStringLiteral("cm9vbQ")));
  // Parsing starts from the fully percent-encoded form, as a link may arrive after being copied;
  // the "+", "/" and "=" of the key must come back unchanged.
  EXPECT_EQ(parseConnectUri(relayLink.toString(QUrl::FullyEncoded)), relay);
  // Older links held it in the query.
  EXPECT_EQ(parseConnectUri("https://" + link.host() + "/connect?url=ws%3A%2F%2Fh%3A1"), QStringLiteral("ws://h:1"));
  EXPECT_EQ(parseConnectUri(QStringLiteral("ws://192.168.1.2:28005")), QStringLiteral("ws://192.168.1.2:28005"));
  const QString elsewhere = QStringLiteral("https://example.org/connect?url=ws%3A%2F%2Fevil");
  // The path and query look like an invitation, so only the host tells this link apart, and it
  // must come back whole.
  EXPECT_EQ(parseConnectUri(elsewhere), elsewhere);
}

// Every product page comes from the build's two addresses; without one the
// link is not set up, and nothing is opened.
TEST(LaunchLinksTest, ProductPagesComeFromTheBuildsAddressesOnly) {
  // With or without a closing slash, the base must give the same address, with exactly one slash
  // before the path.
  for (const char* base : {"https://example.test", "https://example.test/"}) {
    EXPECT_EQ(productUrlUnder(QString::fromLatin1(base), QStringLiteral("quillet/2.6")),
              QUrl(QStringLiteral("https://example.test/quillet/2.6")))
        << base;
  }
  EXPECT_EQ(productUrlUnder(QString(), QStringLiteral("quillet/2.6")), std::nullopt);
  const QString website = QString::fromUtf8(product_links::website);
  // Compared with whatever address the build names, so the check holds in both kinds of build:
  // without one, both sides are none.
  EXPECT_EQ(releaseNotesUrl(), productUrlUnder(website, QStringLiteral("quillet/2.6")));
  EXPECT_EQ(helpUrl({QStringLiteral("migrating")}), productUrlUnder(website, QStringLiteral("docs/v2/migrating")));
  // Called only where there is no address, so that running the tests does not open a browser.
  if (website.isEmpty()) {
    EXPECT_EQ(openReleaseNotes(), LinkOpening::notSetUp);
  }
}

TEST(LaunchLinksTest, TheRevealCommandTakesThePathAsOneArgument) {
  const auto command = buildRevealCommand(QStringLiteral("/tmp/a b; rm -rf x/file.qlet"), false);
  if (!command) GTEST_SKIP() << "no file explorer on this system";
  ASSERT_EQ(command->arguments.size(), 1);
  // For a file, the argument is the folder that holds it. The spaces and the semicolon stay inside
  // that one argument, so it is neither split nor read as a second command.
  EXPECT_EQ(command->arguments[0], QStringLiteral("/tmp/a b; rm -rf x"));
}

}  // namespace
}  // namespace quillet
