#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

class QWidget;

namespace quillet {

// The two places the product's pages live, as the build names them.
enum class ProductSite { website, linkHost };
// What became of a request to open a product page.
enum class LinkOpening { opened, notSetUp, notOpened };

// `path` under `base`; none when the base is empty (the build names none).
std::optional<QUrl> productUrlUnder(const QString& base, const QString& path);
// A page of the product's web site or of the maker's link host.
std::optional<QUrl> productUrl(ProductSite site, const QString& path);
// Asks the browser to open it.
LinkOpening openProductUrl(const std::optional<QUrl>& url);
// What a link that this build does not set up says on screen.
QString linkNotSetUpText();
// Says in a snack bar over `context` when the build names no such address;
// a browser that cannot be opened is not reported.
void tellLinkOpening(QWidget* context, LinkOpening opening);
// Opens the page and says so when it is not set up.
void openProductPage(QWidget* context, const std::optional<QUrl>& url);

// The release notes of this release line on the product's web site.
std::optional<QUrl> releaseNotesUrl();
// Logs "Opening release notes" and asks the browser to open them.
LinkOpening openReleaseNotes();

// Invitation links: "https" on the launch host.
QUrl getLaunchUri(const QStringList& pathSegments, const QMap<QString, QString>& query = {});
// The link that invites to the server at `address`: "connect#url=<address>".
// The address (whose own fragment is a relay room's key, whose query a
// server's session secret) travels in the fragment, which a browser never
// sends to the launch host.
QUrl getConnectUri(const QString& address);
// The server address of an invitation link (in its fragment, or in its
// query as older links had it); any other text (a bare address, a link on
// another host) as it is.
QString parseConnectUri(const QString& link);

// The command that shows a file or folder selected in the system's file
// explorer; none where no explorer is known.
struct RevealCommand {
  QString program;
  QStringList arguments;
};
std::optional<RevealCommand> buildRevealCommand(const QString& absolutePath, bool isDirectory);
// Starts the explorer detached; false when it could not start or no command exists.
bool revealPath(const QString& absolutePath, bool isDirectory);

}  // namespace quillet
